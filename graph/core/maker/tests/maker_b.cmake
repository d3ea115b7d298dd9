# The catalogue's operations on the recording-chain, decoder, caption, V-Chip, video-processing,
# 3D, sender, audio-effect and plug-in filters: against the recording stand-ins' trace, and
# against the real filters (ffmpeg makes the inputs, ffprobe and gdk-pixbuf read the outputs).
corvexa_test(test_maker_b_trace LIBS graph_core outside_makerfilters plat_dshow
  FILES ${CMAKE_CURRENT_LIST_DIR}/maker_b_trace_test.cpp ${CMAKE_CURRENT_LIST_DIR}/maker_b_trace_more_test.cpp)

pkg_check_modules(MAKER_B_PIXBUF IMPORTED_TARGET gdk-pixbuf-2.0)
find_program(MAKER_B_FFPROBE ffprobe)
if(MAKER_B_PIXBUF_FOUND AND MAKER_B_FFPROBE)
  set(MAKER_B_ORACLES TRUE)
endif()
corvexa_test(test_maker_b_real FOUND MAKER_B_ORACLES
  LIBS graph_core outside_encoders outside_decoders outside_waveeffect plat_analog plat_dshow plat_dshow_testing
       PkgConfig::MAKER_B_PIXBUF Corvexa::dl
  FILES ${CMAKE_CURRENT_LIST_DIR}/maker_b_real_test.cpp ${CMAKE_CURRENT_LIST_DIR}/maker_b_real_decode_test.cpp)
if(TARGET test_maker_b_real)
  add_dependencies(test_maker_b_real kbxvchipd)
  target_compile_definitions(test_maker_b_real PRIVATE KBXVCHIPD_PATH="$<TARGET_FILE:kbxvchipd>")
endif()
