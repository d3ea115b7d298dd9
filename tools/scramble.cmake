add_executable(scramble ${CMAKE_CURRENT_SOURCE_DIR}/scramble.cpp)
target_link_libraries(scramble PRIVATE player_base tool_args)
