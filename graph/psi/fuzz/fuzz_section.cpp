// libFuzzer target: one section parser (FUZZ_PARSE filling a FUZZ_INFO, set per target) on
// arbitrary bytes must stay inside them.
#include <cstddef>
#include <cstdint>

#include "graph/psi/psi_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPSIParse parse;
  FUZZ_INFO info;
  parse.FUZZ_PARSE(data, size, info);
  return 0;
}
