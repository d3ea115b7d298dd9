corvexa_bench(bench_effects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_effects.cpp LIBS player_pages_media)
add_dependencies(bench_effects BlendEffects SlideEffects)
target_compile_definitions(bench_effects PRIVATE EFFECTS_FOLDER="${CORVEXA_APP_FOLDER}/effects")
