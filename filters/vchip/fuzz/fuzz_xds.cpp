// libFuzzer target: line-21 field-2 byte pairs through the XDS packet assembly and rating
// conversion. The first byte says after how many pairs the decoder is reset (a sample
// discontinuity; 0: never). A decoded rating must be one the decoder can report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filters/vchip/XDSToRat.h"

namespace {

void Check(INT result, INT system, INT level, INT attributes) {
  if (result != 0 && result != 1) std::abort();
  if (result == 1) {
    if (system != VBI_VCHIP_TvRat_SystemDontKnow || level != VBI_VCHIP_TvRat_LevelDontKnow ||
        attributes != VBI_VCHIP_BfAttrNone)
      std::abort();
    return;
  }
  if (system == VBI_VCHIP_TvRat_SystemDontKnow) {  // a program change
    if (level != VBI_VCHIP_TvRat_LevelDontKnow || attributes != VBI_VCHIP_BfAttrNone) std::abort();
    return;
  }
  if (system < VBI_VCHIP_TvRat_SystemMPAA || system > VBI_VCHIP_TvRat_SystemCanadianFrench) std::abort();
  if (level < 0 || level > 7) std::abort();
  const INT known = VBI_VCHIP_BfAttrV | VBI_VCHIP_BfAttrS | VBI_VCHIP_BfAttrL | VBI_VCHIP_BfAttrD;
  if ((attributes & ~known) != 0 || (attributes != 0 && system != VBI_VCHIP_TvRat_SystemUSTV)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned resetEvery = data[0];
  CXDSToRat decoder;
  unsigned pairs = 0;
  for (size_t at = 1; at + 1 < size; at += 2) {
    if (resetEvery && ++pairs % resetEvery == 0 && decoder.Reset() != 0) std::abort();
    INT system = -1, level = -1, attributes = -1;
    const INT result = decoder.Process(data[at], data[at + 1], &system, &level, &attributes);
    Check(result, system, level, attributes);
  }
  return 0;
}
