// The demultiplexer on hand-made packets: sections and PES packets across packets, lost and
// repeated packets, damaged fields, and the PID map itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/win32/clock.h"

namespace {

// One transport packet: header, optional adaptation field of `stuffing` bytes, payload
// padded with 0xFF.
std::vector<BYTE> Packet(ULONG pid, bool unitStart, BYTE counter, const std::vector<BYTE>& payload,
                         bool error = false) {
  std::vector<BYTE> p(188, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<BYTE>((error ? 0x80 : 0) | (unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
  p[2] = static_cast<BYTE>(pid);
  size_t room = 184;
  size_t size = std::min(payload.size(), room);
  if (size < room) {
    // Adaptation field fills the gap so the payload ends the packet.
    size_t field = room - size;
    p[3] = static_cast<BYTE>(0x30 | (counter & 0x0F));
    p[4] = static_cast<BYTE>(field - 1);
    if (field > 1) p[5] = 0x00;
    std::copy(payload.begin(), payload.begin() + static_cast<long>(size), p.begin() + 4 + static_cast<long>(field));
  } else {
    p[3] = static_cast<BYTE>(0x10 | (counter & 0x0F));
    std::copy(payload.begin(), payload.begin() + static_cast<long>(size), p.begin() + 4);
  }
  return p;
}

std::vector<BYTE> Section(BYTE tableId, size_t bodySize, BYTE fill) {
  std::vector<BYTE> s{tableId, static_cast<BYTE>(0xB0 | ((bodySize >> 8) & 0x0F)), static_cast<BYTE>(bodySize)};
  s.resize(3 + bodySize, fill);
  return s;
}

// PES packet with a PTS; `declared` writes the length field (else 0, as video may).
std::vector<BYTE> Pes(LONGLONG pts, size_t payloadSize, BYTE fill, bool declared) {
  std::vector<BYTE> p{0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5};
  p.push_back(static_cast<BYTE>(0x21 | ((pts >> 29) & 0x0E)));
  p.push_back(static_cast<BYTE>(pts >> 22));
  p.push_back(static_cast<BYTE>(0x01 | ((pts >> 14) & 0xFE)));
  p.push_back(static_cast<BYTE>(pts >> 7));
  p.push_back(static_cast<BYTE>(0x01 | ((pts << 1) & 0xFE)));
  p.resize(p.size() + payloadSize, fill);
  if (declared) {
    size_t length = p.size() - 6;
    p[4] = static_cast<BYTE>(length >> 8);
    p[5] = static_cast<BYTE>(length);
  }
  return p;
}

// Cuts a unit into packets of one PID, the first with the unit-start flag.
void Packetize(std::vector<BYTE>& out, ULONG pid, BYTE& counter, const std::vector<BYTE>& unit, bool psi) {
  std::vector<BYTE> rest = unit;
  if (psi) rest.insert(rest.begin(), 0x00);  // pointer field
  bool first = true;
  while (!rest.empty()) {
    size_t take = std::min<size_t>(184, rest.size());
    auto packet = Packet(pid, first, counter++, std::vector<BYTE>(rest.begin(), rest.begin() + static_cast<long>(take)));
    out.insert(out.end(), packet.begin(), packet.end());
    rest.erase(rest.begin(), rest.begin() + static_cast<long>(take));
    first = false;
  }
}

struct Harness {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<MemorySource> source = MakeObject<MemorySource>();
  ComPtr<CMpeg2Demultiplexer> demux = MakeObject<CMpeg2Demultiplexer>();
  ComPtr<CapturingRenderer> capture = MakeObject<CapturingRenderer>();
  ComPtr<IPin> out;

  Harness(ULONG pid, MEDIA_SAMPLE_CONTENT content, const GUID& major = MEDIATYPE_Stream) {
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(demux.Get(), u"Demux");
    graph->AddFilter(capture.Get(), u"Capture");
    EXPECT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr));
    CMediaType mt(&major);
    std::u16string name = u"out";
    EXPECT_EQ(S_OK, demux->CreateOutputPin(&mt, name.data(), &out));
    ComPtr<IMPEG2PIDMap> map;
    out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
    EXPECT_EQ(S_OK, map->MapPID(1, &pid, content));
    EXPECT_EQ(S_OK, graph->ConnectDirect(out.Get(), capture->GetPin(0), nullptr));
  }
  const std::vector<CapturedSample>& Run(std::vector<BYTE> data, LONG chunk = 188 * 4) {
    source->SetData(std::move(data), chunk);
    EXPECT_EQ(S_OK, graph->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code));
    graph->Stop();
    return capture->samples;
  }
};

}  // namespace

