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
    function(psi_fuzz_target name src)
      add_executable(${name} ${src} ${psi_sources})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${name} PRIVATE plat_win32 PkgConfig::ICU_UC)
      add_test(NAME ${name} COMMAND ${name} -max_total_time=1 -runs=20000 -max_len=4096 -rss_limit_mb=1024)
    endfunction()
    # target name:parser:record
    foreach(entry pat:PAT:PATInfo pmt:PMT:PMTInfo sdt:SDT:SDTInfo nit:NIT:NITInfo dvbeit:DVBEIT:EITInfo
                  mgt:MGT:MGTInfo vct:VCT:VCTInfo atsceit:ATSCEIT:ATSCEITInfo ett:ETT:ETTInfo
                  stt:STT:STTInfo rrt:RRT:RRTInfo)
      string(REPLACE ":" ";" fields ${entry})
      list(GET fields 0 name)
      list(GET fields 1 table)
      list(GET fields 2 info)
      psi_fuzz_target(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_section.cpp)
      target_compile_definitions(fuzz_${name} PRIVATE FUZZ_PARSE=Parse${table} FUZZ_INFO=${info})
    endforeach()
    psi_fuzz_target(fuzz_dvb_text ${CMAKE_CURRENT_LIST_DIR}/fuzz_dvb_text.cpp)
  endif()
endif()
