// libFuzzer target: DVB text decoding; the first byte picks the descriptor language.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graph/psi/dvb_text.h"
#include "graph/psi/psi_parse.h"

// Runs one input through the DVB text decoders and the multiple string parser. The first byte's
// low two bits pick the first call's language, the next two the wide call's: 0x06 gives "ces",
// then "eng".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const languages[] = {"", "eng", "ces", "pol"};
  std::string narrow;
  std::u16string wide;
  DecodeDVBTextBoth(data + 1, size - 1, languages[data[0] & 3], narrow, wide);
  char a[16];
  WCHAR w[16];
  DecodeDVBTextA(data + 1, size - 1, a, sizeof a);
  DecodeDVBTextW(data + 1, size - 1, w, 16, languages[(data[0] >> 2) & 3]);
  MultipleStringList list;
  CPSIParse::ParseMultipleString(data, size, list);
  return 0;
}
