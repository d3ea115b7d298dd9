# The shipped country index and channel plans must be what the generator writes.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME make_native_data_check
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_native_data.py
      --scramble $<TARGET_FILE:scramble> --check)
endif()
