# Fuzz target of the media detector on the shared runner (cmake/corvexa.cmake); the corpus holds
# small clips ffmpeg made, one per container, behind the two selector bytes.
corvexa_fuzz(fuzz_media_det SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_media_det.cpp
  LIBS plat_dshow_mediadet plat_dshow plat_com plat_win32
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/media)
