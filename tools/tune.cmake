# tune: lists the tuner cards, tunes one by parameters or plan channel, prints lock and signal each
# second and writes the multiplex to a file.
add_executable(tune ${CMAKE_CURRENT_LIST_DIR}/tune.cpp)
target_link_libraries(tune PRIVATE plat_bda plat_dshow tool_console)