TEST(DemuxSections, SectionsComeOutWholeWhereverThePacketsCutThem) {
  std::vector<BYTE> data;
  BYTE counter = 0;
  auto big = Section(0x42, 1000, 0xAB);  // spans six packets
  Packetize(data, 0x11, counter, big, true);
  // Two small sections in one packet after one pointer field.
  auto a = Section(0x4E, 20, 0x01), b = Section(0x4F, 30, 0x02);
  std::vector<BYTE> both = a;
  both.insert(both.end(), b.begin(), b.end());
  Packetize(data, 0x11, counter, both, true);
  for (LONG chunk : {188L, 1L, 1000L}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    Harness h(0x11, MEDIA_MPEG2_PSI);
    const auto& got = h.Run(data, chunk);
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(big, got[0].bytes);
    EXPECT_EQ(a, got[1].bytes);
    EXPECT_EQ(b, got[2].bytes);
  }
}

TEST(DemuxSections, EachSectionSampleNamesThePidItCameOn) {
  // The same table on two PIDs of one pin (as PMTs of two programs are): only the PID tells
  // them apart. Packets of a PID mapped whole carry none.
  std::vector<BYTE> data;
  BYTE counter11 = 0, counter12 = 0;
  auto on11 = Section(0x02, 40, 0x11), on12 = Section(0x02, 40, 0x12);
  Packetize(data, 0x11, counter11, on11, true);
  Packetize(data, 0x12, counter12, on12, true);
  Packetize(data, 0x11, counter11, on11, true);
  Harness h(0x11, MEDIA_MPEG2_PSI);
  ComPtr<IMPEG2PIDMap> map;
  ASSERT_EQ(S_OK, h.out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)));
  ULONG second = 0x12;
  ASSERT_EQ(S_OK, map->MapPID(1, &second, MEDIA_MPEG2_PSI));
  const auto& got = h.Run(data);
  ASSERT_EQ(3u, got.size());
  LONGLONG expected[] = {0x11, 0x12, 0x11};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(got[i].mediaTimed);
    EXPECT_EQ(expected[i], got[i].mediaStart);
    EXPECT_EQ(expected[i] + 1, got[i].mediaStop);
  }
  EXPECT_EQ(on12, got[1].bytes);  // the bytes stay the bare section

  Harness packets(0x11, MEDIA_TRANSPORT_PACKET);
  const auto& whole = packets.Run(data);
  ASSERT_FALSE(whole.empty());
  EXPECT_FALSE(whole[0].mediaTimed);
}

TEST(DemuxSections, ALostPacketDropsTheSectionItCarriedAndTheNextOneArrives) {
  std::vector<BYTE> data, whole;
  BYTE counter = 0;
  auto first = Section(0x42, 600, 0x11), second = Section(0x42, 100, 0x22);
  Packetize(whole, 0x11, counter, first, true);
  Packetize(whole, 0x11, counter, second, true);
  // Leave out the second packet of the first section.
  data.insert(data.end(), whole.begin(), whole.begin() + 188);
  data.insert(data.end(), whole.begin() + 376, whole.end());
  Harness h(0x11, MEDIA_MPEG2_PSI);
  const auto& got = h.Run(data);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(second, got[0].bytes);
  EXPECT_TRUE(got[0].discontinuity);
}

