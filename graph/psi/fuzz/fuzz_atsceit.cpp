// libFuzzer target: ParseATSCEIT on arbitrary bytes must stay inside them.
#include <cstddef>
#include <cstdint>

#include "graph/psi/psi_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPSIParse parse;
  ATSCEITInfo info;
  parse.ParseATSCEIT(data, size, info);
  return 0;
}
