// MPEG-2 and DVB tables: sections made by libdvbpsi's generators are parsed and compared
// field by field with the tables libdvbpsi made them from; sections we build are decoded
// by libdvbpsi and compared with our records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "graph/psi/dvb_text.h"
#include "graph/psi/psi_parse.h"
#include "graph/psi/tests/dvbpsi_oracle.h"

namespace {

// Owns a libdvbpsi handle for one scope, so an ASSERT that returns early still deletes it. Do not
// copy it: both copies would delete the same handle.
struct Handle {
  dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  ~Handle() { dvbpsi_delete(h); }
};

// Reads at most three characters and stops at a zero, so the code needs no terminator within those
// three and a shorter one still compares correctly.
std::string LangOf(const Language& l) { return std::string(l.data(), strnlen(l.data(), 3)); }

// Copies the payload without tag and length, the form in which our records keep an undecoded
// descriptor's body.
Bytes Body(const dvbpsi_descriptor_t* d) { return Bytes(d->p_data, d->p_data + d->i_length); }

}  // namespace

TEST(DvbParse, PatListsProgramsByNumberWhateverTheOrderSent) {
  Handle handle;
  dvbpsi_pat_t pat;
  dvbpsi_pat_init(&pat, 0x0ABC, 7, true);
  // Sent out of order on purpose; program 0 carries the network PID 0x10 instead of a program map
  // PID.
  const uint16_t numbers[] = {3, 1, 2, 0};
  for (uint16_t n : numbers) dvbpsi_pat_program_add(&pat, n, static_cast<uint16_t>(n == 0 ? 0x10 : 0x100 + n));
  // 253 is the most programs a PAT section can hold: a section length of 1021 less 5 header and 4
  // CRC bytes, at 4 bytes a program. Four programs therefore fit in one section.
  auto sections = TakeSections(dvbpsi_pat_sections_generate(handle.h, &pat, 253));
  dvbpsi_pat_empty(&pat);
  ASSERT_EQ(sections.size(), 1u);

  CPSIParse parse;
  PATInfo info;
  ASSERT_TRUE(parse.ParsePAT(sections[0].data(), sections[0].size(), info));
  EXPECT_EQ(info.TableId, 0x00);
  EXPECT_EQ(info.TransportStreamId, 0x0ABC);
  EXPECT_EQ(info.VersionNumber, 7);
  EXPECT_EQ(info.CurrentNextIndicator, 1);
  ASSERT_EQ(info.Programs.size(), 4u);
  // After sorting, the index equals the program number: program 3, sent first, must stand at index
  // 3 with PID 0x103.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(info.Programs[i].ProgramNumber, i);
    EXPECT_EQ(info.Programs[i].PID, i == 0 ? 0x10 : 0x100 + i);
  }
}

