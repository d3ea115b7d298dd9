add_executable(regdump ${CMAKE_CURRENT_SOURCE_DIR}/regdump.cpp)
target_link_libraries(regdump PRIVATE plat_win32)
