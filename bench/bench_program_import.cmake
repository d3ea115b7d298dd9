# The DVB-S program import's duplicate check at two list sizes: time per service and the ratio.
corvexa_bench(bench_program_import SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_program_import.cpp LIBS player_pages_scan_import)
