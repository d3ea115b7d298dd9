# One source per family of controls (tools/ctlsheet_*.cpp), each linking its control library.
add_executable(ctlsheet ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_sheet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_basic.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_boxes.cpp)
target_link_libraries(ctlsheet PRIVATE player_ui_controls_basic player_ui_controls_boxes tool_args plat_gdi plat_mfc_ui
  plat_win32)
