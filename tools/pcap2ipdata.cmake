# pcap2ipdata CAPTURE.pcap [IPData.bin]: the IPv4 Ethernet frames of a capture as the IP sink
# page's replay file.
add_executable(pcap2ipdata ${CMAKE_CURRENT_LIST_DIR}/pcap2ipdata.cpp)
target_link_libraries(pcap2ipdata PRIVATE plat_win32 tool_args)
