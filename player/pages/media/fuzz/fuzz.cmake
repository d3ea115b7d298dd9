# Fuzz target of the picture loading path behind the picture library and its thumbnails, on the
# shared runner (cmake/corvexa.cmake); the corpus holds small pictures ImageMagick made, each
# behind its selector byte.
corvexa_fuzz(fuzz_media_picture SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_picture.cpp LIBS player_pages_media
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/picture)
if(TARGET fuzz_media_picture_corpus)
  set_property(TEST fuzz_media_picture_corpus APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/gdi/lsan.supp")
endif()