// Descriptors the parser knows must end up in typed fields, and the others must be kept raw with
// tag and body. The section mixes both kinds at program level and in the streams.
TEST(DvbParse, PmtMatchesLibdvbpsiFieldByFieldWithStreamsByPid) {
  Handle handle;
  dvbpsi_pmt_t pmt;
  dvbpsi_pmt_init(&pmt, 0x0102, 3, true, 0x0100);
  // The top three bits of the PID field are reserved, so F1 23 masked with 0x1FFF gives 0x1123.
  Bytes ca = Hex("0B 00 F1 23");                 // CA_system_ID 0x0B00, CA_PID 0x1123
  // The low six bits of C1 give one region. Region 1 has two dimensions: 00 F3 is dimension 0 with
  // value 3, and 01 F5 is dimension 1 with value 5, the value being the low nibble.
  Bytes advisory = Cat({Hex("C1 01 02 00 F3 01 F5"), Hex("00")});  // one region, two dimensions, no text
  Bytes other = Hex("AA BB");
  dvbpsi_pmt_descriptor_add(&pmt, 0x09, static_cast<uint8_t>(ca.size()), ca.data());
  dvbpsi_pmt_descriptor_add(&pmt, 0x87, static_cast<uint8_t>(advisory.size()), advisory.data());
  dvbpsi_pmt_descriptor_add(&pmt, 0x05, static_cast<uint8_t>(other.size()), other.data());

  // The streams are added with PIDs 0x200, 0x100 and 0x150, so sorting by PID must give audio,
  // data, video: a different order from the one sent.
  dvbpsi_pmt_es_t* video = dvbpsi_pmt_es_add(&pmt, 0x02, 0x200);
  Bytes stuff = Hex("01 02 03");
  dvbpsi_pmt_es_descriptor_add(video, 0x52, static_cast<uint8_t>(stuff.size()), stuff.data());
  dvbpsi_pmt_es_t* audio = dvbpsi_pmt_es_add(&pmt, 0x06, 0x100);
  Bytes lang = Hex("64 65 75 00 65 6E 67 03");  // "deu" 0, "eng" 3
  Bytes ac3 = Hex("00");
  dvbpsi_pmt_es_descriptor_add(audio, 0x0A, static_cast<uint8_t>(lang.size()), lang.data());
  dvbpsi_pmt_es_descriptor_add(audio, 0x6A, static_cast<uint8_t>(ac3.size()), ac3.data());
  dvbpsi_pmt_es_t* data = dvbpsi_pmt_es_add(&pmt, 0x06, 0x150);
  // Entries take 5 bytes: language, a byte with the type in the upper five bits and the magazine
  // in the lower three, and the page. For "fra", 0x10 is type 2 and magazine 0, which stands for
  // magazine 8.
  Bytes teletext = Hex("64 65 75 09 00 66 72 61 10 88");  // deu initial page 100, fra subtitle page 888
  // One 8-byte entry: "eng", type 0x10, composition page 1, ancillary page 2.
  Bytes subtitling = Hex("65 6E 67 10 00 01 00 02");
  Bytes broadcastId = Hex("01 06");
  Bytes ecm = Hex("05 00 E0 55");                // CA in the stream loop joins the program's list
  dvbpsi_pmt_es_descriptor_add(data, 0x56, static_cast<uint8_t>(teletext.size()), teletext.data());
  dvbpsi_pmt_es_descriptor_add(data, 0x59, static_cast<uint8_t>(subtitling.size()), subtitling.data());
  dvbpsi_pmt_es_descriptor_add(data, 0x66, static_cast<uint8_t>(broadcastId.size()), broadcastId.data());
  dvbpsi_pmt_es_descriptor_add(data, 0x09, static_cast<uint8_t>(ecm.size()), ecm.data());
  // The table is not emptied here, because the expected values below are read from pmt and from
  // its stream list.
  auto sections = TakeSections(dvbpsi_pmt_sections_generate(handle.h, &pmt));
  ASSERT_EQ(sections.size(), 1u);

  CPSIParse parse;
  PMTInfo info;
  ASSERT_TRUE(parse.ParsePMT(sections[0].data(), sections[0].size(), info));
  EXPECT_EQ(info.ProgramNumber, pmt.i_program_number);
  EXPECT_EQ(info.VersionNumber, pmt.i_version);
  EXPECT_EQ(info.PCRPID, pmt.i_pcr_pid);
  // Program-level CA descriptors come first and the one from the data stream follows, with E0 55
  // masked to PID 0x0055.
  ASSERT_EQ(info.CADescriptors.size(), 2u);
  EXPECT_EQ(info.CADescriptors[0].CASystemID, 0x0B00);
  EXPECT_EQ(info.CADescriptors[0].CAPID, 0x1123);
  EXPECT_EQ(info.CADescriptors[1].CASystemID, 0x0500);
  EXPECT_EQ(info.CADescriptors[1].CAPID, 0x0055);
  ASSERT_EQ(info.ContentAdvisories.size(), 1u);
  ASSERT_EQ(info.ContentAdvisories[0].Regions.size(), 1u);
  const RatingRegionInfo& region = info.ContentAdvisories[0].Regions[0];
  EXPECT_EQ(region.RatingRegion, 1);
  ASSERT_EQ(region.Values.size(), 2u);
  EXPECT_EQ(region.Values[1].RatingDimension, 1);
  EXPECT_EQ(region.Values[1].RatingValue, 5);
  // Tag 0x05 alone is left raw; the CA and advisory descriptors decoded above must not appear here
  // a second time.
  ASSERT_EQ(info.Descriptors.size(), 1u);
  EXPECT_EQ(info.Descriptors[0].Tag, 0x05);
  EXPECT_EQ(info.Descriptors[0].Body, other);

  // Streams come by PID; libdvbpsi's list is in section order.
  std::vector<dvbpsi_pmt_es_t*> expected;
  for (dvbpsi_pmt_es_t* es = pmt.p_first_es; es; es = es->p_next) expected.push_back(es);
  // Sorts the pointers only; libdvbpsi's linked list stays in section order and keeps owning the
  // streams.
  std::sort(expected.begin(), expected.end(), [](auto* a, auto* b) { return a->i_pid < b->i_pid; });
  ASSERT_EQ(info.Streams.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(info.Streams[i].ElementaryPID, expected[i]->i_pid);
    EXPECT_EQ(info.Streams[i].StreamType, expected[i]->i_type);
  }
  const PMTStream& a = info.Streams[0];
  // The flag comes from the mere presence of descriptor 0x6A on a stream of the private type 0x06.
  EXPECT_TRUE(a.AC3);
  ASSERT_EQ(a.Languages.size(), 2u);
  EXPECT_EQ(LangOf(a.Languages[1].Lang), "eng");
  EXPECT_EQ(a.Languages[1].AudioType, 3);
  const PMTStream& d = info.Streams[1];
  ASSERT_EQ(d.Teletext.size(), 2u);
  EXPECT_EQ(LangOf(d.Teletext[1].Lang), "fra");
  EXPECT_EQ(d.Teletext[1].TeletextType, 2);
  // The field holds the raw three bits, so magazine 8 is stored as 0.
  EXPECT_EQ(d.Teletext[1].MagazineNumber, 0);
  EXPECT_EQ(d.Teletext[1].PageNumber, 0x88);
  ASSERT_EQ(d.Subtitling.size(), 1u);
  EXPECT_EQ(d.Subtitling[0].SubtitlingType, 0x10);
  EXPECT_EQ(d.Subtitling[0].CompositionPageId, 1);
  EXPECT_EQ(d.Subtitling[0].AncillaryPageId, 2);
  EXPECT_EQ(d.DataBroadcastIds, std::vector<WORD>{0x0106});
  const PMTStream& v = info.Streams[2];
  // Descriptor 0x52 has no typed field in this test's expectations, so it must survive as a raw
  // body.
  ASSERT_EQ(v.Descriptors.size(), 1u);
  EXPECT_EQ(v.Descriptors[0].Body, Body(video->p_first_descriptor));
  // Has to come last: video and the pointers in expected refer to memory that this call frees.
  dvbpsi_pmt_empty(&pmt);
}

