// PAT and PMT sections for the program-part tests, built with the byte helpers.
#pragma once

#include <vector>

#include "graph/psi/tests/test_support.h"
#include "outside/psiparser/psi_parser_collector.h"

namespace program_fixtures {

struct EsFixture {
  BYTE type;
  WORD pid;
  Bytes descriptors;  // whole descriptors, tag and length included
};

Bytes Pat(WORD tsid, const std::vector<std::pair<WORD, WORD>>& programs);  // (number, PMT PID)
Bytes Pmt(WORD programNumber, WORD pcrPid, const std::vector<EsFixture>& streams, const Bytes& programDescriptors = {});
// Descriptors.
Bytes Iso639(const char* language);
Bytes Subtitling(std::initializer_list<const char*> languages);
Bytes TeletextDescriptor();
Bytes AC3Descriptor();
struct ProgramFixture {
  WORD number;
  WORD pmtPid;
  Bytes pmt;
};
// Feeds one PAT naming every program (PID 0), then each PMT on its PID.
void Feed(CPSIParserCollector& collector, const std::vector<ProgramFixture>& programs);

}  // namespace program_fixtures
