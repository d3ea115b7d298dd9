corvexa_bench(bench_thumbnails SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_thumbnails.cpp LIBS player_pages_media)
