# psidump FILE.ts: prints the PSI/SI and PSIP tables found in a transport stream.
add_executable(psidump ${CMAKE_CURRENT_LIST_DIR}/psidump.cpp)
target_link_libraries(psidump PRIVATE graph_psi outside_psiparser tool_args)
