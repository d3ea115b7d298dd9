# Transport stream through graphrun (file source -> demultiplexer -> null renderers), against
# ffmpeg's stream copy and cat of the same file, each a whole process.
corvexa_bench(bench_graph SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_graph.cpp)
if(TARGET bench_graph)
  target_compile_definitions(bench_graph PRIVATE GRAPHRUN_PATH="$<TARGET_FILE:graphrun>")
  add_dependencies(bench_graph graphrun)
endif()
