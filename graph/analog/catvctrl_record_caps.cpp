// What the analog object says it can record: IRecordSupportFormat, IH264RecordSupportFormat and
// IMP3RecordSupportFormat, their masks and bounds tabled per standard and card model.
#include <initializer_list>

#include "graph/analog/card_models.h"
#include "graph/analog/catvctrl.h"

namespace {

// Card 145 is not in this list. The places that treat it like these cards, such as
// GetCapturePinSupportFormat, name it themselves.
bool IsFullSizeCard(LONG id) { return IsCard(id, {148, 153, 159, 602, 164, 166}); }

// Writes the values through the pointers that are not null.
template <size_t N>
void Put(LONG* const (&outs)[N], const LONG (&values)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (outs[i]) *outs[i] = values[i];
}

// The check rule of the MPEG-1, MPEG-2 and DVD slots against the twelve values of their get-slot.
bool PassesCheck(const LONG (&m)[12], const LONG (&x)[11]) {
  // Masks need just one common bit, while x[1] must lie within m[1] to m[2], both included. As
  // that range uses two entries, the indexes shift: x[2] is checked against m[3], and so on. For
  // MPEG-1, x[1] may run from 1000 to 2000.
  if (!(x[0] & m[0]) || x[1] < m[1] || x[1] > m[2] || !(x[2] & m[3]) || !(x[3] & m[4]) || !(x[4] & m[5]) ||
      !(x[5] & m[6]))
    return false;
  // x[6] has no mask of its own: it selects the one for x[7]. Bit 1 selects m[7], otherwise bit 2
  // selects m[8], and with neither bit the check fails. If both are set, bit 1 wins. From x[8] on
  // the indexes are one apart again.
  if (x[6] & 1) {
    if (!(x[7] & m[7])) return false;
  } else if (!(x[6] & 2) || !(x[7] & m[8])) {
    return false;
  }
  return (x[8] & m[9]) && (x[9] & m[10]) && (x[10] & m[11]);
}

}  // namespace

HRESULT CATVCtrl::GetCardSupportFormat(LONG, LONG* formats) {
  // This gives 0x7CA for the full-size cards, 0x6D3 for card 502 and 0x7DB for the others.
  if (formats) *formats = (IsFullSizeCard(m_nCardModelId) ? 0x6C2 : 0x6D3) | (m_nCardModelId != 502 ? 0x108 : 0);
  return S_OK;
}

// These lists work only inside methods whose parameters carry exactly these names.
#define ATV_OUTS12 {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12}
#define ATV_VALUES11 {x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11}

// A standard of 1 means NTSC, and any other value gets the second set of limits. The order of the
// twelve values is a contract with PassesCheck: entries 2 and 3 are a lower and an upper bound,
// the rest are masks.
HRESULT CATVCtrl::GetMPEG1SupportFormat(LONG standard, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5, LONG* m6,
                                        LONG* m7, LONG* m8, LONG* m9, LONG* m10, LONG* m11, LONG* m12) {
  const bool ntsc = standard == 1;
  const LONG first = IsCard(m_nCardModelId, {145, 502}) ? 4 : ntsc ? 7 : 5;
  Put<12>(ATV_OUTS12, {first, 1000, 2000, 15, ntsc ? 31 : 7, 0x4800, 7, 0x3FE0, 0x7C00, 7, 7, 15});
  return S_OK;
}

HRESULT CATVCtrl::GetMPEG2SupportFormat(LONG standard, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5, LONG* m6,
                                        LONG* m7, LONG* m8, LONG* m9, LONG* m10, LONG* m11, LONG* m12) {
  const bool ntsc = standard == 1;
  // The standard gives the starting mask, and the card then replaces it. The three card conditions
  // exclude each other, so their order does not matter.
  LONG first = ntsc ? 0x66 : 0x64;
  if (m_nCardModelId == 502) first = 0x44;
  if (m_nCardModelId == 145) first = 0x4C;
  if (IsFullSizeCard(m_nCardModelId)) first = 0x40;
  Put<12>(ATV_OUTS12, {first, 2000, 15000, 15, ntsc ? 31 : 7, 0x4800, 7, 0x3FE0, 0x4000, 4, 1, 8});
  return S_OK;
}

