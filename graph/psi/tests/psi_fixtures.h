// One well-formed section per parser, for the comparison, malformed-input and fuzz seeds.
#pragma once

#include <vector>

#include "graph/psi/psi_parse.h"
#include "graph/psi/tests/test_support.h"

namespace psi_fixtures {

// Each value selects one parse method in ParseAny. A new one needs a case there and a section in
// ValidSections.
enum class Table { PAT, PMT, SDT, NIT, DVBEIT, MGT, VCT, ATSCEIT, ETT, STT, RRT };

// The bytes are owned, the name is not: ValidSections points it at string literals, which outlive
// any copy.
struct NamedSection {
  const char* name;
  Table table;
  Bytes bytes;
};

Bytes U32(DWORD v);
Bytes Len8(const Bytes& b);
Bytes PatSection();
Bytes PmtSection();
Bytes SdtSection();
Bytes NitSection();
Bytes DvbEitSection();
Bytes MgtSection();
Bytes VctSection(BYTE tableId);
Bytes AtscEitSection();
Bytes EttSection(DWORD etmId);
Bytes SttSection();
Bytes RrtSection();
std::vector<NamedSection> ValidSections();
bool ParseAny(const CPSIParse& parse, Table table, const BYTE* data, size_t size);

}  // namespace psi_fixtures
