# dtvprograms FILE.ts --type dvbt|dvbs|atsc [--scan] [--map N [--out DIR]]: the digital program
# list of a multiplex as the graph builds it, and one program mapped on the demultiplexer.
add_executable(dtvprograms ${CMAKE_CURRENT_LIST_DIR}/dtvprograms.cpp)
target_link_libraries(dtvprograms PRIVATE graph_psi outside_psiparser plat_dshow tool_console)
