corvexa_bench(bench_user SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_user.cpp LIBS plat_user plat_gdi)
