# A call to a local server (the remote-control service, one 32-bit argument) against a bare
# Unix-socket ping-pong of the same bytes.
if(TARGET ZelkRemoteService)
  corvexa_bench(bench_localserver SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_localserver.cpp LIBS plat_com)
  if(TARGET bench_localserver)
    add_dependencies(bench_localserver ZelkRemoteService)
    target_compile_definitions(bench_localserver PRIVATE REMOTE_SERVICE_PROGRAM="$<TARGET_FILE:ZelkRemoteService>")
  endif()
endif()
