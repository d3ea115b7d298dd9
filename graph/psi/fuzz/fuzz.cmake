# libFuzzer targets, one per parser; only with clang, whose -fsanitize=fuzzer they need.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles("#include <cstddef>
#include <cstdint>
extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }" CORVEXA_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(CORVEXA_HAVE_LIBFUZZER)
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
    foreach(src IN LISTS fuzz_sources)
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${name} PRIVATE graph_psi)
      # A short run is enough to catch a regression in the bounds checks.
      add_test(NAME ${name} COMMAND ${name} -max_total_time=2 -max_len=4096)
    endforeach()
  endif()
endif()