TEST(DemuxSections, OverlongSectionLengthsAndTransportErrorsAreSkipped) {
  std::vector<BYTE> data;
  BYTE counter = 0;
  std::vector<BYTE> bogus{0x00, 0x42, 0xBF, 0xFF};  // pointer 0, length 0xFFF + 3 > 4096
  bogus.resize(184, 0x00);
  auto packet = Packet(0x11, true, counter++, bogus);
  data.insert(data.end(), packet.begin(), packet.end());
  auto damaged = Packet(0x11, true, counter++, std::vector<BYTE>{0x00, 0x42, 0xB0, 0x05, 1, 2, 3, 4, 5}, true);
  data.insert(data.end(), damaged.begin(), damaged.end());
  auto good = Section(0x42, 5, 0x33);
  Packetize(data, 0x11, counter, good, true);
  Harness h(0x11, MEDIA_MPEG2_PSI);
  const auto& got = h.Run(data);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(good, got[0].bytes);
}

TEST(DemuxPes, PayloadComesOutPerPesWithItsTimeAndRepeatedPacketsCountOnce) {
  std::vector<BYTE> data;
  BYTE counter = 0;
  auto one = Pes(90000, 500, 0x01, false);   // 1 s, length unknown: ends at the next start
  auto two = Pes(180000, 300, 0x02, true);   // 2 s, declared: ends when complete
  Packetize(data, 0x100, counter, one, false);
  // Repeat the last packet of the first PES, as a multiplexer may.
  data.insert(data.end(), data.end() - 188, data.end());
  Packetize(data, 0x100, counter, two, false);
  Harness h(0x100, MEDIA_ELEMENTARY_STREAM);
  const auto& got = h.Run(data);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(std::vector<BYTE>(500, 0x01), got[0].bytes);
  EXPECT_EQ(std::vector<BYTE>(300, 0x02), got[1].bytes);
  ASSERT_TRUE(got[0].timed);
  EXPECT_EQ(10'000'000, got[0].start);
  EXPECT_EQ(20'000'000, got[1].start);
  EXPECT_TRUE(got[0].syncPoint);
}

// The services of a multiplex may each run their own clock, hours apart: after a service change
// the pictures' and sound's times go on from the last ones (a frame on) instead of jumping, so
// nothing downstream waits out the hours or refuses times that went back. A wrap of the 33-bit
// stamps is no jump; other streams keep their own stamps.
TEST(DemuxPes, PicturesAndSoundKeepOneTimeLineAcrossAClockJump) {
  constexpr LONGLONG kSecond = 90000, kHour = 3600 * kSecond, kWrap = LONGLONG{1} << 33;
  constexpr REFERENCE_TIME kRef = 10'000'000, kFrame = 400'000;
  struct Row {
    const char* name;
    GUID major;
    std::vector<LONGLONG> pts;
    std::vector<REFERENCE_TIME> starts;
  };
  const Row rows[] = {
      {"picture clock five hours ahead", MEDIATYPE_Video, {1 * kSecond, 2 * kSecond, 5 * kHour, 5 * kHour + kSecond},
       {1 * kRef, 2 * kRef, 2 * kRef + kFrame, 3 * kRef + kFrame}},
      {"sound clock five hours behind", MEDIATYPE_Audio, {5 * kHour, 5 * kHour + kSecond, 600 * kSecond, 601 * kSecond},
       {18000 * kRef, 18001 * kRef, 18001 * kRef + kFrame, 18002 * kRef + kFrame}},
      {"a wrap stays as it is", MEDIATYPE_Video, {kWrap - kSecond, kSecond}, {(kWrap - kSecond) * 1000 / 9, kRef}},
      {"other streams keep their stamps", MEDIATYPE_Stream, {1 * kSecond, 5 * kHour}, {kRef, 18000 * kRef}},
  };
  // Time stands still: the new line starts a frame on (the time passed since the last sample
  // would be added to that).
  VirtualClock clock;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> data;
    BYTE counter = 0;
    for (size_t i = 0; i < row.pts.size(); ++i)
      Packetize(data, 0x100, counter, Pes(row.pts[i], 100, static_cast<BYTE>(i + 1), true), false);
    Harness h(0x100, MEDIA_ELEMENTARY_STREAM, row.major);
    const auto& got = h.Run(data);
    ASSERT_EQ(row.starts.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(got[i].timed) << i;
      EXPECT_EQ(row.starts[i], got[i].start) << i;
    }
  }
}

