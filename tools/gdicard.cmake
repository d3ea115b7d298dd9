# gdicard OUT.png: draws a test card of the drawing layer (blits, alpha, keys, gradients, clips,
# rotation, text, GDI+).
add_executable(gdicard ${CMAKE_CURRENT_LIST_DIR}/gdicard.cpp)
target_link_libraries(gdicard PRIVATE plat_gdi tool_args)
