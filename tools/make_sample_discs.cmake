# The virtual optical drives' sample discs (a DVD image with its menu, a VCD, an SVCD and a data
# disc), made once per build tree into <build>/samples/discs by the CTest fixture video_discs
# (the script writes beside the folder and renames it into place).
set(CORVEXA_SAMPLE_DISC_DIR ${CMAKE_BINARY_DIR}/samples/discs CACHE INTERNAL "sample discs of the virtual drives")
if(CORVEXA_BUILD_TESTS)
  add_test(NAME video_sample_discs COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_sample_discs ${CORVEXA_SAMPLE_DISC_DIR})
  set_tests_properties(video_sample_discs PROPERTIES FIXTURES_SETUP video_discs TIMEOUT 300)
endif()