TEST(DvbParse, SdtMatchesLibdvbpsiAndDecodesNamesInTheirTables) {
  Handle handle;
  dvbpsi_sdt_t sdt;
  dvbpsi_sdt_init(&sdt, 0x42, 0x0403, 2, true, 0x0085);
  // The first byte of a text may select its character table: 05 is 8859-9, 15 is UTF-8 and 01 is
  // 8859-5. Provider and name carry their own selectors, and the third service uses a different
  // one for each.
  struct ServiceCase {
    uint16_t id;
    Bytes provider, name;
  } cases[] = {
      {0x2855, Hex("41 52 44"), Hex("44 61 73 20 45 72 73 74 65")},              // ARD / Das Erste
      {0x2856, Hex("05 54 52 54"), Hex("05 54 52 54 20 C7 6F 63 75 6B")},        // 8859-9 ("TRT Çocuk")
      {0x2857, Hex("15 C3 A9 74 C3 A9"), Hex("01 BF E0 D2")},                    // UTF-8, 8859-5
  };
  for (const ServiceCase& c : cases) {
    dvbpsi_sdt_service_t* s = dvbpsi_sdt_service_add(&sdt, c.id, true, false, 4, false);
    // Service type 0x01, then provider and name behind their length bytes. The lengths count the
    // selector byte too.
    Bytes body = Cat({Hex("01"), Bytes{static_cast<BYTE>(c.provider.size())}, c.provider,
                      Bytes{static_cast<BYTE>(c.name.size())}, c.name});
    dvbpsi_sdt_service_descriptor_add(s, 0x48, static_cast<uint8_t>(body.size()), body.data());
  }
  // The schedule, present/following and free CA flags are the reverse of those above, so two flags
  // swapped in the parser would show up.
  dvbpsi_sdt_service_add(&sdt, 0x2858, false, true, 1, true);  // no service descriptor
  auto sections = TakeSections(dvbpsi_sdt_sections_generate(handle.h, &sdt));
  ASSERT_EQ(sections.size(), 1u);

  CPSIParse parse;
  SDTInfo info;
  ASSERT_TRUE(parse.ParseSDT(sections[0].data(), sections[0].size(), info));
  EXPECT_EQ(info.TransportStreamId, 0x0403);
  EXPECT_EQ(info.OriginalNetworkId, 0x0085);
  EXPECT_EQ(info.VersionNumber, 2);
  ASSERT_EQ(info.Services.size(), 4u);
  size_t i = 0;
  // Walks libdvbpsi's list and our vector in step, which relies on services keeping section order.
  // The size check above keeps the index within range.
  for (dvbpsi_sdt_service_t* s = sdt.p_first_service; s; s = s->p_next, ++i) {
    const SDTService& ours = info.Services[i];
    EXPECT_EQ(ours.ServiceId, s->i_service_id);
    EXPECT_EQ(ours.EITScheduleFlag, s->b_eit_schedule);
    EXPECT_EQ(ours.EITPresentFollowingFlag, s->b_eit_present);
    EXPECT_EQ(ours.RunningStatus, s->i_running_status);
    EXPECT_EQ(ours.FreeCAMode, s->b_free_ca);
    // The service without a descriptor must have its defaults. The continue also keeps a null
    // descriptor away from the decoder, and i still advances in the loop header.
    if (!s->p_first_descriptor) {
      EXPECT_EQ(ours.ServiceType, 0);
      EXPECT_TRUE(ours.ProviderName.empty());
      EXPECT_TRUE(ours.ServiceName.empty());
      continue;
    }
    // libdvbpsi returns the name bytes undecoded, and they go through our own DecodeDVBText. These
    // comparisons therefore test how the descriptor is cut into fields; the literals after the
    // loop test the decoded characters.
    dvbpsi_service_dr_t* dr = dvbpsi_DecodeServiceDr(s->p_first_descriptor);
    ASSERT_NE(dr, nullptr);
    EXPECT_EQ(ours.ServiceType, dr->i_service_type);
    EXPECT_EQ(ours.ProviderName, DecodeDVBText(dr->i_service_provider_name, dr->i_service_provider_name_length));
    EXPECT_EQ(ours.ServiceName, DecodeDVBText(dr->i_service_name, dr->i_service_name_length));
  }
  EXPECT_EQ(info.Services[1].ServiceName, u"TRT \u00C7ocuk");
  EXPECT_EQ(info.Services[2].ProviderName, u"\u00e9t\u00e9");
  dvbpsi_sdt_empty(&sdt);
}

