# tsplay: plays a transport-stream file or a virtual channel in a window with sound, or writes
# one decoded picture as PNG.
pkg_check_modules(TSPLAY_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
add_executable(tsplay ${CMAKE_CURRENT_LIST_DIR}/tsplay.cpp)
target_link_libraries(tsplay PRIVATE plat_dshow plat_dshow_render plat_bda outside_decoders graph_psi
                      PkgConfig::TSPLAY_AV)
target_compile_definitions(tsplay PRIVATE CORVEXA_SAMPLE_MUXES="${CMAKE_BINARY_DIR}/samples")
