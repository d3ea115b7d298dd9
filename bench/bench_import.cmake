# The transponder import of every dtv-scan-tables DVB-S table in mode 1 over a folder that holds
# their satellite files, against reading the tables and reading and writing each file once.
corvexa_bench(bench_import SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_import.cpp LIBS player_pages_scan_import)
target_compile_definitions(bench_import PRIVATE ORBITAB_MODULE="$<TARGET_FILE:Orbitab>" DVB_S_TABLES="/usr/share/dvb/dvb-s")
add_dependencies(bench_import Orbitab)
