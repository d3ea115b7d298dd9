# skin_ids: named constants for every string, image, page, control and bar command id of the
# skin's tables (data/skin/ids), as the headers "skin/strings.h", "skin/images.h",
# "skin/commands.h", "skin/pages.h" and "skin/controls.h". They are written at configure time,
# not by a build step: a change to a table re-runs the configure (the tables are configure
# dependencies), a header is rewritten only when its text changes, and so the headers exist
# before any unit compiles, with no target ordering to keep and no step in an ordinary build.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB skin_id_tables CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/skin/ids/*.tsv
     ${CMAKE_SOURCE_DIR}/data/skin/ids/pages/*.tsv)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${skin_id_tables} ${CMAKE_SOURCE_DIR}/tools/skin_ids.py)
execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/skin_ids.py
                        ${CMAKE_SOURCE_DIR}/data/skin/ids ${CMAKE_BINARY_DIR}/generated/skin
                RESULT_VARIABLE skin_ids_result)
if(NOT skin_ids_result EQUAL 0)
  message(FATAL_ERROR "tools/skin_ids.py could not name the skin's ids")
endif()
add_library(skin_ids INTERFACE)
target_include_directories(skin_ids INTERFACE ${CMAKE_BINARY_DIR}/generated)
