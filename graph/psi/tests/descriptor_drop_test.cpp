// A malformed descriptor inside a sound loop costs only itself: the event, stream, service or
// channel around it and the rest of the section are kept, and the drop is counted.
#include <gtest/gtest.h>

#include <functional>

#include "graph/psi/tests/psi_fixtures.h"

using namespace psi_fixtures;

namespace {

// One EIT event: id, start 2015-12-31 12:45:00, 30 minutes, running, its descriptors.
Bytes Event(WORD id, const Bytes& descriptors) {
  // The length's top four bits sit in the low nibble of loop[0], so that nibble is kept while the
  // high nibble becomes 8: running status 4 and free CA mode 0. Overwriting the whole byte would
  // corrupt the length of a loop of 256 bytes or more.
  Bytes loop = Loop12(descriptors);
  loop[0] = static_cast<BYTE>((loop[0] & 0x0F) | 0x80);
  return Cat({Bytes{BYTE(id >> 8), BYTE(id)}, Hex("E0 F1 12 45 00 00 30 00"), loop});
}

// Language "eng", then the name and an empty text, both behind their own length byte.
Bytes ShortEvent(std::string_view name) { return Descriptor(0x4D, Cat({Hex("65 6E 67"), Text8(name), Text8("")})); }

// An event name whose length byte claims 0x40 bytes in a body of 9.
const Bytes kBadShortEvent = Descriptor(0x4D, Cat({Hex("65 6E 67 40"), Hex("41 42 43 44 45")}));

TEST(DroppedDescriptors, AScheduleSectionKeepsEveryEventAroundABadDescriptor) {
  // Two descriptors are bad: the short event of event 2, and the extended event of event 3, whose
  // item list claims 9 bytes where 4 remain. Both have correct outer lengths, so the parser can
  // still step to what follows them.
  const Bytes section = LongSection(
      0x50, 0x0001, 0, 0, 0,
      Cat({Hex("00 01 00 85 00 50"),                     // transport stream, network, segment, last table
           Event(1, ShortEvent("First")),
           Event(2, Cat({kBadShortEvent, Descriptor(0x54, Hex("21 00")), Descriptor(0x55, Hex("44 45 55 0C"))})),
           Event(3, Cat({ShortEvent("Third"), Descriptor(0x4E, Cat({Hex("00 65 6E 67 09"), Text8("Who")}))})),
           Event(4, ShortEvent("Fourth"))}));
  CPSIParse parse;
  EITInfo info;
  ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), info));
  ASSERT_EQ(info.Events.size(), 4u);
  EXPECT_EQ(info.Events[0].ShortEvents.at(0).EventName, u"First");
  const EITEvent& second = info.Events[1];
  EXPECT_EQ(second.EventId, 2);
  EXPECT_TRUE(second.ShortEvents.empty());
  EXPECT_TRUE(second.HasContent) << "the descriptor after the bad one is read";
  // The content byte 0x21 splits into nibbles 2 and 1.
  EXPECT_EQ(second.ContentNibbleLevel1, 2);
  EXPECT_TRUE(second.HasParentalRating);
  // Start and duration stand before the descriptor loop, so a dropped descriptor leaves them
  // intact.
  EXPECT_GT(second.EndTime, second.StartTime);
  EXPECT_EQ(info.Events[2].ShortEvents.at(0).EventName, u"Third");
  EXPECT_TRUE(info.Events[2].ExtendedEvents.empty()) << "its item list runs past it";
  EXPECT_EQ(info.Events[3].ShortEvents.at(0).EventName, u"Fourth");
  // One drop from event 2 and one from event 3. Neither may also count as a malformed section.
  EXPECT_EQ(parse.DroppedDescriptors(), 2u);
  EXPECT_EQ(parse.MalformedSections(), 0u);
}

// Here the outer length itself is wrong, so no later descriptor in that loop can be located. The
// event's own loop length still tells where event 2 begins.
TEST(DroppedDescriptors, ADescriptorRunningPastItsLoopEndsOnlyThatLoop) {
  // The last descriptor of event 1 claims 0x20 bytes where its loop has 3 left.
  Bytes first = Event(1, Cat({ShortEvent("Kept"), Hex("54 20 21 00")}));
  const Bytes section =
      LongSection(0x4E, 0x0001, 0, 0, 0, Cat({Hex("00 01 00 85 00 4E"), first, Event(2, ShortEvent("Next"))}));
  CPSIParse parse;
  EITInfo info;
  ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), info));
  ASSERT_EQ(info.Events.size(), 2u);
  EXPECT_EQ(info.Events[0].ShortEvents.at(0).EventName, u"Kept");
  // The bytes 21 00 are present, yet no content may be taken from a descriptor that overruns its
  // loop.
  EXPECT_FALSE(info.Events[0].HasContent);
  EXPECT_EQ(info.Events[1].ShortEvents.at(0).EventName, u"Next");
  EXPECT_EQ(parse.DroppedDescriptors(), 1u);
}