// Runs the same network twice, once with the name descriptor first and once with another
// descriptor ahead of it. All but the network name must come out the same.
TEST(DvbParse, NitGivesNameOnlyWhenItIsTheFirstNetworkDescriptor) {
  for (bool nameFirst : {true, false}) {
    Handle handle;
    dvbpsi_nit_t nit;
    dvbpsi_nit_init(&nit, 0x40, 0x3001, 0x3001, 5, true);
    Bytes name = Hex("44 69 67 69 74 61 6C");  // "Digital"
    Bytes other = Hex("01 02");
    // With tag 0x4A in front, the name descriptor is still sent but is no longer the first one, so
    // NetworkName must stay empty.
    if (!nameFirst) dvbpsi_nit_descriptor_add(&nit, 0x4A, static_cast<uint8_t>(other.size()), other.data());
    dvbpsi_nit_descriptor_add(&nit, 0x40, static_cast<uint8_t>(name.size()), name.data());
    dvbpsi_nit_ts_t* ts = dvbpsi_nit_ts_add(&nit, 0x0401, 0x0085);
    // Entries are 4 bytes: the service id, then a word with the visible flag in the top bit and
    // the channel number in the low ten bits. FC 01 gives visible and 1; 7C 0A gives hidden and
    // 10.
    Bytes lcn = Hex("28 55 FC 01 28 56 7C 0A");  // visible 1, hidden 10
    dvbpsi_nit_ts_descriptor_add(ts, 0x83, static_cast<uint8_t>(lcn.size()), lcn.data());
    // A transport stream without descriptors must still get its own record.
    dvbpsi_nit_ts_add(&nit, 0x0402, 0x0085);
    auto sections = TakeSections(dvbpsi_nit_sections_generate(handle.h, &nit, 0x40));
    ASSERT_EQ(sections.size(), 1u);

    CPSIParse parse;
    NITInfo info;
    ASSERT_TRUE(parse.ParseNIT(sections[0].data(), sections[0].size(), info));
    EXPECT_EQ(info.NetworkId, nit.i_network_id);
    EXPECT_EQ(info.VersionNumber, 5);
    EXPECT_EQ(info.NetworkName, nameFirst ? u"Digital" : u"");
    ASSERT_EQ(info.TransportStreams.size(), 2u);
    size_t i = 0;
    for (dvbpsi_nit_ts_t* t = nit.p_first_ts; t; t = t->p_next, ++i) {
      EXPECT_EQ(info.TransportStreams[i].TransportStreamId, t->i_ts_id);
      EXPECT_EQ(info.TransportStreams[i].OriginalNetworkId, t->i_orig_network_id);
    }
    const auto& lc = info.TransportStreams[0].LogicalChannels;
    ASSERT_EQ(lc.size(), 2u);
    EXPECT_EQ(lc[0].ServiceId, 0x2855);
    EXPECT_EQ(lc[0].VisibleServiceFlag, 1);
    EXPECT_EQ(lc[0].LogicalChannelNumber, 1);
    EXPECT_EQ(lc[1].VisibleServiceFlag, 0);
    EXPECT_EQ(lc[1].LogicalChannelNumber, 10);
    dvbpsi_nit_empty(&nit);
  }
}

