add_executable(graphrun ${CMAKE_CURRENT_SOURCE_DIR}/graphrun.cpp)
target_link_libraries(graphrun PRIVATE plat_dshow tool_console)
