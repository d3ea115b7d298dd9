# Fuzz targets of the player's stores, on the shared runner (cmake/corvexa.cmake).
corvexa_fuzz(fuzz_archive_stores SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_archive_stores.cpp LIBS player_data
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/archive_stores)
corvexa_fuzz(fuzz_program_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_program_list.cpp LIBS player_data
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/program_list)
corvexa_fuzz(fuzz_xml_stores SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xml_stores.cpp LIBS player_data
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/xml_stores)
