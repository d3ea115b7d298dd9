# Live TV's cost: tsplay (graph, decoders, renderer, presenter) against ffplay on the same
# streams through SDL's dummy video and audio drivers, CPU per second of video, runs alternated.
corvexa_bench(bench_live_tv SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_live_tv.cpp)
if(TARGET bench_live_tv)
  target_compile_definitions(bench_live_tv PRIVATE TSPLAY_PATH="$<TARGET_FILE:tsplay>")
  add_dependencies(bench_live_tv tsplay)
endif()