TEST(DemuxPes, ALostPacketDropsThatPesOnlyAndMarksTheNextOne) {
  std::vector<BYTE> whole, data;
  BYTE counter = 0;
  Packetize(whole, 0x100, counter, Pes(0, 400, 0x01, false), false);  // three packets
  Packetize(whole, 0x100, counter, Pes(3600, 100, 0x02, false), false);
  Packetize(whole, 0x100, counter, Pes(7200, 100, 0x03, false), false);
  data.insert(data.end(), whole.begin(), whole.begin() + 188);
  data.insert(data.end(), whole.begin() + 376, whole.end());
  Harness h(0x100, MEDIA_ELEMENTARY_STREAM);
  const auto& got = h.Run(data);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(std::vector<BYTE>(100, 0x02), got[0].bytes);
  EXPECT_TRUE(got[0].discontinuity);
  EXPECT_EQ(std::vector<BYTE>(100, 0x03), got[1].bytes);
  EXPECT_FALSE(got[1].discontinuity);
}

TEST(DemuxPes, TransportPayloadIsThePacketAfterItsAdaptationField) {
  std::vector<BYTE> data;
  auto packet = Packet(0x200, true, 0, std::vector<BYTE>{1, 2, 3, 4});
  data.insert(data.end(), packet.begin(), packet.end());
  Harness h(0x200, MEDIA_TRANSPORT_PAYLOAD);
  const auto& got = h.Run(data);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), got[0].bytes);
}

