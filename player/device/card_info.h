// The descriptor of one usable function of a tuner card: broker position, names, identification
// values, the input and feature masks, connector counts and colour-control ranges.
#pragma once

#include <array>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::DEVICE {

// One colour property's range: valid flag (1 once filled), maximum, minimum, step, default.
struct ColorRange {
  // Maximum stands before minimum, which matters when the struct is filled from a braced list: {1,
  // 100, 0, 5, 50} means valid, maximum 100, minimum 0, step 5, default 50.
  INT valid = 0, maximum = 0, minimum = 0, step = 0, defaultValue = 0;
  bool operator==(const ColorRange&) const = default;
};
// Five four-byte INTs make 20 bytes; the build stops if a member is added or changes size.
static_assert(sizeof(ColorRange) == 20);

// The values 0-4 serve directly as positions in m_anConnectorCount, so a new kind also needs a
// larger array there.
enum ConnectorKind { kConnectorSVideo, kConnectorComposite, kConnectorComponent, kConnectorHdmi, kConnectorDSub };

// A value type that is copied member by member and keeps no link to the object it was copied from.
// The raw masks are the only record of the inputs: setters replace them, Merge adds to them, and
// the Has queries decode them.
class CardInfo {
 public:
  // Length of each colour table and the upper bound the range accessors test against.
  static constexpr int kColorProperties = 10;
  using ColorTable = std::array<ColorRange, kColorProperties>;
  // Tables by renderer kind: 1 plain, 4 EVR, any other the VMR table.
  enum ColorTableIndex { kAnalogPlain, kDigitalPlain, kAnalogVmr, kDigitalVmr, kAnalogEvr, kDigitalEvr, kColorTables };

  CardInfo();
  CardInfo(INT index, const CString& name, const CString& displayName, const CString& deviceName, INT identInfo,
           INT identCode);
  CardInfo(const CardInfo&) = default;
  CardInfo& operator=(const CardInfo&) = default;

  // Also run by the constructors, so its values, not the member initialisers, are what a new
  // descriptor shows.
  void Reset();

  INT GetIndex() const { return m_nIndex; }
  CString GetName() const { return m_strName; }
  CString GetDisplayName() const { return m_strDisplayName; }
  CString GetDeviceName() const { return m_strDeviceName; }
  INT GetIdentInfo() const { return m_nIdentInfo; }
  INT GetIdentCode() const { return m_nIdentCode; }
  void SetIndex(INT index) { m_nIndex = index; }
  void SetDisplayName(const CString& name) { m_strDisplayName = name; }
  // The display and device names are the key IsSameCard compares, so changing one can change which
  // descriptors match.
  void SetDeviceName(const CString& name) { m_strDeviceName = name; }

  BOOL IsSameCard(const CardInfo& other) const;
  CardInfo& Merge(const CardInfo& other);
  BOOL IsInputTypeSupported(INT inputType) const;

  // The bit numbers here and in the table of IsInputTypeSupported have to agree; composite, for
  // example, is bit 3 in both places.
  BOOL HasAnalogTV() const { return Bit(0); }
  BOOL HasFMRadio() const { return Bit(1); }
  BOOL HasSVideo() const { return Bit(2); }
  BOOL HasComposite() const { return Bit(3); }
  BOOL HasDVBT() const { return Bit(4); }
  BOOL HasDVBS() const { return Bit(5); }
  BOOL HasDVBC() const { return Bit(6); }
  BOOL HasATSC() const { return Bit(7); }
  BOOL HasCapBit10() const { return Bit(10); }
  BOOL HasCapBit11() const { return Bit(11); }
  // Kept apart from plain ATSC, bit 7: neither HasDigitalInput nor IsInputTypeSupported looks at
  // this bit.
  BOOL HasATSCQAM() const { return Bit(15); }
  // Reads the mask bit alone; it is independent of the flags SetCombo stores, so the two can
  // differ.
  BOOL IsComboPart() const { return Bit(22); }
  BOOL HasCISlot() const { return Bit(23); }
  BOOL HasDMBTH() const { return Bit(24); }
  BOOL HasComponent() const { return Bit(29); }
  BOOL HasFMRadio2() const { return Bit(30); }
  BOOL HasCapBit31() const { return Bit(31); }
  // HDMI and D-Sub live in the second mask, at bits 0 and 2, so setting the first mask does not
  // affect them.
  BOOL HasHDMI() const { return (m_dwInputMask2 & 1u) ? 1 : 0; }
  BOOL HasDSub() const { return (m_dwInputMask2 & 4u) ? 1 : 0; }

  BOOL HasAnalogInput() const;
  BOOL HasVideoInput() const;
  BOOL HasExternalInput() const;
  BOOL HasDigitalInput() const;
  // Either radio bit, 1 or 30, is enough.
  BOOL HasRadio() const { return HasFMRadio() || HasFMRadio2(); }
  // Draws on both masks: component is bit 29 of the first, HDMI bit 0 of the second.
  BOOL HasHDInput() const { return HasComponent() || HasHDMI(); }
  BOOL HasCompositeOrSVideo() const { return HasComposite() || HasSVideo(); }
  // Second-mask bit 29; bit 28 goes to `second` when given.
  BOOL GetSharedMaskFlags(BOOL* second = nullptr) const;

