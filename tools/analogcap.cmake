# analogcap: records seconds of a virtual analog channel as Y4M, WAV and caption text.
add_executable(analogcap ${CMAKE_CURRENT_LIST_DIR}/analogcap.cpp)
target_link_libraries(analogcap PRIVATE plat_analog plat_dshow tool_console)
