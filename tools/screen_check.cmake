# The screen check: the first pages and a message box rendered headless on screens from 1024 x 576
# to 4K, 4:3 to 21:9, in the main window's first rectangle; fails on a control outside the window.
if(CORVEXA_BUILD_TESTS)
  corvexa_ui_test(test_screen_check
                  LIBS player_shell player_pages_media player_pages_settings_general player_pages_settings_av
                  player_pages_scan player_pages_tv_watch player_pages_tv_guide player_ui_pages
                  player_ui_controls_boxes player_ui_controls_bars
                  FILES ${CMAKE_CURRENT_LIST_DIR}/screen_check_test.cpp)
endif()