// One event carries six kinds of descriptor and a second has none. Header fields are compared with
// libdvbpsi's table, and descriptor fields with its decoders or with literals.
TEST(DvbParse, EitMatchesLibdvbpsiWithTimesInUtc) {
  Handle handle;
  dvbpsi_eit_t eit;
  dvbpsi_eit_init(&eit, 0x4E, 0x2855, 9, true, 0x0401, 0x0085, 1, 0x50);
  // Frees the event list on any way out, a failed ASSERT included. It is declared after the handle
  // and so destroyed before it.
  struct Emptied {
    dvbpsi_eit_t* eit;
    ~Emptied() { dvbpsi_eit_empty(eit); }
  } emptied{&eit};
  Bytes shortEvent = Cat({Hex("64 65 75"), Text8("Tagesschau"), Text8("Nachrichten")});
  // 0x10 is descriptor number 1 with last number 0. The item list length 13 covers one pair: 1 + 5
  // bytes for "Regie" and 1 + 6 for "Anna K". The text "Mehr" follows outside the list.
  Bytes extended = Cat({Hex("10 64 65 75"), Bytes{13}, Text8("Regie"), Text8("Anna K"), Text8("Mehr")});
  Bytes component = Hex("F1 03 01 64 65 75");
  // Two content entries; the record has room for one, and the checks below expect the first,
  // nibbles 2 and 1.
  Bytes content = Hex("21 00 32 00");
  // Two countries, DEU with 0x0C and FRA with 0x10; again the first is expected in the record.
  Bytes rating = Hex("44 45 55 0C 46 52 41 10");
  // The label is the low 20 bits, so the leading F is reserved and the value is 0x12345.
  Bytes pdc = Hex("F1 23 45");
  // The generator writes the loop length it is given.
  size_t loop = 6 * 2 + shortEvent.size() + extended.size() + component.size() + content.size() + rating.size() + pdc.size();
  // 1993-10-13 12:45:00, 1 h 45 min 30 s
  dvbpsi_eit_event_t* e = dvbpsi_eit_event_add(&eit, 0x1001, 0xC079124500ull, 0x014530, 4, false, static_cast<uint16_t>(loop));
  dvbpsi_eit_event_descriptor_add(e, 0x4D, static_cast<uint8_t>(shortEvent.size()), shortEvent.data());
  dvbpsi_eit_event_descriptor_add(e, 0x4E, static_cast<uint8_t>(extended.size()), extended.data());
  dvbpsi_eit_event_descriptor_add(e, 0x50, static_cast<uint8_t>(component.size()), component.data());
  dvbpsi_eit_event_descriptor_add(e, 0x54, static_cast<uint8_t>(content.size()), content.data());
  dvbpsi_eit_event_descriptor_add(e, 0x55, static_cast<uint8_t>(rating.size()), rating.data());
  dvbpsi_eit_event_descriptor_add(e, 0x69, static_cast<uint8_t>(pdc.size()), pdc.data());
  // Starts at 14:30:30, exactly where the first event ends, and has an empty descriptor loop.
  dvbpsi_eit_event_add(&eit, 0x1002, 0xC079143030ull, 0x000500, 1, true, 0);
  auto sections = TakeSections(dvbpsi_eit_sections_generate(handle.h, &eit, 0x4E));
  ASSERT_EQ(sections.size(), 1u);

  CPSIParse parse;
  EITInfo info;
  ASSERT_TRUE(parse.ParseDVBEIT(sections[0].data(), sections[0].size(), info));
  EXPECT_EQ(info.TableId, 0x4E);
  EXPECT_EQ(info.ServiceId, 0x2855);
  EXPECT_EQ(info.TransportStreamId, 0x0401);
  EXPECT_EQ(info.OriginalNetworkId, 0x0085);
  EXPECT_EQ(info.LastTableId, 0x50);
  ASSERT_EQ(info.Events.size(), 2u);
  size_t i = 0;
  for (dvbpsi_eit_event_t* x = eit.p_first_event; x; x = x->p_next, ++i) {
    const EITEvent& ours = info.Events[i];
    EXPECT_EQ(ours.EventId, x->i_event_id);
    // The 40-bit start time is split as the record stores it: 0xC079124500 gives MJD 0xC079 and
    // BCD time 0x124500.
    EXPECT_EQ(ours.StartMJD, x->i_start_time >> 24);
    EXPECT_EQ(ours.StartTimeBCD, x->i_start_time & 0xFFFFFF);
    EXPECT_EQ(ours.DurationBCD, x->i_duration);
    EXPECT_EQ(ours.RunningStatus, x->i_running_status);
    EXPECT_EQ(ours.FreeCAMode, x->b_free_ca);
  }
  const EITEvent& first = info.Events[0];
  // MJD 49273 is 8686 days after 1970-01-01, which is 750470400 seconds; 12:45:00 adds 45900. The
  // duration of 1:45:30 is 6330 seconds.
  EXPECT_EQ(first.StartTime, 750516300);
  EXPECT_EQ(first.EndTime, 750516300 + 6330);
  EXPECT_EQ(info.Events[1].StartTime, 750516300 + 6330);

  // Relies on the order of adding: the short event is the first descriptor of e and the extended
  // event is the next.
  dvbpsi_short_event_dr_t* se = dvbpsi_DecodeShortEventDr(e->p_first_descriptor);
  ASSERT_NE(se, nullptr);
  ASSERT_EQ(first.ShortEvents.size(), 1u);
  // libdvbpsi's language code has no terminator, hence the explicit length of 3.
  EXPECT_EQ(LangOf(first.ShortEvents[0].Lang), std::string(reinterpret_cast<char*>(se->i_iso_639_code), 3));
  EXPECT_EQ(first.ShortEvents[0].EventName, DecodeDVBText(se->i_event_name, se->i_event_name_length, "deu"));
  EXPECT_EQ(first.ShortEvents[0].Text, DecodeDVBText(se->i_text, se->i_text_length, "deu"));
  EXPECT_EQ(first.ShortEvents[0].EventNameA, "Tagesschau");

  dvbpsi_extended_event_dr_t* xe = dvbpsi_DecodeExtendedEventDr(e->p_first_descriptor->p_next);
  ASSERT_NE(xe, nullptr);
  ASSERT_EQ(first.ExtendedEvents.size(), 1u);
  const ExtendedEvent& ext = first.ExtendedEvents[0];
  EXPECT_EQ(ext.DescriptorNumber, xe->i_descriptor_number);
  ASSERT_EQ(ext.Items.size(), static_cast<size_t>(xe->i_entry_count));
  EXPECT_EQ(ext.Items[0].Description, DecodeDVBText(xe->i_item_description[0], xe->i_item_description_length[0]));
  EXPECT_EQ(ext.Items[0].Item, DecodeDVBText(xe->i_item[0], xe->i_item_length[0]));
  EXPECT_EQ(ext.Text, DecodeDVBText(xe->i_text, xe->i_text_length));

  ASSERT_EQ(first.Components.size(), 1u);
  EXPECT_EQ(first.Components[0].StreamContent, 1);
  EXPECT_EQ(first.Components[0].ComponentType, 3);
  EXPECT_EQ(first.Components[0].ComponentTag, 1);
  EXPECT_TRUE(first.HasContent);
  EXPECT_EQ(first.ContentNibbleLevel1, 2);
  EXPECT_EQ(first.ContentNibbleLevel2, 1);
  EXPECT_TRUE(first.HasParentalRating);
  EXPECT_EQ(LangOf(first.ParentalCountry), "DEU");
  EXPECT_EQ(first.ParentalRating, 0x0C);
  EXPECT_TRUE(first.HasPDC);
  EXPECT_EQ(first.ProgrammeIdentificationLabel, 0x12345u);
}

