// The DiSEqC command table byte for byte, each message decoded by the bus decoder (written from
// the published bus standard, not from the table) to its meaning, and the controller on a fake path.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "platform/bda/diseqc_bus.h"
#include "platform/win32/clock.h"
#include "player/device/variants/diseqc_controller.h"

using namespace KORVAN::DEVICE;

namespace {

// Bytes become two-digit upper-case hex with a space before each one but the first, so n bytes
// give 3n - 1 characters and n = 0 gives an empty string. The expected tables below rely on this
// exact form.
std::string Hex(const BYTE* bytes, size_t n) {
  std::ostringstream out;
  for (size_t i = 0; i < n; ++i) {
    // Room for exactly a space, two digits and the terminator.
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
    out << b;
  }
  return out.str();
}

// A command id with its message in the form Hex() writes, so the comparison is between strings and
// a mismatch prints readably.
struct Expected {
  uint32_t id;
  const char* bytes;
};

// Written out, not generated: the table as the player must send it.
const Expected kExpected[] = {
    {0, "E2 10 21"},     {1, "E2 10 21"},     {2, "E2 10 25"},     {3, "E2 10 25"},     {4, "E2 10 20"},
    {5, "E2 10 24"},     {6, "E2 10 22"},     {7, "E2 10 26"},     {8, "E2 10 23"},     {9, "E2 10 27"},
    {30, "E2 10 22"},    {31, "E2 10 26"},    {40, "E2 10 38 C0"}, {41, "E2 10 38 C4"}, {42, "E2 10 38 C8"},
    {43, "E2 10 38 CC"}, {60, "E2 10 38 70"}, {61, "E2 10 38 71"}, {62, "E2 10 38 72"}, {63, "E2 10 38 73"},
    {64, "E2 10 38 74"}, {65, "E2 10 38 75"}, {66, "E2 10 38 76"}, {67, "E2 10 38 77"}, {100, "E0 10 38 F0"},
    {101, "E0 10 38 F1"}, {102, "E0 10 38 F2"}, {103, "E0 10 38 F3"}, {104, "E0 10 38 F4"},
    {105, "E0 10 38 F5"}, {106, "E0 10 38 F6"}, {107, "E0 10 38 F7"}, {108, "E0 10 38 F8"},
    {109, "E0 10 38 F9"}, {110, "E0 10 38 FA"}, {111, "E0 10 38 FB"}, {112, "E0 10 38 FC"},
    {113, "E0 10 38 FD"}, {114, "E0 10 38 FE"}, {115, "E0 10 38 FF"}, {150, "E2 18 39 F0"},
    {151, "E2 18 39 F1"}, {152, "E2 18 39 F2"}, {153, "E2 18 39 F3"}, {154, "E2 18 39 F4"},
    {155, "E2 18 39 F5"}, {156, "E2 18 39 F6"}, {157, "E2 18 39 F7"}, {158, "E2 18 39 F8"},
    {159, "E2 18 39 F9"}, {160, "E2 18 39 FA"}, {161, "E2 18 39 FB"}, {162, "E2 18 39 FC"},
    {163, "E2 18 39 FD"}, {164, "E2 18 39 FE"}, {165, "E2 18 39 FF"}, {200, "E0 31 60"},
    {201, "E0 31 68"},   {202, "E0 31 68 FF"}, {203, "E0 31 69"},   {204, "E0 31 69 FF"}, {205, "E0 31 6A 01"},
    {206, "E0 31 6B 01"}, {207, "E0 31 6B 00"}, {208, "E0 31 66"},  {209, "E0 31 67"},   {210, "E0 31 63"},
    {300, "10 00 00 00"}, {301, "10 00 00 01"}, {302, "30 00 00 00"}, {303, "30 00 00 01"},
    {304, "20 00 00 00"}, {305, "20 00 00 01"},
};

// A control path that records what reaches the device.
struct FakePath : DiseqcControlPath {
  // With two devices the valid indexes are 0 and 1, and 2 is the first one past the end.
  INT devices = 2;
  // Result of the send and receive calls. Setting it to 0 plays a device that refuses.
  INT accept = 1;
  std::vector<std::pair<INT, DiSEqCPacket>> sent;
  // Runs parallel to sent: entry i is the clock's tick when packet i arrived, which lets a test
  // measure the gap between two packets.
  std::vector<uint64_t> sentAt;
  INT GetDeviceCount() override { return devices; }
  // The packet is copied, so it stays valid after the caller's buffer is gone. A refused packet is
  // recorded too, which means the size of sent counts attempts and not successes.
  INT SendDiSEqCCommand(INT* index, DiSEqCPacket* packet) override {
    sent.emplace_back(*index, *packet);
    sentAt.push_back(ClockTickMs());
    return accept;
  }
  // Writes the sequence and nothing else, so whatever length the caller passed in is still there
  // afterwards.
  INT ReceiveDiSEqCCommand(INT*, DiSEqCPacket* packet) override {
    packet->sequence = 77;
    return accept;
  }
  // Reads through value, so a null pointer must not get this far. A negative value is refused even
  // while accept is 1.
  INT SetDiSEqCToneburst(INT*, INT* value) override { return accept && *value >= 0; }
  INT SetDiSEqCRepeats(INT*, INT* value) override { return accept && *value >= 0; }
  // Formats the newest recorded packet using its own length field, and gives an empty string when
  // nothing was sent.
  std::string LastBytes() const {
    return sent.empty() ? "" : Hex(sent.back().second.message, sent.back().second.length);
  }
};

TEST(DiseqcCommands, EveryCommandBuildsItsPacketByteForByte) {
  // Equal counts here, together with the loop over unlisted ids at the end, keep a new table row
  // from slipping in without an expected message.
  ASSERT_EQ(std::size(kExpected), kDiseqcCommandCount);
  ASSERT_EQ(DiseqcCommandTable().size(), kDiseqcCommandCount);
  FakePath path;
  DiSEqCController controller(&path);
  // One controller serves the whole loop and numbers its packets from 1, so the nth successful
  // build must carry request id n.
  uint32_t request = 0;
  for (const Expected& e : kExpected) {
    DiSEqCPacket packet;
    // The filler makes a padding byte that BuildPacket leaves unwritten show up as AB instead of
    // passing as zero by luck.
    std::memset(&packet, 0xAB, sizeof packet);
    ASSERT_EQ(controller.BuildPacket(e.id, &packet), 1) << e.id;
    // Stored form: little-endian id and length, then the message zero-padded to 8 bytes.
    BYTE raw[16];
    // Copying the raw bytes checks the memory layout itself: 0-3 hold the request id, 4-7 the
    // length and 8-15 the message. Comparing fields would not notice a moved one.
    std::memcpy(raw, &packet, sizeof raw);
    ++request;
    // Inverts the 3n - 1 characters of the text: "E2 10 21" has 8, giving 9 / 3 = 3 bytes, and "E2
    // 10 38 C0" has 11, giving 12 / 3 = 4.
    const uint32_t length = (std::strlen(e.bytes) + 1) / 3;
    EXPECT_EQ(raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24, request) << e.id;
    EXPECT_EQ(raw[4] | raw[5] << 8 | raw[6] << 16 | raw[7] << 24, length) << e.id;
    EXPECT_EQ(Hex(raw + 8, length), e.bytes) << e.id;
    // A three-byte message ends at raw[10], so raw[11] to raw[15] must be zero.
    for (size_t i = 8 + length; i < 16; ++i) EXPECT_EQ(raw[i], 0) << e.id << " byte " << i;
  }
  // No other id in 0-305 has a command; 306 and above never do.
  DiSEqCPacket untouched{};
  for (uint32_t id = 0; id < 400; ++id) {
    const bool listed = std::any_of(std::begin(kExpected), std::end(kExpected), [&](auto& e) { return e.id == id; });
    if (!listed) {
      EXPECT_EQ(controller.BuildPacket(id, &untouched), 0) << id;
    }
  }
  // The sequence was zero before the loop, so a refused build has not stamped a request id into
  // the caller's packet.
  EXPECT_EQ(untouched.sequence, 0u);
}

TEST(DiseqcCommands, SharedMessagesAndStoredPositionByte) {
  FakePath path;
  DiSEqCController controller(&path);
  // Pairs of ids that share one message, for example 6 and 30, which both send E2 10 22.
  for (auto [a, b] : {std::pair{0u, 1u}, {2u, 3u}, {6u, 30u}, {7u, 31u}}) {
    DiSEqCPacket pa{}, pb{};
    controller.BuildPacket(a, &pa);
    controller.BuildPacket(b, &pb);
    EXPECT_EQ(pb.sequence, pa.sequence + 1);
    // The request id is the one field that may differ. Once it is levelled, memcmp can compare the
    // whole struct, including the length and the padding.
    pb.sequence = pa.sequence;
    EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << a << "/" << b;
  }
  // These rows hold position 1 as a fixed data byte. StorePosition and GotoPosition put the real
  // position there.
  for (uint32_t id : {205u, 206u}) {
    DiSEqCPacket p{};
    controller.BuildPacket(id, &p);
    EXPECT_EQ(p.message[3], 0x01) << id;
  }
  // No table command is sent as a list: each composite carries its own message.
  for (const DiseqcCommandRow& row : DiseqcCommandTable()) {
    // Having several singles is not enough to be sent as a list. IsMultiPacket stays 0 here
    // because the row has its own message, while HasMultiplePackets looks at the number of
    // singles.
    EXPECT_EQ(controller.IsMultiPacket(row.id), 0) << row.id;
    EXPECT_EQ(controller.HasMultiplePackets(row.id), row.singleCount > 1) << row.id;
  }
}

// Both ends of the id range are included.
struct Meaning {
  uint32_t first, last;
  DiseqcAction action;
};

TEST(DiseqcCommands, EachMessageMeansOnTheBusWhatItsIdSays) {
  const Meaning kMeanings[] = {{0, 9, DiseqcAction::Select},      {30, 31, DiseqcAction::Select},
                               {40, 67, DiseqcAction::WriteN0},   {100, 115, DiseqcAction::WriteN0},
                               {150, 165, DiseqcAction::WriteN1}, {200, 200, DiseqcAction::Halt},
                               {201, 202, DiseqcAction::DriveEast}, {203, 204, DiseqcAction::DriveWest},
                               {205, 205, DiseqcAction::Store},   {206, 207, DiseqcAction::Goto},
                               {208, 208, DiseqcAction::LimitEast}, {209, 209, DiseqcAction::LimitWest},
                               {210, 210, DiseqcAction::LimitsOff}, {300, 301, DiseqcAction::ToneBurst},
                               {302, 303, DiseqcAction::Voltage}, {304, 305, DiseqcAction::Tone}};
  for (const DiseqcCommandRow& row : DiseqcCommandTable()) {
    const DiseqcMessage m = DecodeDiseqc(row.message, row.length);
    // An id that falls in none of the ranges keeps Invalid as its expected action, so a valid new
    // command fails here until a range is added for it.
    DiseqcAction want = DiseqcAction::Invalid;
    for (const Meaning& k : kMeanings)
      if (row.id >= k.first && row.id <= k.last) want = k.action;
    EXPECT_EQ(m.action, want) << row.id;
  }
  // Select: VR and Lo clear, HL and Hi set; position and option A clear, B set.
  struct SelectMeaning {
    uint32_t id;
    // Masks of the switch bits the message must drive low and high. Each select message touches
    // one bit, so one of the two masks is zero.
    BYTE clear, set;
  };
  // Ids 1, 3, 30 and 31 are left out because they share their messages with 0, 2, 6 and 7.
  for (auto s : {SelectMeaning{0, kDiseqcPolarisation, 0}, {2, 0, kDiseqcPolarisation}, {4, kDiseqcBand, 0},
                 {5, 0, kDiseqcBand}, {6, kDiseqcPosition, 0}, {7, 0, kDiseqcPosition}, {8, kDiseqcOption, 0},
                 {9, 0, kDiseqcOption}}) {
    // Select messages carry no data byte, hence the fixed length of 3.
    const DiseqcMessage m = DecodeDiseqc(FindDiseqcCommand(s.id)->message, 3);
    EXPECT_EQ(m.clearBits, s.clear) << s.id;
    EXPECT_EQ(m.setBits, s.set) << s.id;
    EXPECT_TRUE(m.replyRequired) << s.id;  // E2
  }
  // Write N0 of 100-115: all four bits written, the data bits say option, position, H, high band.
  for (uint32_t k = 0; k < 16; ++k) {
    const DiseqcMessage m = DecodeDiseqc(FindDiseqcCommand(100 + k)->message, 4);
    EXPECT_FALSE(m.replyRequired);
    // The high nibble F of the data byte clears all four bits and the low nibble then says which
    // to set. Id 109 carries F9: clear 0F, set 9.
    EXPECT_EQ(m.clearBits, 0x0F);
    EXPECT_EQ(m.setBits, k);
  }
  // Write N1: uncommitted port 1 to 16 is the data's low nibble plus one.
  for (uint32_t k = 0; k < 16; ++k) {
    const DiseqcMessage m = DecodeDiseqc(FindDiseqcCommand(150 + k)->message, 4);
    EXPECT_EQ(m.address, 0x18);
    // Id 150 carries F0 and means port 0 + 1 = 1; id 165 carries FF and means port 15 + 1 = 16.
    EXPECT_EQ(m.setBits + 1u, k + 1);
  }
  // Positioner: drive with no data byte runs until Halt, FF is one step; Store/Goto nn.
  auto decode = [](uint32_t id) {
    const DiseqcCommandRow* row = FindDiseqcCommand(id);
    return DecodeDiseqc(row->message, row->length);
  };
  EXPECT_EQ(decode(201).driveSteps, 0);
  // Steps and seconds must both be zero, as either one would put an end to the drive.
  EXPECT_EQ(decode(201).driveSeconds, 0);
  EXPECT_EQ(decode(202).driveSteps, 1);
  EXPECT_EQ(decode(204).driveSteps, 1);
  EXPECT_EQ(decode(205).value, 1);
  EXPECT_EQ(decode(207).value, 0);
  for (uint32_t id = 200; id <= 210; ++id) EXPECT_EQ(decode(id).address, 0x31) << id;
  // Driver controls: the last byte is the value.
  for (uint32_t id = 300; id <= 305; ++id) EXPECT_EQ(decode(id).value, static_cast<int>(id & 1)) << id;
}

// A composite's own message and its list of single messages leave the switches the same way.
TEST(DiseqcCommands, CompositesAndTheirListsSelectTheSame) {
  for (const DiseqcCommandRow& row : DiseqcCommandTable()) {
    if (!row.Composite()) continue;
    // All bits clear, all set, and a mix. A bit that only one of the two ways writes would match
    // by chance from one start but not from the opposite one.
    for (BYTE start : {BYTE{0x00}, BYTE{0x0F}, BYTE{0x05}}) {
      VirtualDish whole, parts;
      // F0 | start writes all four bits, so both dishes begin in the same known state. Start 05
      // gives F5.
      const BYTE preset[4] = {0xE0, 0x10, 0x38, static_cast<BYTE>(0xF0 | start)};
      whole.Hear(preset, 4);
      parts.Hear(preset, 4);
      whole.Hear(row.message, row.length);
      // The singles are heard in list order, since a later one may overwrite a bit set by an
      // earlier one.
      for (uint32_t i = 0; i < row.singleCount; ++i) {
        const DiseqcCommandRow* single = FindDiseqcCommand(row.singles[i]);
        ASSERT_NE(single, nullptr);
        parts.Hear(single->message, single->length);
      }
      EXPECT_EQ(whole.Committed(), parts.Committed()) << row.id << " from " << int(start);
    }
  }
}

TEST(DiseqcController, SelectsSwitchPortsByConnectionType) {
  FakePath path;
  DiSEqCController controller(&path);
  // Ports count from 1 and the data byte from 0: port 3 of type 9 gives F0 + 2 = F2.
  EXPECT_EQ(controller.SelectSwitchPort(3, 9, nullptr), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 10 38 F2");
  EXPECT_EQ(controller.SelectSwitchPort(16, 10, nullptr), S_OK);
  EXPECT_EQ(path.LastBytes(), "E2 18 39 FF");
  EXPECT_EQ(controller.SelectSwitchPort(2, 6, nullptr), S_OK);
  EXPECT_EQ(path.LastBytes(), "E2 10 26");
  EXPECT_EQ(controller.SelectSwitchPort(4, 7, nullptr), S_OK);
  EXPECT_EQ(path.LastBytes(), "E2 10 38 CC");
  EXPECT_EQ(controller.SelectSwitchPort(8, 8, nullptr), S_OK);
  EXPECT_EQ(path.LastBytes(), "E2 10 38 77");
  // Taken before the refused calls, so that the check after them shows none reached the device.
  const size_t sent = path.sent.size();
  struct Bad {
    INT port, type;
  };
  // The ports are one past the end or zero: type 6 ends at 2, type 7 at 4, type 8 at 8, types 9
  // and 10 at 16. The other entries use port 1 with a type that has no switch.
  for (Bad b : {Bad{3, 6}, {0, 9}, {17, 9}, {5, 7}, {9, 8}, {1, 1}, {1, 0}, {1, 2}, {1, 5}, {1, 11}, {17, 10}})
    EXPECT_EQ(controller.SelectSwitchPort(b.port, b.type, nullptr), E_FAIL) << b.port << "," << b.type;
  EXPECT_EQ(path.sent.size(), sent);
  // The stored packet and the sent one carry consecutive request ids.
  DiSEqCPacket stored{};
  EXPECT_EQ(controller.SelectSwitchPort(3, 9, &stored), S_OK);
  EXPECT_EQ(Hex(stored.message, stored.length), "E0 10 38 F2");
  // Filling the stored packet takes one request id and building the packet to send takes the next,
  // so the two have equal messages but different ids.
  EXPECT_EQ(path.sent.back().second.sequence, stored.sequence + 1);
}

TEST(DiseqcController, PositionerOperations) {
  FakePath path;
  DiSEqCController controller(&path);
  // Position 59 is the highest accepted. It replaces the table's 01 as 3B, just as 12 becomes 0C
  // below.
  EXPECT_EQ(controller.StorePosition(59), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 6A 3B");
  EXPECT_EQ(controller.GotoPosition(12), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 6B 0C");
  const uint32_t lastId = path.sent.back().second.sequence;
  for (BYTE bad : {BYTE{0}, BYTE{60}}) {
    EXPECT_EQ(controller.StorePosition(bad), E_FAIL);
    EXPECT_EQ(controller.GotoPosition(bad), E_FAIL);
  }
  // The range check must come before a request id is drawn. Had one of the four refused calls used
  // an id, this would return more than lastId + 1.
  EXPECT_EQ(controller.NextRequestId(), static_cast<int>(lastId) + 1);  // no id was taken
  struct Drive {
    INT direction, continuous;
    const char* bytes;
  };
  // Direction 0 gives 68 and 1 gives 69. A continuous drive leaves out the data byte, and a single
  // step adds FF.
  for (Drive d : {Drive{0, 1, "E0 31 68"}, {0, 0, "E0 31 68 FF"}, {1, 1, "E0 31 69"}, {1, 0, "E0 31 69 FF"}}) {
    EXPECT_EQ(controller.MotorDrive(d.direction, d.continuous), S_OK);
    EXPECT_EQ(path.LastBytes(), d.bytes);
  }
  const size_t sent = path.sent.size();
  EXPECT_EQ(controller.MotorDrive(2, 0), E_FAIL);
  EXPECT_EQ(controller.MotorDrive(-1, 1), E_FAIL);
  EXPECT_EQ(controller.SetMotorLimit(2), E_FAIL);
  EXPECT_EQ(path.sent.size(), sent);
  EXPECT_EQ(controller.MotorHalt(), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 60");
  // The reference is position 0, which GotoPosition refuses, so it has to be reached through this
  // call.
  EXPECT_EQ(controller.GotoReference(), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 6B 00");
  EXPECT_EQ(controller.SetMotorLimit(0), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 66");
  EXPECT_EQ(controller.SetMotorLimit(1), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 67");
  EXPECT_EQ(controller.DisableMotorLimits(), S_OK);
  EXPECT_EQ(path.LastBytes(), "E0 31 63");
  // A device that refuses the packet fails the operation.
  path.accept = 0;
  EXPECT_EQ(controller.MotorHalt(), E_FAIL);
  EXPECT_EQ(controller.GotoPosition(3), E_FAIL);
  EXPECT_EQ(controller.SelectSwitchPort(1, 9, nullptr), E_FAIL);
}

TEST(DiseqcController, SendsOnlyToADeviceThatExists) {
  FakePath path;
  DiSEqCController controller(&path);
  controller.SetDeviceIndex(1);
  EXPECT_EQ(controller.SendCommand(40), S_OK);
  ASSERT_EQ(path.sent.size(), 1u);
  // The selected index must arrive at the path unchanged, not as the default device.
  EXPECT_EQ(path.sent[0].first, 1);
  EXPECT_EQ(path.LastBytes(), "E2 10 38 C0");
  controller.SetDeviceIndex(2);  // equal to the device count
  EXPECT_EQ(controller.SendCommand(40), E_FAIL);
  EXPECT_EQ(path.sent.size(), 1u);
  DiSEqCController orphan(nullptr);
  // Without a path each operation has to fail before it touches the path pointer.
  EXPECT_EQ(orphan.SendCommand(40), E_FAIL);
  EXPECT_EQ(orphan.SetToneBurst(nullptr), E_FAIL);
}

TEST(DiseqcController, SendCommandReportsWhatHappened) {
  FakePath path;
  DiSEqCController controller(&path);
  // Positions need their own operations; ids past the table and ids without a command fail.
  for (uint32_t id : {205u, 206u, 306u, 1000u, 10u, 99u, 299u}) EXPECT_EQ(controller.SendCommand(id), E_FAIL) << id;
  EXPECT_TRUE(path.sent.empty());
  // A refused send is a failure, not a success.
  path.accept = 0;
  EXPECT_EQ(controller.SendCommand(40), E_FAIL);
  path.accept = 1;
  EXPECT_EQ(controller.SendCommand(305), S_OK);
  EXPECT_EQ(path.LastBytes(), "20 00 00 01");
}

TEST(DiseqcController, StoredPacketsAreCheckedNotCut) {
  FakePath path;
  DiSEqCController controller(&path);
  DiSEqCPacket p{};
  p.sequence = 0;
  p.length = 4;
  EXPECT_EQ(controller.SendPacket(&p), E_FAIL);  // request id 0: nothing stored
  p.sequence = 5;
  // Lengths on both sides of the valid 1 to 8, plus a huge one. Clamping 9 to 8 would send a
  // message the caller never stored, so the packet is refused whole.
  for (uint32_t bad : {0u, 9u, 0x10000u}) {
    p.length = bad;
    EXPECT_EQ(controller.SendPacket(&p), E_FAIL) << bad;
  }
  EXPECT_TRUE(path.sent.empty());
  p.length = 8;
  EXPECT_EQ(controller.SendPacket(&p), S_OK);
  EXPECT_EQ(controller.SendPacket(nullptr), E_FAIL);
}

TEST(DiseqcController, ToneBurstRepeatsAndReceive) {
  FakePath path;
  DiSEqCController controller(&path);
  INT one = 1, bad = -1;
  EXPECT_EQ(controller.SetToneBurst(&one), S_OK);
  EXPECT_EQ(controller.SetRepeats(&one), S_OK);
  EXPECT_EQ(controller.SetRepeats(&bad), E_FAIL);
  DiSEqCPacket p;
  // The fake fills in only the sequence, so a length of 0 afterwards can come only from the
  // controller clearing the packet first.
  std::memset(&p, 0xFF, sizeof p);
  EXPECT_EQ(controller.ReceivePacket(&p), S_OK);
  EXPECT_EQ(p.sequence, 77u);
  EXPECT_EQ(p.length, 0u);  // zeroed before the device fills it
}

// A composite without a message of its own goes out as its list, 100 ms apart on the clock.
TEST(DiseqcController, ACompositeWithoutItsOwnMessageSendsItsList) {
  // Derives from the controller to reach m_commands, because no table row lacks its own message.
  struct ListController : DiSEqCController {
    using DiSEqCController::DiSEqCController;
    void AddList(uint32_t id, std::vector<uint32_t> singles) {
      static const uint32_t kZero = 0;
      // The null message with length zero is what makes SendCommand fall back to the list.
      m_commands[id] = std::make_unique<DisEqCCompositeCommand>(id, kZero, nullptr, std::move(singles));
    }
  };
  VirtualClock clock(1'000'000);
  FakePath path;
  ListController controller(&path);
  // Id 12 is free in the table. The singles are not in numeric order, so the packets checked below
  // prove that list order is kept.
  controller.AddList(12, {6, 0, 4});
  EXPECT_EQ(controller.IsMultiPacket(12), 1);
  EXPECT_EQ(controller.HasMultiplePackets(12), 1);
  // E_PENDING marks a send that is still running. The value is atomic because both threads use it.
  std::atomic<HRESULT> result{E_PENDING};
  // The send waits on the virtual clock between packets, so it needs its own thread while this one
  // moves the time forward.
  std::thread sender([&] { result = controller.SendCommand(12); });
  while (result == E_PENDING) {
    clock.Advance(10);
    std::this_thread::yield();
  }
  // The fake's vectors have no lock, so they are read only after the sender thread has ended.
  sender.join();
  EXPECT_EQ(result, S_OK);
  ASSERT_EQ(path.sent.size(), 3u);
  EXPECT_EQ(Hex(path.sent[0].second.message, 3), "E2 10 22");
  EXPECT_EQ(Hex(path.sent[1].second.message, 3), "E2 10 21");
  EXPECT_EQ(Hex(path.sent[2].second.message, 3), "E2 10 20");
  // At least 100 rather than exactly 100, because this thread may advance the clock further before
  // the sender wakes up.
  EXPECT_GE(path.sentAt[1] - path.sentAt[0], 100u);
  EXPECT_GE(path.sentAt[2] - path.sentAt[1], 100u);
  // Each packet took its own request id.
  EXPECT_EQ(path.sent[1].second.sequence, path.sent[0].second.sequence + 1);
}

}  // namespace
