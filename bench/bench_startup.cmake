# Starting the player: process start to the main menu's first presented frame against a minimal
# SDL2 program presenting one frame of that size, same (dummy) video driver, runs alternated.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SDL2 IMPORTED_TARGET sdl2)
if(BENCH_SDL2_FOUND)
  add_executable(bench_startup_sdl ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup_sdl.cpp)
  target_link_libraries(bench_startup_sdl PRIVATE PkgConfig::BENCH_SDL2)
  corvexa_bench(bench_startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup.cpp LIBS plat_win32)
  target_compile_definitions(bench_startup PRIVATE PLAYER_PATH="$<TARGET_FILE:corvexa-tv-player>"
                             SDL_PROGRAM_PATH="$<TARGET_FILE:bench_startup_sdl>")
  add_dependencies(bench_startup corvexa-tv-player bench_startup_sdl)
endif()
