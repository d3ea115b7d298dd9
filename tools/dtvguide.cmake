# dtvguide FILE.ts --type dvbt|atsc [--scan ID]: the programme guide of a transport stream as
# the digital graph's guide interfaces deliver it.
add_executable(dtvguide ${CMAKE_CURRENT_LIST_DIR}/dtvguide.cpp)
target_link_libraries(dtvguide PRIVATE graph_psi_guide outside_psiparser tool_args)