  BOOL IsCombo() const { return m_bCombo; }
  BOOL IsComboPrimary() const { return m_bComboPrimary; }
  // Sets both flags together, as given; Merge leaves them alone and Reset clears them.
  void SetCombo(BOOL combo, BOOL primary) {
    m_bCombo = combo;
    m_bComboPrimary = primary;
  }
  INT GetVideoStandards() const { return m_nVideoStandards; }
  INT GetAnalogCaps2() const { return m_nAnalogCaps2; }
  INT GetAnalogCaps3() const { return m_nAnalogCaps3; }
  // The three values read -1 until this call, and again after Reset.
  void SetAnalogCaps(INT standards, INT caps2, INT caps3) {
    m_nVideoStandards = standards;
    m_nAnalogCaps2 = caps2;
    m_nAnalogCaps3 = caps3;
  }
  DWORD GetInputMask() const { return m_dwInputMask; }
  DWORD GetSecondMask() const { return m_dwInputMask2; }
  DWORD GetThirdMask() const { return m_dwInputMask3; }
  // Leaves the third mask as it was; SetSecondMasks replaces both.
  void SetSecondMask(DWORD mask) { m_dwInputMask2 = mask; }
  void SetSecondMasks(DWORD mask2, DWORD mask3) {
    m_dwInputMask2 = mask2;
    m_dwInputMask3 = mask3;
  }
  void SetHardwareValue(INT value) { m_nHardwareValue = value; }
  // Replaces the whole mask, so bits collected by Merge are lost.
  void SetInputMask(DWORD mask) { m_dwInputMask = mask; }
  // Positions outside 0-3 are ignored, which keeps the write inside the four-element array.
  void SetCapsValue(int position, INT value) {
    if (position >= 0 && position < 4) m_anCapsValues[static_cast<size_t>(position)] = value;
  }
  // A position outside 0-3 reads 0, whereas a valid position that was not filled reads -1.
  INT GetCapsValue(int position) const {
    return position >= 0 && position < 4 ? m_anCapsValues[static_cast<size_t>(position)] : 0;
  }
  INT GetHardwareValue() const { return m_nHardwareValue; }
  // The capability reply of the hardware-interface object: value 0 the input mask, 1 the
  // hardware value, 4, 3, 6 and 5 the four caps values; value 2 is not kept.
  void StoreCapabilityReply(const DWORD reply[7]);
  // The extended reply: the same seven, then the second and third masks.
  void StoreExtendedCapabilityReply(const DWORD reply[7], DWORD mask2, DWORD mask3);

  // The kind is used as the array position without a check, so it must be one of the five
  // enumerators.
  INT GetConnectorCount(ConnectorKind kind) const { return m_anConnectorCount[kind]; }
  // Sets the count outright; Merge is the operation that adds.
  void SetConnectorCount(ConnectorKind kind, INT count) { m_anConnectorCount[kind] = count; }

  ColorRange GetAnalogColorRange(INT rendererKind, INT property) const;
  ColorRange GetDigitalColorRange(INT rendererKind, INT property) const;
  void SetColorRange(bool digital, INT rendererKind, INT property, const ColorRange& range);

 private:
  // The bit must be 0-31, as a larger or negative shift is undefined. The mask is unsigned, so bit
  // 31 also comes down as plain 1: 0x80000000 shifted by 31 is 1.
  BOOL Bit(int bit) const { return (m_dwInputMask >> bit) & 1u; }
  static int TableOf(bool digital, INT rendererKind);

  INT m_nIndex = 0;
  CString m_strName;
  CString m_strDisplayName;
  CString m_strDeviceName;
  INT m_nIdentInfo = 0;
  INT m_nIdentCode = 0;
  INT m_nHardwareValue = 0;
  // Bits of the first mask are read through Bit; those of the second are tested directly by
  // HasHDMI, HasDSub and GetSharedMaskFlags.
  DWORD m_dwInputMask = 0;
  DWORD m_dwInputMask2 = 0;
  DWORD m_dwInputMask3 = 0;
  // Positions follow the order StoreCapabilityReply unpacks, not the order of the reply.
  std::array<INT, 4> m_anCapsValues{};
  INT m_nVideoStandards = -1;
  INT m_nAnalogCaps2 = -1;
  INT m_nAnalogCaps3 = -1;
  // One count per ConnectorKind, in the order of that enum.
  std::array<INT, 5> m_anConnectorCount{};
  BOOL m_bCombo = 0;
  BOOL m_bComboPrimary = 0;
  // Indexed first by ColorTableIndex, then by property: six tables of ten ranges.
  std::array<ColorTable, kColorTables> m_aColorRanges{};
};

}  // namespace KORVAN::DEVICE
