add_executable(resdump ${CMAKE_CURRENT_SOURCE_DIR}/resdump.cpp)
target_link_libraries(resdump PRIVATE player_ui_controls tool_args plat_win32)