// All five values are masks with no range among them, which is why IsVCDSupportFormat tests plain
// bits and does not use PassesCheck.
HRESULT CATVCtrl::GetVCDSupportFormat(LONG standard, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5) {
  Put<5>({m1, m2, m3, m4, m5}, {standard == 1 ? 8 : 4, 2048, 2, 7, 15});
  return S_OK;
}

HRESULT CATVCtrl::GetSVCDSupportFormat(LONG, LONG*, LONG*, LONG*, LONG*, LONG*) { return E_NOTIMPL; }

// Here the limits depend on the standard alone; the card model is not consulted.
HRESULT CATVCtrl::GetDVDSupportFormat(LONG standard, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5, LONG* m6,
                                      LONG* m7, LONG* m8, LONG* m9, LONG* m10, LONG* m11, LONG* m12) {
  const bool ntsc = standard == 1;
  Put<12>(ATV_OUTS12, {64, 2000, 8000, 15, ntsc ? 8 : 4, ntsc ? 0x4000 : 2048, 4, 0x3FE0, 0x7C00, 7, 7, 15});
  return S_OK;
}

HRESULT CATVCtrl::GetCapturePinSupportFormat(LONG standard, LONG* resolutions, LONG* frameRates) {
  // Card 502 fails before anything is written, so callers must not use the outputs without
  // checking the result. GetH264RecordCaps has values of its own for this card at level 0x8000.
  if (m_nCardModelId == 502) return E_FAIL;
  const bool ntsc = standard == 1;
  LONG resolution = ntsc ? 0x67 : 0x65;
  if (IsCard(m_nCardModelId, {145, 148, 153, 159, 602, 164, 166})) resolution = 64;
  Put<2>({resolutions, frameRates}, {resolution, ntsc ? 31 : 7});
  return S_OK;
}

// Expands to the whole body of a check method, returns included. It needs parameters named
// standard and x1 to x11, and turns any getter failure into E_FAIL.
#define ATV_CHECK12(getter)                                                                                \
  LONG m[12] = {};                                                                                         \
  if (FAILED(getter(standard, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], \
                    &m[11])))                                                                              \
    return E_FAIL;                                                                                         \
  return PassesCheck(m, ATV_VALUES11) ? S_OK : E_FAIL;

HRESULT CATVCtrl::IsMPEG1SupportFormat(LONG standard, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5, LONG x6, LONG x7,
                                       LONG x8, LONG x9, LONG x10, LONG x11) {
  ATV_CHECK12(GetMPEG1SupportFormat)
}

HRESULT CATVCtrl::IsMPEG2SupportFormat(LONG standard, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5, LONG x6, LONG x7,
                                       LONG x8, LONG x9, LONG x10, LONG x11) {
  ATV_CHECK12(GetMPEG2SupportFormat)
}

HRESULT CATVCtrl::IsDVDSupportFormat(LONG standard, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5, LONG x6, LONG x7,
                                     LONG x8, LONG x9, LONG x10, LONG x11) {
  ATV_CHECK12(GetDVDSupportFormat)
}
#undef ATV_CHECK12

HRESULT CATVCtrl::IsVCDSupportFormat(LONG standard, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5) {
  LONG m[5] = {};
  if (FAILED(GetVCDSupportFormat(standard, &m[0], &m[1], &m[2], &m[3], &m[4]))) return E_FAIL;
  return (x1 & m[0]) && (x2 & m[1]) && (x3 & m[2]) && (x4 & m[3]) && (x5 & m[4]) ? S_OK : E_FAIL;
}

HRESULT CATVCtrl::IsSVCDSupportFormat(LONG standard, LONG, LONG, LONG, LONG, LONG) {
  LONG m[5] = {};
  if (FAILED(GetSVCDSupportFormat(standard, &m[0], &m[1], &m[2], &m[3], &m[4]))) return E_FAIL;
  return E_FAIL;  // the get-slot has no masks to check against
}

