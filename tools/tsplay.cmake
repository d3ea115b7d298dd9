pkg_check_modules(TSPLAY_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
add_executable(tsplay ${CMAKE_CURRENT_SOURCE_DIR}/tsplay.cpp)
target_link_libraries(tsplay PRIVATE plat_dshow plat_dshow_render outside_decoders graph_psi PkgConfig::TSPLAY_AV)
