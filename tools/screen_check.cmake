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
                  # The legibility walk is long: each size and language (4K's pages in thirds) runs as a
                  # part of its own.
                  PARTS bounds ScreenCheck.*-ScreenCheck.TextsStandOutAndControlsKeepApart all
                        legible_1_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 1/10
                        legible_2_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 2/10
                        legible_3_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 3/10
                        legible_4_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 4/10
                        legible_5_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 5/10
                        legible_6_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 6/10
                        legible_7_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 7/10
                        legible_8_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 8/10
                        legible_9_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 9/10
                        legible_10_of_10 ScreenCheck.TextsStandOutAndControlsKeepApart 10/10)
endif()
