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
                  # The legibility walk is long: each size and language (1080p's pages in halves, 4K's in
                  # sixths) runs as a part of its own, so each part ends within CTest's limit under load.
                  PARTS bounds ScreenCheck.*-ScreenCheck.TextsStandOutAndControlsKeepApart all
                        legible_1_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 1/18
                        legible_2_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 2/18
                        legible_3_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 3/18
                        legible_4_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 4/18
                        legible_5_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 5/18
                        legible_6_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 6/18
                        legible_7_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 7/18
                        legible_8_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 8/18
                        legible_9_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 9/18
                        legible_10_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 10/18
                        legible_11_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 11/18
                        legible_12_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 12/18
                        legible_13_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 13/18
                        legible_14_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 14/18
                        legible_15_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 15/18
                        legible_16_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 16/18
                        legible_17_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 17/18
                        legible_18_of_18 ScreenCheck.TextsStandOutAndControlsKeepApart 18/18)
endif()
