# Event ping-pong between two threads, alone and with 100 idle waiters on other objects: kernel
# waits against bare mutex + condition pairs.
corvexa_bench(bench_sync SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_sync.cpp LIBS plat_win32)
