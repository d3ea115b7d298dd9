# The screen check: every page of the factory and a message box rendered headless on screens from
# 1024 x 576 to 4K, 4:3 to 21:9, in the main window's first rectangle; fails on a control outside
# the window, two controls overlapping, a text its control cannot hold, a caption left empty, and
# on the sizes people have on a text under 4.5:1 or the colour key showing.
if(CORVEXA_BUILD_TESTS)
  # The walk over every page of the factory is long: its rows (a screen, a language and a share of
  # the pages) run as entries side by side, one row each, so each ends within a minute or two
  # under load. The counts match the tables' rows in screen_check_test.cpp (were they to differ,
  # the shares still cover every row).
  set(screen_check_parts bounds "ScreenCheck.*-ScreenWalk.*" all)
  foreach(k RANGE 1 24)
    list(APPEND screen_check_parts fit_${k}_of_24 ScreenWalk.EveryPageFitsTheWindowOnEveryScreen ${k}/24)
  endforeach()
  foreach(k RANGE 1 30)
    list(APPEND screen_check_parts read_${k}_of_30 ScreenWalk.EveryPageFitsAndReadsOnTheSizesPeopleHave ${k}/30)
  endforeach()
  corvexa_ui_test(test_screen_check
                  LIBS player_shell player_shell_pages player_pages_media player_pages_settings_general
                  player_pages_settings_av player_pages_scan player_pages_tv_watch player_pages_tv_guide
                  player_ui_pages player_ui_controls_basic player_ui_controls_boxes player_ui_controls_bars
                  player_ui_controls_combo player_device_control_testing
                  FILES ${CMAKE_CURRENT_LIST_DIR}/screen_check_test.cpp
                  PARTS ${screen_check_parts})
endif()
