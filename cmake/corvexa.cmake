# corvexa_library(NAME [SHARED|MODULE|STATIC] LIBS ...): a library from every .cpp in the calling
# folder. Libraries under platform/ and outside/ are shared by default: the platform is one
# runtime per process, so every handle table, clock and registry connection exists once whichever
# module touches it. They build with hidden visibility; public headers export what they declare.
function(corvexa_library name)
  cmake_parse_arguments(L "SHARED;MODULE;STATIC" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND sources ${L_SOURCES})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT L_SHARED AND NOT L_MODULE AND NOT L_STATIC AND folder MATCHES "^(platform|outside)/")
    set(L_SHARED ON)
  endif()
  if(L_SHARED)
    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  elseif(L_MODULE)
    # A module exports only its entry points (DllGetClassObject and friends).
    add_library(${name} MODULE ${sources})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# corvexa_module(NAME CORE core_library [LIBS ...]): a filter module made of its core library and
# the entry-point file(s) given as SOURCES; the core is what the tests link.
function(corvexa_module name)
  cmake_parse_arguments(M "" "CORE" "LIBS;SOURCES" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
  target_link_libraries(${name} PRIVATE ${M_CORE} ${M_LIBS})
  set_target_properties(${M_CORE} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
endfunction()

# Tests are built only when CORVEXA_BUILD_TESTS is on (./test); ./run builds the deliverables and
# tools alone.
macro(corvexa_tests_folder)
  if(CORVEXA_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endmacro()

# corvexa_test(NAME LIBS ...): one test executable from every .cpp in the calling folder,
# registered with CTest as one test (run through WRAPPER, such as tools/with-xvfb, when given).
# With ORACLE the test needs an outside program or library
# that only ./test installs: FOUND names the variable that says it is there, so its absence drops
# this executable alone (and says so), never its neighbours.
function(corvexa_test name)
  cmake_parse_arguments(T "" "FOUND" "LIBS;SOURCES;FILES;WRAPPER" ${ARGN})
  if(T_FOUND AND NOT ${T_FOUND})
    message(STATUS "${T_FOUND} not found: ${name} is not built (./test installs it)")
    return()
  endif()
  if(T_FILES)
    set(sources ${T_FILES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  list(APPEND sources ${T_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS} plat_testing GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "CORVEXA_HEADLESS=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# corvexa_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built with
# CORVEXA_BUILD_BENCHMARKS, never run by CTest.
function(corvexa_bench name)
  cmake_parse_arguments(B "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# corvexa_fuzz(NAME SOURCES ... LIBS ... [DEFINES ...] CORPUS folder): a fuzz target, a source
# defining LLVMFuzzerTestOneInput. Every build with tests runs its corpus (seeds plus the cases
# fuzzing found, kept in the folder) once as a regression test under the build's sanitizers;
# with clang the fuzzer itself is built too and fuzzes for a second from that corpus, writing
# what it finds to the build tree (copy a crash case into the corpus folder to keep it).
function(corvexa_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT CORVEXA_BUILD_TESTS)
    return()
  endif()
  add_executable(${name}_corpus ${F_SOURCES} ${CMAKE_SOURCE_DIR}/platform/testing/fuzz_corpus_main.cpp)
  target_link_libraries(${name}_corpus PRIVATE ${F_LIBS})
  target_compile_definitions(${name}_corpus PRIVATE ${F_DEFINES})
  add_test(NAME ${name}_corpus COMMAND ${name}_corpus ${F_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  if(CORVEXA_HAVE_LIBFUZZER)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_definitions(${name} PRIVATE ${F_DEFINES})
    set(found ${CMAKE_BINARY_DIR}/fuzz-found/${name})
    file(MAKE_DIRECTORY ${found})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=1 -rss_limit_mb=2048 -max_len=262144 ${found} ${F_CORPUS})
  endif()
endfunction()