// One section with the checks on its parsed records. The check does the parsing itself, on the
// caller's parser, so that the caller can read the counters afterwards.
struct OtherTableCase {
  const char* name;
  Table table;
  Bytes section;
  std::function<void(const CPSIParse&, const Bytes&)> check;
  ULONG dropped;
};

TEST(DroppedDescriptors, OtherTablesKeepTheirEntriesToo) {
  const OtherTableCase cases[] = {
      {"PMT: CA descriptor cut short, language after it", Table::PMT,
       LongSection(0x02, 0x0001, 0, 0, 0,
                   Cat({Hex("E1 00 F0 00"),
                        Hex("06 E1 01"), Loop12(Cat({Descriptor(0x09, Hex("0B 00")), Descriptor(0x0A, Hex("65 6E 67 00"))})),
                        Hex("1B E1 00"), Loop12(Descriptor(0x56, Hex("64 65 75 09 00  64 65")))})),
       [](const CPSIParse& parse, const Bytes& s) {
         PMTInfo info;
         ASSERT_TRUE(parse.ParsePMT(s.data(), s.size(), info));
         ASSERT_EQ(info.Streams.size(), 2u);
         // The CA descriptor holds a system id but no PID, so nothing of it reaches the program's
         // list.
         EXPECT_TRUE(info.CADescriptors.empty());
         // Streams are sorted by PID: 0x101 is sent first but lands at index 1, behind 0x100.
         EXPECT_EQ(info.Streams[1].Languages.size(), 1u);
         EXPECT_TRUE(info.Streams[0].Teletext.empty()) << "an entry cut short drops the whole descriptor";
       },
       2},
      {"SDT: provider name past the service descriptor", Table::SDT,
       LongSection(0x42, 0x0001, 0, 0, 0,
                   Cat({Hex("00 85 FF"), Hex("00 01 FD 80"), Bytes{0x0A}, Descriptor(0x48, Hex("01 20 41 42 43 44 45 46")),
                        Hex("00 02 FD 80"), Bytes{0x0C}, Descriptor(0x48, Cat({Hex("01"), Text8("Prov"), Text8("Two")}))})),
       [](const CPSIParse& parse, const Bytes& s) {
         SDTInfo info;
         ASSERT_TRUE(parse.ParseSDT(s.data(), s.size(), info));
         ASSERT_EQ(info.Services.size(), 2u);
         // The type byte 0x01 is readable before the provider length 0x20 overruns the body, but a
         // dropped descriptor must leave no field half filled.
         EXPECT_EQ(info.Services[0].ServiceType, 0);
         EXPECT_TRUE(info.Services[0].ServiceName.empty());
         EXPECT_EQ(info.Services[1].ServiceName, u"Two");
       },
       1},
      {"NIT: logical channel entry cut short", Table::NIT,
       LongSection(0x40, 0x3001, 0, 0, 0,
                   Cat({Loop12(Descriptor(0x40, Hex("4E 65 74"))),
                        Loop12(Cat({Hex("00 01 00 85"),
                                    Loop12(Cat({Descriptor(0x83, Hex("00 01 FC")), Descriptor(0x83, Hex("00 02 FC 02"))}))}))})),
       [](const CPSIParse& parse, const Bytes& s) {
         NITInfo info;
         ASSERT_TRUE(parse.ParseNIT(s.data(), s.size(), info));
         ASSERT_EQ(info.TransportStreams.size(), 1u);
         ASSERT_EQ(info.TransportStreams[0].LogicalChannels.size(), 1u);
         // An entry takes 4 bytes. The first descriptor has 3 and is dropped; the second is whole
         // and gives service 2.
         EXPECT_EQ(info.TransportStreams[0].LogicalChannels[0].ServiceId, 2);
       },
       1},
  };
  for (const OtherTableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each case starts the counters at zero. The check must run before they are
    // read, and a failed ASSERT inside it leaves just the lambda, so the counts are still
    // compared.
    CPSIParse parse;
    c.check(parse, c.section);
    EXPECT_EQ(parse.DroppedDescriptors(), c.dropped);
    EXPECT_EQ(parse.MalformedSections(), 0u);
  }
}

}  // namespace
