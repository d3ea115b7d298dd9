# si_sections: the SI/PSIP section builder behind make_sample_muxes (libdvbpsi's generators and
# GStreamer's MPEG-TS library); a build tool, never part of a deliverable.
pkg_check_modules(SAMPLE_SI QUIET IMPORTED_TARGET libdvbpsi gstreamer-mpegts-1.0)
if(SAMPLE_SI_FOUND)
  add_executable(si_sections ${CMAKE_CURRENT_LIST_DIR}/si_sections.c)
  target_link_libraries(si_sections PRIVATE PkgConfig::SAMPLE_SI)
else()
  message(STATUS "libdvbpsi or gstreamer-mpegts-1.0 not found: no sample multiplexes (./run and ./test install them)")
endif()

# The virtual tuner's sample multiplexes, made once per build tree into <build>/samples (files
# written under temporary names and renamed, the catalogue last). Built with the tree when the
# section builder and ffmpeg are there; the CTest fixture bda_sample_muxes makes them when missing.
set(CORVEXA_SAMPLE_MUX_DIR ${CMAKE_BINARY_DIR}/samples CACHE INTERNAL "sample multiplexes of the virtual tuner")
find_program(FFMPEG_PROGRAM ffmpeg)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(TARGET si_sections AND FFMPEG_PROGRAM AND Python3_FOUND)
  set(sample_command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_sample_muxes.py
      --si-sections $<TARGET_FILE:si_sections> --out ${CORVEXA_SAMPLE_MUX_DIR})
  add_custom_command(OUTPUT ${CORVEXA_SAMPLE_MUX_DIR}/virtual_tuners.xml
    COMMAND ${sample_command}
    DEPENDS si_sections ${CMAKE_CURRENT_LIST_DIR}/make_sample_muxes.py ${CMAKE_CURRENT_LIST_DIR}/atsc_psip.py
    COMMENT "Making the sample multiplexes of the virtual tuner" VERBATIM)
  add_custom_target(sample_muxes ALL DEPENDS ${CORVEXA_SAMPLE_MUX_DIR}/virtual_tuners.xml)
  if(CORVEXA_BUILD_TESTS)
    add_test(NAME bda_sample_muxes COMMAND sh -c "test -f '${CORVEXA_SAMPLE_MUX_DIR}/virtual_tuners.xml' || \"$@\"" sh
             ${sample_command})
    set_tests_properties(bda_sample_muxes PROPERTIES FIXTURES_SETUP bda_samples TIMEOUT 600)
  endif()
endif()