TEST(DemuxPidMap, MapsEnumerateAndUnmapPerPinAndBadPidsAreRefusedWhole) {
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  CMediaType mt(&MEDIATYPE_Stream);
  std::u16string name = u"one";
  ComPtr<IPin> pin;
  ASSERT_EQ(S_OK, demux->CreateOutputPin(&mt, name.data(), &pin));
  ComPtr<IPin> twin;
  EXPECT_EQ(E_INVALIDARG, demux->CreateOutputPin(&mt, name.data(), &twin)) << "names are unique";
  ComPtr<IMPEG2PIDMap> map;
  pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
  ULONG pids[] = {0x100, 0x101, 0x1FFF};
  ASSERT_EQ(S_OK, map->MapPID(3, pids, MEDIA_ELEMENTARY_STREAM));
  ULONG bad[] = {0x102, 0x2000};
  EXPECT_EQ(E_INVALIDARG, map->MapPID(2, bad, MEDIA_ELEMENTARY_STREAM));
  ULONG unmap = 0x101;
  ASSERT_EQ(S_OK, map->UnmapPID(1, &unmap));
  ComPtr<IEnumPIDMap> e;
  ASSERT_EQ(S_OK, map->EnumPIDMap(&e));
  PID_MAP got[4];
  ULONG count = 0;
  EXPECT_EQ(S_FALSE, e->Next(4, got, &count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(0x100u, got[0].ulPID);
  EXPECT_EQ(0x1FFFu, got[1].ulPID);
  EXPECT_EQ(MEDIA_ELEMENTARY_STREAM, got[0].MediaSampleContent);
  EXPECT_EQ(2, demux->GetPinCount());
  ASSERT_EQ(S_OK, demux->DeleteOutputPin(name.data()));
  EXPECT_EQ(1, demux->GetPinCount());
  EXPECT_EQ(VFW_E_NOT_FOUND, demux->DeleteOutputPin(name.data()));
}

// A filter downstream may change the demultiplexer's PID map or pins from inside its
// Receive, as a PSI parser does when a PAT names the PMTs to follow.
enum class Reentry { UnmapDeliveredPid, RemapDeliveredPid, MapPidOnAnotherPin, CreatePin };

class DemuxReentryTest : public ::testing::TestWithParam<Reentry> {};

TEST_P(DemuxReentryTest, ReceiverChangingTheMapDuringDeliveryIsSafe) {
  const Reentry what = GetParam();
  const bool packets = what == Reentry::CreatePin;
  ULONG pid = 0x11;
  Harness h(pid, packets ? MEDIA_TRANSPORT_PACKET : MEDIA_MPEG2_PSI);
  // Spare pins fill the route and pin lists, so growing them moves what is being walked.
  CMediaType mt(&MEDIATYPE_Stream);
  std::vector<ComPtr<IPin>> spares;
  for (const char16_t* name : {u"spare1", u"spare2", u"spare3"}) {
    std::u16string n = name;
    ComPtr<IPin> pin;
    ASSERT_EQ(S_OK, h.demux->CreateOutputPin(&mt, n.data(), &pin));
    ComPtr<IMPEG2PIDMap> map;
    pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
    if (!packets) {
      ASSERT_EQ(S_OK, map->MapPID(1, &pid, MEDIA_MPEG2_PSI));
    }
    spares.push_back(pin);
  }
  ComPtr<IMPEG2PIDMap> outMap;
  h.out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&outMap));
  int calls = 0;
  h.capture->onSample = [&] {
    if (calls++ > 0) return;
    switch (what) {
      case Reentry::UnmapDeliveredPid:
        EXPECT_EQ(S_OK, outMap->UnmapPID(1, &pid));
        break;
      case Reentry::RemapDeliveredPid:
        EXPECT_EQ(S_OK, outMap->MapPID(1, &pid, MEDIA_MPEG2_PSI));
        break;
      case Reentry::MapPidOnAnotherPin:
        for (int i = 0; i < 8; ++i) {
          std::u16string n = u"late" + std::u16string(1, static_cast<char16_t>(u'0' + i));
          ComPtr<IPin> pin;
          ASSERT_EQ(S_OK, h.demux->CreateOutputPin(&mt, n.data(), &pin));
          ComPtr<IMPEG2PIDMap> map;
          pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
          EXPECT_EQ(S_OK, map->MapPID(1, &pid, MEDIA_MPEG2_PSI));
        }
        break;
      case Reentry::CreatePin:
        for (int i = 0; i < 8; ++i) {
          std::u16string n = u"late" + std::u16string(1, static_cast<char16_t>(u'0' + i));
          ComPtr<IPin> pin;
          EXPECT_EQ(S_OK, h.demux->CreateOutputPin(&mt, n.data(), &pin));
        }
        break;
    }
  };
  // Three sections in one packet, then one more packet.
  std::vector<BYTE> data, three;
  BYTE counter = 0;
  for (BYTE t : {0x40, 0x41, 0x42}) {
    auto s = Section(t, 20, t);
    three.insert(three.end(), s.begin(), s.end());
  }
  Packetize(data, pid, counter, three, true);
  auto last = Section(0x43, 20, 0x43);
  Packetize(data, pid, counter, last, true);
  const auto& got = h.Run(data, 188 * 2);
  switch (what) {
    case Reentry::UnmapDeliveredPid:
      EXPECT_EQ(1u, got.size()) << "nothing more once the PID is gone";
      break;
    case Reentry::RemapDeliveredPid:
      // The rest of the packet belongs to the old mapping; the next section starts anew.
      ASSERT_EQ(2u, got.size());
      EXPECT_EQ(last, got[1].bytes);
      EXPECT_TRUE(got[1].discontinuity);
      break;
    case Reentry::MapPidOnAnotherPin:
      EXPECT_EQ(4u, got.size());
      break;
    case Reentry::CreatePin:
      ASSERT_EQ(2u, got.size()) << "the last packet waits for the end of the stream";
      EXPECT_EQ(std::vector<BYTE>(data.begin(), data.begin() + 188), got[0].bytes);
      EXPECT_EQ(std::vector<BYTE>(data.begin() + 188, data.end()), got[1].bytes);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Demux, DemuxReentryTest,
                         ::testing::Values(Reentry::UnmapDeliveredPid, Reentry::RemapDeliveredPid,
                                           Reentry::MapPidOnAnotherPin, Reentry::CreatePin));
