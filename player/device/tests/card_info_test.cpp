/*
 * Checks the card descriptor through its own setters and getters: which mask bits answer each
 * input query, how two descriptors merge or compare, what a reset keeps, and where colour ranges
 * and capability replies end up. The tests share no fixture and no state, so they can run in any
 * order. Expected bits are written as literal shifts, so a bit that moves in the descriptor fails
 * here.
 */
#include "player/device/card_info.h"

#include <gtest/gtest.h>

using KORVAN::DEVICE::CardInfo;
using KORVAN::DEVICE::ColorRange;

namespace {

// Sets the first and second masks only; everything else keeps the values of the default
// constructor.
CardInfo WithMasks(DWORD mask, DWORD mask2 = 0) {
  CardInfo card;
  card.SetInputMask(mask);
  card.SetSecondMask(mask2);
  return card;
}

// Codes do not follow bit order: code 2 is bit 3 and code 4 is bit 1, so the bit cannot be
// computed from the code. Code 12 is the one row answered by the second mask.
TEST(CardInfo, InputTypeTableMapsCodesToTheirBits) {
  struct Case {
    INT type;
    DWORD mask, mask2;
  } cases[] = {
      {1, 1u << 0, 0},  {2, 1u << 3, 0},  {3, 1u << 2, 0},  {4, 1u << 1, 0},   {5, 1u << 4, 0},
      {6, 1u << 5, 0},  {7, 1u << 6, 0},  {8, 1u << 7, 0},  {10, 1u << 24, 0}, {11, 1u << 29, 0},
      {12, 0, 1u << 0},
  };
  // Each row is tried twice: with its bit alone, then with all bits but that one. The second check
  // catches a code that tests too many bits or the wrong mask.
  for (const Case& c : cases) {
    EXPECT_TRUE(WithMasks(c.mask, c.mask2).IsInputTypeSupported(c.type)) << c.type;
    // Every other bit of both masks does not answer for this code.
    EXPECT_FALSE(WithMasks(~c.mask, ~c.mask2).IsInputTypeSupported(c.type)) << c.type;
  }
  // ATSC QAM and D-Sub have no input-type bit, even on a card that has them.
  const CardInfo all = WithMasks(0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_FALSE(all.IsInputTypeSupported(9));
  EXPECT_FALSE(all.IsInputTypeSupported(13));
  // 0, 14 and -1 have no entry either, and must be refused even when every bit is set.
  EXPECT_FALSE(all.IsInputTypeSupported(0));
  EXPECT_FALSE(all.IsInputTypeSupported(14));
  EXPECT_FALSE(all.IsInputTypeSupported(-1));
}

TEST(CardInfo, SecondRadioBitAloneIsAnAnalogSideCardWithoutInputs) {
  // Bit 30 makes the card count as radio and analog but not as video, so HasAnalogInput can be
  // true while no input type can be selected.
  const CardInfo card = WithMasks(1u << 30);
  EXPECT_TRUE(card.HasAnalogInput());
  EXPECT_TRUE(card.HasRadio());
  EXPECT_TRUE(card.HasFMRadio2());
  EXPECT_FALSE(card.HasFMRadio());
  EXPECT_FALSE(card.HasVideoInput());
  EXPECT_FALSE(card.HasDigitalInput());
  for (INT type = 0; type <= 13; ++type) EXPECT_FALSE(card.IsInputTypeSupported(type)) << type;
}

TEST(CardInfo, GroupTestsFollowTheirBits) {
  struct Case {
    DWORD mask, mask2;
    bool analog, video, external, digital, hd;
  } cases[] = {
      {1u << 0, 0, true, true, false, false, false},   // tuner
      {1u << 3, 0, true, true, true, false, false},    // composite
      {1u << 29, 0, true, true, true, false, true},    // component
      {0, 1u << 0, true, true, true, false, true},     // HDMI
      {0, 1u << 2, true, true, true, false, false},    // D-Sub
      {1u << 24, 0, false, false, false, true, false}, // DMB-TH
      {1u << 15, 0, false, false, false, false, false},  // QAM alone is no input
  };
  for (const Case& c : cases) {
    const CardInfo card = WithMasks(c.mask, c.mask2);
    SCOPED_TRACE(testing::Message() << std::hex << c.mask << "/" << c.mask2);
    // The != 0 reduces any non-zero answer to true, so the table holds whichever non-zero value a
    // query returns.
    EXPECT_EQ(card.HasAnalogInput() != 0, c.analog);
    EXPECT_EQ(card.HasVideoInput() != 0, c.video);
    EXPECT_EQ(card.HasExternalInput() != 0, c.external);
    EXPECT_EQ(card.HasDigitalInput() != 0, c.digital);
    EXPECT_EQ(card.HasHDInput() != 0, c.hd);
  }
  // Starting at 5 shows that the call writes the variable in both outcomes. Bit 29 gives true and
  // writes 0, bit 28 gives false and writes 1; the pointer may also be left out.
  BOOL second = 5;
  EXPECT_TRUE(WithMasks(0, 1u << 29).GetSharedMaskFlags(&second));
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(WithMasks(0, 1u << 28).GetSharedMaskFlags(&second));
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(WithMasks(0, 1u << 28).GetSharedMaskFlags());
}

TEST(CardInfo, MergeOrsTheMasksAndAddsTheConnectorCounts) {
  using K = KORVAN::DEVICE::ConnectorKind;
  CardInfo a(0, u"A", u"path-a", u"Card A", 1, 2), b(1, u"B", u"path-b", u"Card B", 3, 4);
  // The counts are added, not combined as bits: the first connector kind has 2 and 1, which gives
  // 3 in the merged card.
  const INT countsA[] = {2, 1, 0, 0, 0}, countsB[] = {1, 0, 0, 1, 0}, merged[] = {3, 1, 0, 1, 0};
  for (int k = 0; k < 5; ++k) {
    a.SetConnectorCount(static_cast<K>(k), countsA[k]);
    b.SetConnectorCount(static_cast<K>(k), countsB[k]);
  }
  // The masks of the two cards share no bit, so each result shows both sources: 0x11 | 0x400008 =
  // 0x400019, 0x1 | 0x4 = 0x5 and 0x100 | 0x200 = 0x300.
  a.SetInputMask(0x11);
  a.SetSecondMasks(0x1, 0x100);
  b.SetInputMask(0x400008);
  b.SetSecondMasks(0x4, 0x200);
  CardInfo& result = a.Merge(b);
  EXPECT_EQ(&result, &a);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(a.GetConnectorCount(static_cast<K>(k)), merged[k]) << k;
  EXPECT_EQ(a.GetInputMask(), 0x400019u);
  EXPECT_EQ(a.GetSecondMask(), 0x5u);
  EXPECT_EQ(a.GetThirdMask(), 0x300u);
  // Nothing else moves.
  EXPECT_EQ(a.GetName(), CString(u"A"));
  EXPECT_EQ(a.GetIndex(), 0);
  EXPECT_EQ(a.GetIdentCode(), 2);
}

// One matching name is enough, and each comparison is case-sensitive. The index and the plain name
// differ in every row and play no part.
TEST(CardInfo, SameCardByDisplayNameOrDeviceNameExactly) {
  const CardInfo base(0, u"n", u"\\\\?\\pci#1", u"Tuner", 0, 0);
  struct Case {
    const char16_t *display, *device;
    bool same;
  } cases[] = {
      {u"\\\\?\\pci#1", u"Other", true},
      {u"\\\\?\\pci#2", u"Tuner", true},
      {u"\\\\?\\pci#2", u"tuner", false},  // case-sensitive
      {u"\\\\?\\PCI#1", u"Other", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base.IsSameCard(CardInfo(1, u"m", c.display, c.device, 0, 0)) != 0, c.same)
        << std::u16string(c.device).size();
}

TEST(CardInfo, ResetKeepsTheNamesAndIdentificationAndRestoresTheRest) {
  CardInfo card(4, u"Name", u"display", u"device", 7, 410);
  // These setters move fields away from their defaults first; otherwise the checks after Reset
  // would also pass if it did nothing.
  card.SetInputMask(0xFF);
  card.SetCombo(1, 1);
  card.SetAnalogCaps(0x10, 2, 3);
  card.SetColorRange(false, 1, 0, {1, 100, 0, 1, 50});
  card.Reset();
  EXPECT_EQ(card.GetDisplayName(), CString(u"display"));
  EXPECT_EQ(card.GetDeviceName(), CString(u"device"));
  EXPECT_EQ(card.GetIdentInfo(), 7);
  EXPECT_EQ(card.GetIdentCode(), 410);
  // The plain name is not among those kept: it returns to the default text, and the index goes
  // from 4 back to 0.
  EXPECT_EQ(card.GetName(), CString(u"Corvexa TVDevice"));
  EXPECT_EQ(card.GetIndex(), 0);
  EXPECT_EQ(card.GetInputMask(), 0u);
  // The analog capabilities go back to -1 rather than 0, while the input mask goes back to 0.
  EXPECT_EQ(card.GetVideoStandards(), -1);
  EXPECT_EQ(card.GetAnalogCaps2(), -1);
  EXPECT_EQ(card.GetCapsValue(0), -1);
  EXPECT_FALSE(card.IsCombo());
  EXPECT_EQ(card.GetAnalogColorRange(1, 0), ColorRange{});
}

TEST(CardInfo, ColorRangesByRendererKindAndOutOfRangeIndexesGiveZeros) {
  CardInfo card;
  // Kind 1 plain, 4 EVR, anything else the VMR table; analog and digital apart.
  card.SetColorRange(false, 1, 3, {1, 1, 0, 0, 0});
  card.SetColorRange(false, 4, 3, {1, 4, 0, 0, 0});
  card.SetColorRange(false, 3, 3, {1, 3, 0, 0, 0});
  card.SetColorRange(true, 1, 3, {1, 11, 0, 0, 0});
  card.SetColorRange(true, 4, 3, {1, 14, 0, 0, 0});
  card.SetColorRange(true, 2, 3, {1, 13, 0, 0, 0});
  // The maximum member serves as a tag for the table an answer came from. The shared table is
  // written through kind 3 for analog and kind 2 for digital, then read through 2, 3, 0 and -7
  // alike.
  struct Case {
    INT kind, analogMax, digitalMax;
  } cases[] = {{1, 1, 11}, {4, 4, 14}, {2, 3, 13}, {3, 3, 13}, {0, 3, 13}, {-7, 3, 13}};
  for (const Case& c : cases) {
    EXPECT_EQ(card.GetAnalogColorRange(c.kind, 3).maximum, c.analogMax) << c.kind;
    EXPECT_EQ(card.GetDigitalColorRange(c.kind, 3).maximum, c.digitalMax) << c.kind;
  }
  // An index of 10 or -1 gives an all-zero range, so callers get a value they can test and no
  // access outside the table.
  for (INT index : {10, -1}) {
    EXPECT_EQ(card.GetAnalogColorRange(1, index), ColorRange{}) << index;
    EXPECT_EQ(card.GetDigitalColorRange(4, index), ColorRange{}) << index;
  }
}

TEST(CardInfo, CapabilityRepliesStoreTheirValuesInPlace) {
  CardInfo card;
  // Element 0 becomes the input mask and element 1 the hardware value. The four capability values
  // come from elements 4, 3, 6 and 5, swapped in pairs, so 30, 40, 50, 60 read back as 40, 30, 60,
  // 50.
  const DWORD reply[7] = {0x01000010, 77, 999, 30, 40, 50, 60};
  card.StoreCapabilityReply(reply);
  EXPECT_EQ(card.GetInputMask(), 0x01000010u);
  EXPECT_EQ(card.GetHardwareValue(), 77);
  const INT caps[] = {40, 30, 60, 50};  // values 4, 3, 6, 5
  for (int i = 0; i < 4; ++i) EXPECT_EQ(card.GetCapsValue(i), caps[i]) << i;
  EXPECT_EQ(card.GetSecondMask(), 0u);
  // The plain reply left the second mask at 0; this form also takes the second and third masks.
  // 0x20000001 is bit 29, the shared-mask flag, plus bit 0, HDMI.
  card.StoreExtendedCapabilityReply(reply, 0x20000001, 0x8);
  EXPECT_EQ(card.GetSecondMask(), 0x20000001u);
  EXPECT_EQ(card.GetThirdMask(), 0x8u);
  EXPECT_TRUE(card.HasHDMI());
  EXPECT_TRUE(card.GetSharedMaskFlags());

  const CardInfo copy = card;  // copies every field and table
  EXPECT_EQ(copy.GetCapsValue(2), 60);
  EXPECT_EQ(copy.GetThirdMask(), 0x8u);
}

}  // namespace
