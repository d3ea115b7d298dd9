# The order of a parallel test run. CTest starts the entries it knows to be long first only once
# it has timed them (Testing/Temporary/CTestCostData.txt, updated by every run); a fresh tree runs
# them in the order the folders add them, so the longest may start last and leave every core but
# one idle at the end. The configure seeds that file from cmake/test_costs.txt when the tree has
# none; CTest then refines it from its own runs. A listed name that is no test but the stem of
# several ("wizard_walk" for "wizard_walk_1_of_3" ...) gives each its share of the time, so an
# entry split in parts keeps its place.

function(corvexa_seed_test_costs)
  set(cost_file ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
  set(costs_source ${CMAKE_SOURCE_DIR}/cmake/test_costs.txt)
  if(NOT CORVEXA_BUILD_TESTS OR EXISTS ${cost_file})
    return()
  endif()
  corvexa_collect(${CMAKE_SOURCE_DIR} TESTS tests)
  file(STRINGS ${costs_source} lines REGEX "^[A-Za-z0-9_]+[ \t]+[0-9]+$")
  # Names listed whole are never also a share of a shorter stem.
  set(listed "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t].*" "" name "${line}")
    list(APPEND listed ${name})
  endforeach()
  set(seed "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^([A-Za-z0-9_]+)[ \t]+([0-9]+)$" "\\1;\\2" fields "${line}")
    list(GET fields 0 stem)
    list(GET fields 1 seconds)
    if(stem IN_LIST tests)
      string(APPEND seed "${stem} 1 ${seconds}\n")
      continue()
    endif()
    set(parts ${tests})
    list(FILTER parts INCLUDE REGEX "^${stem}_")
    list(REMOVE_ITEM parts ${listed})
    list(LENGTH parts count)
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR share "${seconds} / ${count}")
    foreach(part IN LISTS parts)
      string(APPEND seed "${part} 1 ${share}\n")
    endforeach()
  endforeach()
  # The line after the times lists the entries that failed last time (none in a fresh tree).
  file(WRITE ${cost_file} "${seed}---\n")
endfunction()
