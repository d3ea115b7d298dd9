# The analog graph object's preview against the same topology built directly, and its channel
# change against the tuning call's own wait.
corvexa_bench(bench_analog_graph SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_analog_graph.cpp
              LIBS graph_analog analogdevice_core outside_makerfilters plat_dshow plat_dshow_render plat_analog)
