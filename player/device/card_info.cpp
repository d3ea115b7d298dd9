/*
 * Fills, merges and queries the descriptor of one tuner card function. The constructors here start
 * from Reset, capability replies or the header's setters then fill the masks and values, and the
 * queries work out their answers from the mask bits at each call, so no derived flag has to be
 * kept in step. Merge folds the inputs of another descriptor into this one, so replies have to be
 * stored before merging, as storing replaces the first mask. Colour ranges are written and read
 * through the same table choice, TableOf, so a range comes back for the renderer kind it was set
 * for.
 */
#include "player/device/card_info.h"

namespace KORVAN::DEVICE {

CardInfo::CardInfo() { Reset(); }

// Masks, connector counts and colour ranges start empty here; they are filled later through the
// setters and the Store methods.
CardInfo::CardInfo(INT index, const CString& name, const CString& displayName, const CString& deviceName,
                   INT identInfo, INT identCode) {
  // Has to run before the assignments: it writes the index and the name too, and would overwrite
  // the arguments if it came last.
  Reset();
  m_nIndex = index;
  m_strName = name;
  m_strDisplayName = displayName;
  m_strDeviceName = deviceName;
  m_nIdentInfo = identInfo;
  m_nIdentCode = identCode;
}

// Leaves the display name, the device name and the two identification values alone, so a
// descriptor that is reset later still matches its card in IsSameCard.
void CardInfo::Reset() {
  m_nIndex = 0;
  m_strName = u"Corvexa TVDevice";
  m_nHardwareValue = 0;
  // With the first two masks at zero, every input query answers 0.
  m_dwInputMask = m_dwInputMask2 = m_dwInputMask3 = 0;
  // -1 marks a caps value not yet reported; it replaces the zeros of the member initialiser.
  m_anCapsValues.fill(-1);
  m_nVideoStandards = m_nAnalogCaps2 = m_nAnalogCaps3 = -1;
  m_anConnectorCount.fill(0);
  m_bCombo = m_bComboPrimary = 0;
  // An empty ColorRange has valid 0, which is how a reader tells a range that was not filled.
  for (ColorTable& table : m_aColorRanges) table.fill(ColorRange{});
}

// One equal name is enough: descriptors with different display names still match when their device
// names agree. Two empty names also compare equal, so the names should be set before the test
// means anything.
BOOL CardInfo::IsSameCard(const CardInfo& other) const {
  return m_strDisplayName == other.m_strDisplayName || m_strDeviceName == other.m_strDeviceName;
}

// Only the masks and connector counts are combined; index, names, caps values, combo flags and
// colour ranges stay those of this descriptor. Masks 0x01 (analog TV) and 0x10 (DVB-T) give 0x11,
// which then answers 1 for both inputs.
CardInfo& CardInfo::Merge(const CardInfo& other) {
  m_dwInputMask |= other.m_dwInputMask;
  m_dwInputMask2 |= other.m_dwInputMask2;
  m_dwInputMask3 |= other.m_dwInputMask3;
  // Counts add up while mask bits only accumulate: 1 and 2 composite connectors give 3. Merging
  // the same descriptor twice therefore leaves the masks as they are but counts its connectors
  // again.
  for (size_t i = 0; i < m_anConnectorCount.size(); ++i) m_anConnectorCount[i] += other.m_anConnectorCount[i];
  return *this;
}

// Turns the code into a bit number and tests that bit: code 2 gives bit 3, composite, and code 10
// gives bit 24, DMB-TH. Codes outside the table, and those whose entry is -1, answer 0.
BOOL CardInfo::IsInputTypeSupported(INT inputType) const {
  // Input type code -> bit of the first mask; 12 (HDMI) is bit 0 of the second. Codes 9 (ATSC
  // QAM) and 13 (D-Sub) have no entry: their sources are offered through other tests.
  static constexpr int kBitOfType[] = {-1, 0, 3, 2, 1, 4, 5, 6, 7, -1, 24, 29};
  // Comes before the range test because the table ends at code 11, so 12 would be turned down
  // there.
  if (inputType == 12) return HasHDMI();
  // The range is tested before the table is read, and -1 entries stop here because a shift by a
  // negative count is undefined.
  if (inputType < 0 || inputType >= static_cast<INT>(std::size(kBitOfType)) || kBitOfType[inputType] < 0) return 0;
  return Bit(kBitOfType[inputType]);
}

// The same set as HasVideoInput plus the radio. HDMI and D-Sub come from the second mask, so that
// mask must be set as well before the answer is complete.
BOOL CardInfo::HasAnalogInput() const {
  return HasAnalogTV() || HasComposite() || HasSVideo() || HasComponent() || HasHDMI() || HasRadio() || HasDSub();
}
BOOL CardInfo::HasVideoInput() const {
  return HasAnalogTV() || HasComposite() || HasSVideo() || HasComponent() || HasHDMI() || HasDSub();
}
// Leaves out the analog TV tuner as well as the radio, so only the connectors count.
BOOL CardInfo::HasExternalInput() const {
  return HasComposite() || HasSVideo() || HasComponent() || HasHDMI() || HasDSub();
}
// The ATSC QAM bit is not part of the test: a mask with bit 15 alone answers 0.
BOOL CardInfo::HasDigitalInput() const { return HasDVBT() || HasDVBS() || HasDVBC() || HasATSC() || HasDMBTH(); }

// A second mask of 0x20000000 returns 1 and sets `second` to 0; 0x10000000 returns 0 and sets it
// to 1. A null `second` is skipped.
BOOL CardInfo::GetSharedMaskFlags(BOOL* second) const {
  if (second) *second = (m_dwInputMask2 >> 28) & 1u;
  return (m_dwInputMask2 >> 29) & 1u;
}

// Replaces the first mask instead of adding to it, so bits gained by an earlier Merge are lost.
// The second and third masks keep their old values. The caller must supply all seven values, since
// the array size in the parameter is not checked.
void CardInfo::StoreCapabilityReply(const DWORD reply[7]) {
  m_dwInputMask = reply[0];
  // The mask values are unsigned, while hardware and caps values are kept signed, which lets -1
  // stand for a caps value not reported.
  m_nHardwareValue = static_cast<INT>(reply[1]);
  // The values are taken in swapped pairs, so GetCapsValue(0) returns reply[4] and GetCapsValue(1)
  // returns reply[3]. Copying them in plain order would change what each position means to its
  // readers.
  m_anCapsValues = {static_cast<INT>(reply[4]), static_cast<INT>(reply[3]), static_cast<INT>(reply[6]),
                    static_cast<INT>(reply[5])};
}

// Goes through the short form so that both replies are unpacked in the same order, then replaces
// the two further masks.
void CardInfo::StoreExtendedCapabilityReply(const DWORD reply[7], DWORD mask2, DWORD mask3) {
  StoreCapabilityReply(reply);
  SetSecondMasks(mask2, mask3);
}

// Relies on each digital table directly following its analog one in ColorTableIndex: digital with
// kind 4 gives 4 + 1 = 5, kDigitalEvr, and analog with kind 2 falls to the VMR table, 2. Whatever
// the renderer kind, the result lies in 0-5, so callers can index without a check.
int CardInfo::TableOf(bool digital, INT rendererKind) {
  const int base = rendererKind == 1 ? kAnalogPlain : rendererKind == 4 ? kAnalogEvr : kAnalogVmr;
  return base + (digital ? 1 : 0);
}

// A property outside 0-9 yields an empty range with valid 0, the same answer as for a property
// that was not filled.
ColorRange CardInfo::GetAnalogColorRange(INT rendererKind, INT property) const {
  if (property < 0 || property >= kColorProperties) return {};
  return m_aColorRanges[static_cast<size_t>(TableOf(false, rendererKind))][static_cast<size_t>(property)];
}

// Same bounds rule as the analog reader; only the table differs.
ColorRange CardInfo::GetDigitalColorRange(INT rendererKind, INT property) const {
  if (property < 0 || property >= kColorProperties) return {};
  return m_aColorRanges[static_cast<size_t>(TableOf(true, rendererKind))][static_cast<size_t>(property)];
}

// A property outside 0-9 is dropped without notice. The range is stored as given, so the caller
// has to set its valid flag.
void CardInfo::SetColorRange(bool digital, INT rendererKind, INT property, const ColorRange& range) {
  if (property < 0 || property >= kColorProperties) return;
  m_aColorRanges[static_cast<size_t>(TableOf(digital, rendererKind))][static_cast<size_t>(property)] = range;
}

}  // namespace KORVAN::DEVICE
