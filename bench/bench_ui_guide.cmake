# The guide grid's paint over 500 channels of 40 events against the same grid over 8 channels.
corvexa_bench(bench_ui_guide SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ui_guide.cpp LIBS player_ui_controls_guide)
