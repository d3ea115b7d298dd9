# libFuzzer targets, one per parser, built only with clang (they need -fsanitize=fuzzer).
# The parser sources are compiled into each target so the fuzzer sees their coverage.
# Each runs for one second as a CTest test (all of them well under 30 s).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles("#include <cstddef>
#include <cstdint>
extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }" CORVEXA_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(CORVEXA_HAVE_LIBFUZZER)
    file(GLOB psi_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../*.cpp)
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
    foreach(src IN LISTS fuzz_sources)
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src} ${psi_sources})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${name} PRIVATE plat_win32 PkgConfig::ICU_UC)
      add_test(NAME ${name} COMMAND ${name} -max_total_time=1 -runs=20000 -max_len=4096 -rss_limit_mb=1024)
    endforeach()
  endif()
endif()
