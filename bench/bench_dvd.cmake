# A DVD title played unpaced through the DVD Navigator, the maker's decoders and null renderers
# against `ffmpeg -f null` on the same title's VOB files (the sample disc of tools/make_sample_discs,
# made on first use when the build tree has none).
corvexa_bench(bench_dvd SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_dvd.cpp
              LIBS plat_dshow_dvdnav outside_decoders plat_dshow)
if(TARGET bench_dvd)
  target_compile_definitions(bench_dvd PRIVATE SAMPLE_DISCS="${CMAKE_BINARY_DIR}/samples/discs"
                             MAKE_SAMPLE_DISCS="${CMAKE_SOURCE_DIR}/tools/make_sample_discs")
endif()
