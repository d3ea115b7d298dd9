# Fuzz target of the Video CD reader (disc images, cue sheets, copied CDXA tracks).
corvexa_fuzz(fuzz_video_cd SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_video_cd.cpp LIBS plat_dshow_videocd
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/vcd)
if(TARGET fuzz_video_cd_corpus)
  set_property(TEST fuzz_video_cd_corpus APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/dshow/videocd/lsan.supp")
endif()
