# Fuzz target of the DOM's buffer load, on the shared runner (cmake/corvexa.cmake).
corvexa_fuzz(fuzz_xml_buffer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xml_buffer.cpp LIBS plat_msxml
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/xml_buffer)
