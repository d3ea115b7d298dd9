// The typed-number parsers and the device match key as tables.
#include <gtest/gtest.h>

#include <string>

#include "player/shell/events/channel_entry.h"
#include "player/shell/events/device_match.h"

namespace events_rules_test {

namespace {

struct EntryCase {
  int input;
  bool preview;
  int limit;
  const char16_t* keys;
  // After each key: '1' complete, '0' not; then the number once complete.
  const char* completions;
  const char16_t* result;
};

constexpr EntryCase kEntries[] = {
    {1, false, 2, u"12", "01", u"12"},                 // limit 2: 1, 2 complete at once
    {1, false, 2, u"012", "001", u"12"},               // a leading zero allows one digit more
    {1, false, 2, u"5", "0", u"5"},                    // waits for the time-out
    {1, false, 2, u"000", "000", u""},                 // zeros alone: nothing, the entry starts over
    {4, false, 3, u"107", "001", u"107"},              // FM radio counts like analog TV
    {5, false, 4, u"0042", "0000", u"0042"},           // DVB: still short of 4 + 1 with its zero
    {6, false, 2, u"07", "00", u"07"},
    {7, false, 1, u"3", "1", u"3"},
    {10, false, 3, u"100", "001", u"100"},
    {8, false, 3, u"7.01", "0001", u"7.1"},            // ATSC: major, '.', two minor digits
    {8, false, 3, u"12345", "00001", u"123.45"},       // '.' after three major digits
    {8, false, 3, u".0.7.01", "0000001", u"7.1"},      // a leading '.' or '0' is ignored
    {8, false, 3, u"12.00", "00001", u"12"},           // zeros after the '.' go, then the '.'
    {8, false, 3, u"7..5", "0000", u"7.5"},            // a second '.' is ignored
    {2, true, 1, u"3", "1", u"3"},                     // multi-channel preview whatever the input
    {9, true, 2, u"12", "01", u"12"},
};

TEST(ChannelEntry, EachParserCompletesWhereItsRuleSays) {
  for (const EntryCase& c : kEntries) {
    std::unique_ptr<CChInfo> entry = MakeChannelEntry(c.input, c.preview);
    ASSERT_NE(entry, nullptr) << c.input;
    entry->SetMaxDigits(c.limit);
    const std::u16string keys(c.keys);
    std::string seen;
    for (const char16_t key : keys) seen += entry->AddKey(key) == 1 ? '1' : '0';
    const std::string where = std::string("input ") + std::to_string(c.input) + " keys " +
                              std::string(keys.begin(), keys.end());
    EXPECT_EQ(seen, c.completions) << where;
    if (c.completions[keys.size() - 1] == '1') {
      EXPECT_EQ(std::u16string(entry->GetText().GetString()), c.result) << where;
    }
  }
}

TEST(ChannelEntry, ZerosAloneLeaveTheEntryOpenForTheNextNumber) {
  std::unique_ptr<CChInfo> entry = MakeChannelEntry(1, false);
  entry->SetMaxDigits(2);
  for (const char16_t key : std::u16string(u"000")) EXPECT_EQ(entry->AddKey(key), 0);
  EXPECT_TRUE(entry->GetText().IsEmpty());
  EXPECT_EQ(entry->AddKey(u'4'), 0);
  EXPECT_EQ(entry->AddKey(u'2'), 1);
  EXPECT_EQ(std::u16string(entry->GetNumber().GetString()), u"42");
}

TEST(ChannelEntry, TheAtscMajorPartIsCutAtItsLimitAndNormalised) {
  std::unique_ptr<CChInfo> entry = MakeChannelEntry(8, false);
  entry->SetMaxDigits(3);
  for (const char16_t key : std::u16string(u"12")) entry->AddKey(key);
  entry->AddKey(u'.');
  EXPECT_EQ(std::u16string(entry->GetText().GetString()), u"12.") << "the typed text, unchanged, for the OSD";
  EXPECT_EQ(entry->AddKey(u'0'), 0);
  EXPECT_EQ(entry->AddKey(u'0'), 1) << "two minor digits complete it";
  EXPECT_EQ(std::u16string(entry->GetNumber().GetString()), u"12");
}

TEST(ChannelEntry, InputsWithoutChannelsHaveNoParser) {
  constexpr int kNone[] = {0, 2, 3, 9, 11, 12, 13};
  for (const int input : kNone) EXPECT_EQ(MakeChannelEntry(input, false), nullptr) << input;
}

struct MatchCase {
  const char16_t* broadcast;
  const char16_t* display;
  bool names;
};

constexpr MatchCase kMatches[] = {
    {u"\\\\?\\usb#vid_1234&pid_0001#abc", u"USB#VID_1234&PID_0001", true},  // case folded
    {u"\\\\?\\usb#vid_1234&pid_0001#abc", u"USB#VID_1234&PID_0001$Tuner 2", true},  // part before "$"
    {u"\\\\?\\usb#vid_1234&pid_0002#abc", u"USB#VID_1234&PID_0001$x", false},
    {u"\\\\?\\usb#vid_1234&pid_0001#abc", u"", false},        // an empty name swallows nothing
    {u"\\\\?\\usb#vid_1234&pid_0001#abc", u"$Tuner", false},  // nor one empty before its "$"
};

TEST(DeviceMatch, ABroadcastNamesADeviceByTheKeyBeforeItsDollar) {
  for (const MatchCase& c : kMatches)
    EXPECT_EQ(BroadcastNamesDevice(LowerText(c.broadcast), CString(c.display)), c.names)
        << std::string(CString(c.display).ToUtf8());
}

}  // namespace

}  // namespace events_rules_test
