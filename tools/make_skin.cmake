# make_skin: the ten-foot skin (Res/tenfoot/) and the tray icon, made from data/skin at build
# time, and the rest of the staged application folder (Native/, RRT.dat). The folder is where
# player/shell's program lands, so the player finds its skin beside itself.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
add_library(skin_model STATIC ${CMAKE_CURRENT_LIST_DIR}/make_skin_lib/skin_model.cpp)
target_include_directories(skin_model PUBLIC ${CMAKE_SOURCE_DIR})
add_executable(make_skin ${CMAKE_CURRENT_LIST_DIR}/make_skin.cpp)
target_link_libraries(make_skin PRIVATE skin_model plat_gdi PkgConfig::RSVG)

file(GLOB_RECURSE skin_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/skin/*)
set(skin_stamp ${CMAKE_BINARY_DIR}/skin.stamp)
add_custom_command(OUTPUT ${skin_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CORVEXA_APP_FOLDER}/Res/tenfoot
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:make_skin> ${CMAKE_SOURCE_DIR}/data/skin ${CORVEXA_APP_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E touch ${skin_stamp}
  DEPENDS make_skin ${skin_sources}
  COMMENT "Making the ten-foot skin")

file(GLOB_RECURSE native_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/native/* ${CMAKE_SOURCE_DIR}/data/satellites/*)
set(native_stamp ${CMAKE_BINARY_DIR}/native.stamp)
set(native_commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CORVEXA_APP_FOLDER}/Native
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/native ${CORVEXA_APP_FOLDER}/Native
  # The satellite lists a DVB-S card's first start copies into the user's folder.
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/satellites ${CORVEXA_APP_FOLDER}/Native/Satellite)
if(EXISTS ${CMAKE_SOURCE_DIR}/data/RRT.dat)
  list(APPEND native_commands COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/RRT.dat ${CORVEXA_APP_FOLDER}/RRT.dat)
endif()
add_custom_command(OUTPUT ${native_stamp} ${native_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${native_stamp}
  DEPENDS ${native_sources}
  COMMENT "Staging the native data")
add_custom_target(app_folder ALL DEPENDS ${skin_stamp} ${native_stamp})
# pics: the slideshow's own transition plug-ins land in the folder's effects/.
add_dependencies(app_folder BlendEffects SlideEffects)
# orbitab: the satellite-list library lands beside the player, which loads it by full path.
add_dependencies(app_folder Orbitab)
