# proppage CLSID [OUT.png]: shows a registered filter's property pages in their frame.
add_executable(proppage ${CMAKE_CURRENT_SOURCE_DIR}/proppage.cpp)
target_link_libraries(proppage PRIVATE plat_proppage plat_user plat_dshow_base plat_com plat_win32)
if(TARGET plat_present)
  target_link_libraries(proppage PRIVATE plat_present)
  target_compile_definitions(proppage PRIVATE CORVEXA_HAVE_PRESENTER=1)
endif()
