# The guide page over 500 services of eight days: refresh and keys against a frame copy, opening an
# event and a search against one pass over the titles.
corvexa_bench(bench_guide_page SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_guide_page.cpp LIBS player_pages_tv_guide)
add_dependencies(bench_guide_page app_folder)
target_compile_definitions(bench_guide_page PRIVATE SKIN_APP_FOLDER="${CORVEXA_APP_FOLDER}"
  NATIVE_FOLDER="${CMAKE_SOURCE_DIR}/data/native/")
