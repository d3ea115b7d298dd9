# Fuzz targets of the section and PES assemblers, on the shared runner (cmake/corvexa.cmake). The
# seeds come from make_seeds.py (a real stream muxed by ffmpeg).
corvexa_fuzz(fuzz_mpegts_sections SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_section_assembler.cpp LIBS plat_mpegts
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/sections)
corvexa_fuzz(fuzz_mpegts_pes SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pes_assembler.cpp LIBS plat_mpegts
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/pes)
corvexa_fuzz(fuzz_mpegts_ps SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ps_reader.cpp LIBS plat_mpegts
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ps)
