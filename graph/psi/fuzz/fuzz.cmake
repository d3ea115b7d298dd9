# Fuzz targets, one per parser, on the shared runner (cmake/corvexa.cmake): each runs its corpus
# in every test build and fuzzes with clang.
foreach(entry pat:PAT:PATInfo pmt:PMT:PMTInfo sdt:SDT:SDTInfo nit:NIT:NITInfo dvbeit:DVBEIT:EITInfo
              mgt:MGT:MGTInfo vct:VCT:VCTInfo atsceit:ATSCEIT:ATSCEITInfo ett:ETT:ETTInfo
              stt:STT:STTInfo rrt:RRT:RRTInfo)
  string(REPLACE ":" ";" fields ${entry})
  list(GET fields 0 name)
  list(GET fields 1 table)
  list(GET fields 2 info)
  corvexa_fuzz(fuzz_psi_${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_section.cpp LIBS graph_psi
    DEFINES FUZZ_PARSE=Parse${table} FUZZ_INFO=${info} CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
endforeach()
corvexa_fuzz(fuzz_psi_dvb_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dvb_text.cpp LIBS graph_psi
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/dvb_text)
