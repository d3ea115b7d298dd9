# The acceptance walk (walk.py): the player program on an X server with a window manager, driven by
# key events and read back by OCR. Per screen size (1280x720, 1920x1080; 1024x600 below) three
# entries run in order on one home folder:
# setup (fresh home, wizard, scan, live TV), watch and life (these two need setup's home: run
# the size's three together, e.g. ctest -R acceptance_1280x720). CORVEXA_ACCEPTANCE_PLAYER names
# another build of the player (the Release one ./run builds) to walk instead of this tree's.
# Not among ./test's entries: a phase takes 3-5 minutes in real time (the player has no virtual
# clock; its start, the scans and each screen read slow down with the load). CI walks after ./test
# and ./run, alone (tools/acceptance/ci turns this on for that run). cmake/test_costs.txt lists
# the phases so that they start first when on.
option(CORVEXA_ACCEPTANCE "Register the acceptance walk's entries" OFF)
set(CORVEXA_ACCEPTANCE_PLAYER "" CACHE FILEPATH "player program the acceptance walk runs (default: this build's)")
if(CORVEXA_ACCEPTANCE AND CORVEXA_BUILD_TESTS AND TARGET corvexa-tv-player AND TARGET psidump AND TARGET plat_present)
  set(acceptance_player $<TARGET_FILE:corvexa-tv-player>)
  if(CORVEXA_ACCEPTANCE_PLAYER)
    set(acceptance_player ${CORVEXA_ACCEPTANCE_PLAYER})
  endif()
  # 1024x600 too, the small panel's screen, where the bars and the pages' feet meet first. Its
  # three phases make CI's walk (two at a time on two cores) about half as long again, some five
  # minutes; CORVEXA_ACCEPTANCE_SMALL_PHASES=setup keeps it to the wizard, scan pages, TV menu
  # and live TV there.
  set(CORVEXA_ACCEPTANCE_SMALL_PHASES "setup;watch;life" CACHE STRING "the walk's phases at 1024x600")
  foreach(size 1280x720 1920x1080 1024x600)
    set(phases setup watch life)
    if(size STREQUAL "1024x600")
      set(phases ${CORVEXA_ACCEPTANCE_SMALL_PHASES})
    endif()
    foreach(phase ${phases})
      set(name acceptance_${size}_${phase})
      add_test(NAME ${name}
               COMMAND ${CMAKE_SOURCE_DIR}/tools/with-xvfb -s "-screen 0 ${size}x24" python3
                       ${CMAKE_CURRENT_LIST_DIR}/walk.py --player ${acceptance_player}
                       --samples ${CMAKE_BINARY_DIR}/samples --psidump $<TARGET_FILE:psidump>
                       --home ${CMAKE_BINARY_DIR}/acceptance/${size}/home
                       --out ${CMAKE_BINARY_DIR}/acceptance/${size}/${phase} --phase ${phase} --size ${size})
      # One home per size: its phases never run side by side, setup first.
      set_tests_properties(${name} PROPERTIES TIMEOUT 1500 RESOURCE_LOCK acceptance_${size}
        ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_leaks=0")
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "bda_samples;video_discs")
    endforeach()
    # In order, whether or not the phase before passed: each reports its own steps.
    if(TEST acceptance_${size}_watch)
      set_tests_properties(acceptance_${size}_watch PROPERTIES DEPENDS acceptance_${size}_setup)
    endif()
    if(TEST acceptance_${size}_life)
      set_tests_properties(acceptance_${size}_life PROPERTIES DEPENDS acceptance_${size}_watch)
    endif()
  endforeach()
endif()
