# The virtual optical drives' sample discs (a DVD image with its menu, a VCD, an SVCD and a data
# disc), made once per build tree into <build>/samples/discs by the CTest fixture video_discs
# (the script writes beside the folder and renames it into place).
set(CORVEXA_SAMPLE_DISC_DIR ${CMAKE_BINARY_DIR}/samples/discs CACHE INTERNAL "sample discs of the virtual drives")
if(CORVEXA_BUILD_TESTS)
  add_test(NAME video_sample_discs COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_sample_discs ${CORVEXA_SAMPLE_DISC_DIR})
  set_tests_properties(video_sample_discs PROPERTIES FIXTURES_SETUP video_discs TIMEOUT 300)
endif()

# What ./run starts with (target sample_discs, part of player_runtime): the same discs, and the
# catalogue <build>/samples/VirtualDrives.txt naming the DVD and the Video CD, which the player
# reads when the configuration folder has none. Made once and kept; not part of the test build's
# default, so the tests' drives stay their own.
set(sample_disc_tools ffmpeg convert spumux dvdauthor genisoimage vcdimager)
set(sample_disc_tools_found TRUE)
foreach(tool IN LISTS sample_disc_tools)
  find_program(SAMPLE_DISC_${tool} ${tool})
  if(NOT SAMPLE_DISC_${tool})
    set(sample_disc_tools_found FALSE)
  endif()
endforeach()
if(sample_disc_tools_found)
  set(sample_drive_catalogue ${CMAKE_BINARY_DIR}/samples/VirtualDrives.txt)
  add_custom_command(OUTPUT ${sample_drive_catalogue}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_sample_discs ${CORVEXA_SAMPLE_DISC_DIR} ${sample_drive_catalogue}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_sample_discs
    COMMENT "Making the sample discs of the virtual drives" VERBATIM)
  add_custom_target(sample_discs DEPENDS ${sample_drive_catalogue})
else()
  message(STATUS "dvdauthor, genisoimage, vcdimager or ImageMagick not found: no sample discs (./run and ./test install them)")
endif()
