# The video renderer's composed path with and without overlays, against the picture alone.
pkg_check_modules(BENCH_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
corvexa_bench(bench_render_compose SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_render_compose.cpp
              LIBS plat_dshow_render plat_dshow PkgConfig::BENCH_SWSCALE)
