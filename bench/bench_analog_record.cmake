# The analog graph object's RecordMode per format against the WAV record topology built directly,
# an MPEG-2 recording the FileWrite filter cuts (bytes in its parts against bytes received), and the
# stop-to-run gap of a timer-driven cut.
corvexa_bench(bench_analog_record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_analog_record.cpp
              LIBS graph_analog analogdevice_core outside_makerfilters outside_encoders plat_dshow plat_dshow_record
                   plat_dshow_render plat_analog)
