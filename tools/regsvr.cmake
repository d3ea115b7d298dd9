add_executable(regsvr ${CMAKE_CURRENT_SOURCE_DIR}/regsvr.cpp)
target_link_libraries(regsvr PRIVATE plat_com Corvexa::dl tool_args)
