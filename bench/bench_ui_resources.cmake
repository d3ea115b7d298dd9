# The skin's resources read by the holder against one pugixml pass and a hash map; typing late
# in a long text against early, in the edit field.
find_package(pugixml REQUIRED)
corvexa_bench(bench_ui_resources SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ui_resources.cpp
  LIBS player_ui_controls_basic pugixml::pugixml)
add_dependencies(bench_ui_resources app_folder)
target_compile_definitions(bench_ui_resources PRIVATE SKIN_APP_FOLDER="${CORVEXA_APP_FOLDER}")
