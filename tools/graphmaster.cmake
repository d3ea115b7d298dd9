# graphmaster: the graph broker's device list as the device core sees it (names, model code,
# masks, filters).
add_executable(graphmaster ${CMAKE_CURRENT_LIST_DIR}/graphmaster.cpp)
target_link_libraries(graphmaster PRIVATE GraphMaster plat_bda plat_dshow_core plat_com plat_win32 tool_console)
if(CORVEXA_BUILD_TESTS)
  # As a new user runs it, in an empty home: the built-in virtual analog card with its masks and
  # its four filters, and both virtual analog boards by their model codes (cards plugged into the
  # host are listed too, whatever they are).
  add_test(NAME graphmaster_list COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:graphmaster> --list > $d/out; cat $d/out; \
grep -q ': Corvexa Virtual Analog TV' $d/out; grep -q 'masks         0x0000000F 0x00000000  analog-tuner fm-radio s-video composite' $d/out; \
grep -q 'filters       capture crossbar tv-tuner tv-audio' $d/out; \
grep -A3 ': Corvexa Virtual Analog TV$' $d/out | grep -qx '   model code    130'; \
grep -A3 ': Corvexa Virtual Analog V-Chip$' $d/out | grep -qx '   model code    164'")
  set_tests_properties(graphmaster_list PROPERTIES TIMEOUT 60)
endif()