// Tests the opposite direction: sections from our own fixtures must be accepted by libdvbpsi.
// Otherwise a mistake shared by the fixtures and the parser could go unnoticed in tests that use
// both.
TEST(DvbParse, SectionsWeBuildReadTheSameInLibdvbpsi) {
  Bytes serviceLoop = Loop12(Descriptor(0x48, Cat({Hex("19"), Text8("Prov"), Text8("Name")})));
  serviceLoop[0] = static_cast<BYTE>((serviceLoop[0] & 0x0F) | 0x80);  // running_status 4, free_CA_mode 0
  Bytes services = Cat({Hex("00 01 FD"), serviceLoop});
  Bytes sdt = LongSection(0x42, 0x0007, 4, 0, 0, Cat({Hex("00 85 FF"), services}));
  Bytes event = Cat({Hex("00 2A C0 79 12 45 00 00 30 00"),
                     Loop12(Descriptor(0x4D, Cat({Hex("65 6E 67"), Text8("News"), Text8("")})))});
  // The fixed part is 10 bytes: id 2, start 5, duration 3. Byte 10 is thus the first of the loop
  // length, and its low nibble belongs to that length and must be kept.
  event[10] = static_cast<BYTE>((event[10] & 0x0F) | 0x80);  // running_status 4, free_CA_mode 0
  Bytes eit = LongSection(0x4E, 0x0001, 1, 0, 0, Cat({Hex("00 07 00 85 00 4E"), event}));

  // Keep the oracle alive to the end of the test, since the comparisons read through the tables it
  // holds.
  DvbpsiDecoder oracle(DvbpsiDecoder::Kind::Tables);
  oracle.PushSections({sdt, eit});
  ASSERT_EQ(oracle.sdts.size(), 1u);
  ASSERT_EQ(oracle.eits.size(), 1u);

  CPSIParse parse;
  SDTInfo s;
  ASSERT_TRUE(parse.ParseSDT(sdt.data(), sdt.size(), s));
  // In an SDT section the table id extension carries the transport stream id, here 0x0007.
  EXPECT_EQ(s.TransportStreamId, oracle.sdts[0]->i_extension);
  EXPECT_EQ(s.OriginalNetworkId, oracle.sdts[0]->i_network_id);
  ASSERT_EQ(s.Services.size(), 1u);
  EXPECT_EQ(s.Services[0].ServiceId, oracle.sdts[0]->p_first_service->i_service_id);
  EXPECT_EQ(s.Services[0].RunningStatus, oracle.sdts[0]->p_first_service->i_running_status);
  EXPECT_EQ(s.Services[0].ServiceType, 0x19);
  EXPECT_EQ(s.Services[0].ServiceName, u"Name");

  EITInfo e;
  ASSERT_TRUE(parse.ParseDVBEIT(eit.data(), eit.size(), e));
  const dvbpsi_eit_event_t* x = oracle.eits[0]->p_first_event;
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(e.Events.size(), 1u);
  EXPECT_EQ(e.Events[0].EventId, x->i_event_id);
  // Puts MJD and BCD time back into libdvbpsi's 40-bit form. The widening must come before the
  // shift, because a 16-bit day moved up by 24 bits does not fit in 32.
  EXPECT_EQ((static_cast<uint64_t>(e.Events[0].StartMJD) << 24) | e.Events[0].StartTimeBCD, x->i_start_time);
  EXPECT_EQ(e.Events[0].DurationBCD, x->i_duration);
  EXPECT_EQ(e.Events[0].RunningStatus, x->i_running_status);
  EXPECT_EQ(e.Events[0].ShortEvents.at(0).EventName, u"News");
}

