# Fuzz target for the graph-file stream: any bytes are loaded into a graph of the stock classes,
# refused whole or built within their bounds.
corvexa_fuzz(fuzz_graph_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_graph_file.cpp LIBS plat_dshow_graph
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
