# The DVD recording chain unpaced from the test source against ffmpeg encoding the same raw
# frames and samples at the same settings.
corvexa_bench(bench_record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_record.cpp
  LIBS outside_encoders_testing outside_encoders plat_dshow)
