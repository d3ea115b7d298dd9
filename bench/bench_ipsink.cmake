corvexa_bench(bench_ipsink SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ipsink.cpp LIBS zelkipsink_core zelketh plat_dshow)
