# Fuzz target of the DVD navigator (damaged copies of the sample disc, read through the reader's
# helper process); its corpus runs need the sample discs.
corvexa_fuzz(fuzz_dvd_nav SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dvd_nav.cpp LIBS plat_dshow_dvdnav
  DEFINES CORVEXA_SAMPLE_DISCS="${CMAKE_BINARY_DIR}/samples/discs" CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/dvd)
foreach(test fuzz_dvd_nav_corpus fuzz_dvd_nav)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED video_discs)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp")
  endif()
endforeach()
