corvexa_bench(bench_device_guide SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_device_guide.cpp
              LIBS player_device_control player_device_control_testing player_device player_data Volutrix plat_com
              plat_win32)
