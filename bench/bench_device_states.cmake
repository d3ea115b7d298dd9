corvexa_bench(bench_device_states SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_device_states.cpp LIBS player_device Volutrix)