// The guide asks for one form of the texts only; that form must be what a parse of both gives,
// and the other stays empty.
TEST(DvbParse, EitWithOneTextFormGivesThatFormAsAParseOfBoth) {
  // A mix of cases: a diacritic before its letter, a leading zero, 8859-9 and UTF-8 selectors,
  // bytes that depend on the language, a zero inside the text, plain ASCII and an empty text.
  const Bytes texts[] = {Hex("43 61 66 C2 65"), Hex("00 41"), Hex("05 DE 41"), Hex("15 C3 A9"), Hex("B3 F3"),
                         Hex("41 00 42"),       Hex("4E 65 77 73"), {}};
  Bytes loop;
  // The languages matter because a text without a selector may be read through a different table
  // for each, as B3 F3 is for Polish.
  for (const char* language : {"deu", "ces", "pol"}) {
    for (const Bytes& t : texts) {
      Bytes text = Cat({Bytes{static_cast<BYTE>(t.size())}, t});
      // The same text serves as event name and as description, so both fields go through all
      // cases. The iterator pair copies the three letters without the terminator.
      loop = Cat({loop, Descriptor(0x4D, Cat({Bytes(language, language + 3), text, text}))});
    }
    // Two item pairs: "Regie" with an 8859-9 text, and B3 F3 with an empty item. Together they
    // take 14 bytes.
    Bytes items = Cat({Text8("Regie"), Cat({Bytes{3}, Hex("05 DE 41")}), Cat({Bytes{2}, Hex("B3 F3")}), Text8("")});
    loop = Cat({loop, Descriptor(0x4E, Cat({Hex("00"), Bytes(language, language + 3), Bytes{static_cast<BYTE>(items.size())},
                                             items, Cat({Bytes{5}, Hex("43 61 66 C2 65")})}))});
  }
  // The loop comes to 381 bytes, 127 for each language, so its length needs more than the low byte
  // of the 12-bit field.
  Bytes event = Cat({Hex("00 2A C0 79 12 45 00 00 30 00"), Loop12(loop)});
  Bytes section = LongSection(0x50, 0x0001, 1, 0, 0, Cat({Hex("00 07 00 85 00 50"), event}));

  CPSIParse parse;
  EITInfo both, wide, narrow;
  // Called without a form argument, the parse fills both forms and serves as the reference for the
  // two below.
  ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), both));
  ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), wide, DvbTextForms::Wide));
  ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), narrow, DvbTextForms::Narrow));
  ASSERT_EQ(both.Events.size(), 1u);
  ASSERT_EQ(wide.Events.size(), 1u);
  ASSERT_EQ(narrow.Events.size(), 1u);
  const EITEvent &b = both.Events[0], &w = wide.Events[0], &n = narrow.Events[0];
  // 3 languages times 8 texts make 24 short events. Equal counts must hold before the loop indexes
  // all three results together.
  ASSERT_EQ(b.ShortEvents.size(), 3 * std::size(texts));
  ASSERT_EQ(w.ShortEvents.size(), b.ShortEvents.size());
  ASSERT_EQ(n.ShortEvents.size(), b.ShortEvents.size());
  for (size_t i = 0; i < b.ShortEvents.size(); ++i) {
    // The printed index names the case: i = 10 is language 1 and text 2, so "ces" with 05 DE 41.
    EXPECT_EQ(w.ShortEvents[i].EventName, b.ShortEvents[i].EventName) << i;
    EXPECT_EQ(w.ShortEvents[i].Text, b.ShortEvents[i].Text) << i;
    EXPECT_EQ(n.ShortEvents[i].EventNameA, b.ShortEvents[i].EventNameA) << i;
    EXPECT_EQ(n.ShortEvents[i].TextA, b.ShortEvents[i].TextA) << i;
    // Without this check, a parse that ignored the requested form would pass the equalities above.
    EXPECT_TRUE(w.ShortEvents[i].EventNameA.empty() && w.ShortEvents[i].TextA.empty()) << i;
    EXPECT_TRUE(n.ShortEvents[i].EventName.empty() && n.ShortEvents[i].Text.empty()) << i;
  }
  ASSERT_EQ(b.ExtendedEvents.size(), 3u);
  for (size_t i = 0; i < b.ExtendedEvents.size(); ++i) {
    // The wide and narrow lists are read with at(), so a missing extended event throws and fails
    // the test instead of reading out of range.
    const ExtendedEvent &bx = b.ExtendedEvents[i], &wx = w.ExtendedEvents.at(i), &nx = n.ExtendedEvents.at(i);
    EXPECT_EQ(wx.Text, bx.Text);
    EXPECT_EQ(nx.TextA, bx.TextA);
    EXPECT_TRUE(wx.TextA.empty() && nx.Text.empty());
    // The empty item of the second pair must not make the pair disappear.
    ASSERT_EQ(bx.Items.size(), 2u);
    for (size_t j = 0; j < bx.Items.size(); ++j) {
      EXPECT_EQ(wx.Items.at(j).Description, bx.Items[j].Description);
      EXPECT_EQ(wx.Items.at(j).Item, bx.Items[j].Item);
      EXPECT_EQ(nx.Items.at(j).DescriptionA, bx.Items[j].DescriptionA);
      EXPECT_EQ(nx.Items.at(j).ItemA, bx.Items[j].ItemA);
    }
  }
}
