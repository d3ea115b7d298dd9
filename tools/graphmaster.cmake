# graphmaster: the graph broker's device list as the device core sees it (names, model code,
# masks, filters).
add_executable(graphmaster ${CMAKE_CURRENT_LIST_DIR}/graphmaster.cpp)
target_link_libraries(graphmaster PRIVATE GraphMaster plat_bda plat_dshow_core plat_com plat_win32)