HRESULT CATVCtrl::IsCapturePinSupportFormat(LONG standard, LONG x1, LONG x2) {
  LONG resolutions = 0, frameRates = 0;
  if (FAILED(GetCapturePinSupportFormat(standard, &resolutions, &frameRates))) return E_FAIL;
  return (x1 & resolutions) && (x2 & frameRates) ? S_OK : E_FAIL;
}

// ---- IH264RecordSupportFormat ----

HRESULT CATVCtrl::GetH264RecordCaps(LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2, LONG* m3, LONG* m4,
                                    LONG* m5, LONG* m6, LONG* m7, LONG* m8, LONG* m9) {
  // Only profiles 1 and 4 are answered; others give E_NOTIMPL, unless the capture pin query has
  // already failed with E_FAIL.
  const bool profileKnown = profile == 1 || profile == 4;
  LONG resolutions = 0, frameRates = 0, low = 0, high = 5000;
  if (level == 0x8000) {
    if (!profileKnown) return E_NOTIMPL;
    // The capture pin query fails for card 502, so its masks are given here. At all other levels
    // that query is not bypassed and the card gets E_FAIL.
    if (m_nCardModelId == 502) {
      resolutions = 68, frameRates = 31;
    } else if (FAILED(GetCapturePinSupportFormat(standard, &resolutions, &frameRates))) {
      return E_FAIL;
    }
    low = 2000;
  } else {
    if (FAILED(GetCapturePinSupportFormat(standard, &resolutions, &frameRates))) return E_FAIL;
    if (!profileKnown) return E_NOTIMPL;
    // The level sets the upper bound and the lower one stays 0: level 8 allows 0 to 768. Levels
    // are compared as whole values, so a combination such as 3 lands in the default of 5000.
    switch (level) {
      case 1: high = 64; break;
      case 2: high = 192; break;
      case 4: high = 384; break;
      case 8: high = 768; break;
      case 16: high = 2000; break;
      case 32: case 64: high = 4000; break;
      default: high = 5000; break;
    }
  }
  // Only bit 0 of the capture mask is carried over. An ordinary card with 0x67 gets 0x63, while
  // card 145 with 64 gets 0x62, which equals the 98 of the full-size cards.
  const LONG resolutionMask = IsFullSizeCard(m_nCardModelId) ? 98 : 0x62 | (resolutions & 1);
  Put<9>({m1, m2, m3, m4, m5, m6, m7, m8, m9},
         {profile == 1 ? 1 : 3, resolutionMask, frameRates, low, high, 15, 7, 4092, 0x7FFF});
  return S_OK;
}

HRESULT CATVCtrl::IsH264RecordParamSupported(LONG standard, LONG profile, LONG level, LONG x1, LONG x2, LONG x3,
                                             LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) {
  LONG m[9] = {};
  if (FAILED(GetH264RecordCaps(standard, profile, level, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                               &m[8])))
    return E_FAIL;
  // x4 and x5 are both held to the same range, m[3] to m[4] with the ends included. The other
  // seven need one bit in common with their mask.
  const bool ok = (x1 & m[0]) && (x2 & m[1]) && (x3 & m[2]) && x4 >= m[3] && x4 <= m[4] && x5 >= m[3] &&
                  x5 <= m[4] && (x6 & m[5]) && (x7 & m[6]) && (x8 & m[7]) && (x9 & m[8]);
  return ok ? S_OK : E_FAIL;
}

HRESULT CATVCtrl::GetH264RecordProfileCaps(LONG, LONG* m1, LONG* m2, LONG* m3) {
  Put<3>({m1, m2, m3}, {5, 0xFFFF, 0});
  return S_OK;
}

// ---- IMP3RecordSupportFormat ----

HRESULT CATVCtrl::GetMP3RecordCaps(LONG* m1, LONG* m2, LONG* m3) {
  Put<3>({m1, m2, m3}, {7, 0x3FFF, 1});
  return S_OK;
}

HRESULT CATVCtrl::IsMP3RecordParamSupported(LONG x1, LONG x2, LONG x3) {
  // The masks repeat those of GetMP3RecordCaps, so a change to one must be made in both.
  return (x1 & 7) && (x2 & 0x3FFF) && (x3 & 1) ? S_OK : E_FAIL;
}
