# The screen check: the first pages and a message box rendered headless on screens from 1024 x 576
# to 4K, 4:3 to 21:9, in the main window's first rectangle; fails on a control outside the window,
# a text under 4.5:1, a combo box's item cut, two controls overlapping.
if(CORVEXA_BUILD_TESTS)
  corvexa_ui_test(test_screen_check
                  LIBS player_shell player_pages_media player_pages_settings_general player_pages_settings_av
                  player_pages_scan player_pages_tv_watch player_pages_tv_guide player_ui_pages
                  player_ui_controls_boxes player_ui_controls_bars
                  player_ui_controls_combo
                  FILES ${CMAKE_CURRENT_LIST_DIR}/screen_check_test.cpp
                  # The legibility walk is long: each size and language runs as a part of its own.
                  PARTS bounds ScreenCheck.*-ScreenCheck.TextsStandOutAndControlsKeepApart all
                        legible_1_of_6 ScreenCheck.TextsStandOutAndControlsKeepApart 1/6
                        legible_2_of_6 ScreenCheck.TextsStandOutAndControlsKeepApart 2/6
                        legible_3_of_6 ScreenCheck.TextsStandOutAndControlsKeepApart 3/6
                        legible_4_of_6 ScreenCheck.TextsStandOutAndControlsKeepApart 4/6
                        legible_5_of_6 ScreenCheck.TextsStandOutAndControlsKeepApart 5/6
                        legible_6_of_6 ScreenCheck.TextsStandOutAndControlsKeepApart 6/6)
endif()
