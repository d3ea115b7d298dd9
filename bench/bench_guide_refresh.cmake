# The guide page's refresh at 500 and at 5,000 services; the ratio of the two should stay near 10.
corvexa_bench(bench_guide_refresh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_guide_refresh.cpp LIBS player_pages_tv_guide)
add_dependencies(bench_guide_refresh app_folder)
target_compile_definitions(bench_guide_refresh PRIVATE SKIN_APP_FOLDER="${CORVEXA_APP_FOLDER}"
  NATIVE_FOLDER="${CMAKE_SOURCE_DIR}/data/native/")
