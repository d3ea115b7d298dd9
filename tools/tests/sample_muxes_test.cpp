// The sample multiplexes against their generator's input: the A/65 writer's PSIP read back by
// libdvbpsi's ATSC decoders, and psidump and ffprobe on the DVB samples (names in several
// EN 300 468 character tables, event times).
#include <gtest/gtest.h>

#include <stdbool.h>
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/atsc_eit.h>
#include <dvbpsi/atsc_ett.h>
#include <dvbpsi/atsc_mgt.h>
#include <dvbpsi/atsc_vct.h>
#include <dvbpsi/dr_55.h>
#include <dvbpsi/eit.h>

#include <tuple>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A folder without a trailing slash; each use adds its own.
const std::string kSamples = CORVEXA_SAMPLE_MUXES;

// One file stands for the whole set: if it cannot be opened, each test here skips instead of
// failing.
bool HaveSamples() { return std::ifstream(kSamples + "/virtual_tuners.xml").good(); }

// Runs the command through the shell and returns its standard output alone. The exit status is
// dropped, and a command that cannot start gives an empty string, so callers notice a failure only
// by the text they miss.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A multiple string structure with one uncompressed segment, as the writer makes them.
std::string FirstString(const uint8_t* mss, size_t length) {
  // Eight bytes come before the text: the string count at 0, a language code, the segment count at
  // 4, two coding bytes and the text's length at 7. "News at Nine" has 12 characters, so it needs
  // a length of at least 20.
  if (length < 8 || mss[0] < 1 || mss[4] < 1) return {};
  size_t bytes = mss[7];
  // The length byte comes from the stream, so it is checked against the bytes really there before
  // anything is copied.
  if (8 + bytes > length) return {};
  return std::string(reinterpret_cast<const char*>(mss + 8), bytes);
}

// Every ATSC callback gets this object as its data pointer, so what arrives on three PIDs gathers
// in one place.
struct Psip {
  std::vector<std::pair<uint16_t, uint16_t>> mgtTables;  // type, PID
  std::vector<dvbpsi_atsc_vct_channel_t> channels;
  // Starts as true so that the test's false can only come from a decoded channel table.
  bool cable = true;
  std::vector<std::tuple<uint16_t, uint32_t, uint32_t, std::string>> events;  // id, start, length, title
  std::map<uint32_t, std::string> texts;                                      // ETM id -> text
};

// Keeps the first table that holds entries and ignores later ones, so a repeat cannot double the
// list. The callback owns the table it is handed and must delete it, whether or not it was used.
void OnMgt(void* data, dvbpsi_atsc_mgt_t* mgt) {
  auto* psip = static_cast<Psip*>(data);
  if (psip->mgtTables.empty())
    for (auto* t = mgt->p_first_table; t; t = t->p_next) psip->mgtTables.emplace_back(t->i_table_type, t->i_table_type_pid);
  dvbpsi_atsc_DeleteMGT(mgt);
}
void OnVct(void* data, dvbpsi_atsc_vct_t* vct) {
  auto* psip = static_cast<Psip*>(data);
  if (psip->channels.empty()) {
    psip->cable = vct->b_cable_vct;
    // This copies the struct, not what it points to: the copy's descriptor and next pointers are
    // dead once the table is deleted below, so only its plain fields may be read later.
    for (auto* c = vct->p_first_channel; c; c = c->p_next) psip->channels.push_back(*c);
  }
  dvbpsi_atsc_DeleteVCT(vct);
}
void OnEit(void* data, dvbpsi_atsc_eit_t* eit) {
  auto* psip = static_cast<Psip*>(data);
  if (psip->events.empty())
    for (auto* e = eit->p_first_event; e; e = e->p_next)
      psip->events.emplace_back(e->i_event_id, e->i_start_time, e->i_length_seconds, FirstString(e->i_title, e->i_title_length));
  dvbpsi_atsc_DeleteEIT(eit);
}
// Needs no first-only guard: a repeated text overwrites the entry with the same id.
void OnEtt(void* data, dvbpsi_atsc_ett_t* ett) {
  static_cast<Psip*>(data)->texts[ett->i_etm_id] = FirstString(ett->p_etm_data, ett->i_etm_length);
  dvbpsi_atsc_DeleteETT(ett);
}
// The demux calls this for a table it has no decoder for yet. 0xC8 is the terrestrial and 0xC9 the
// cable channel table, and both go to the same callback; a table id not listed here gets no
// decoder.
void OnNewTable(dvbpsi_t* handle, uint8_t table, uint16_t extension, void* data) {
  if (table == 0xC7) dvbpsi_atsc_AttachMGT(handle, table, extension, OnMgt, data);
  if (table == 0xC8 || table == 0xC9) dvbpsi_atsc_AttachVCT(handle, table, extension, OnVct, data);
  if (table == 0xCB) dvbpsi_atsc_AttachEIT(handle, table, extension, OnEit, data);
  if (table == 0xCC) dvbpsi_atsc_AttachETT(handle, table, extension, OnEtt, data);
}

TEST(SampleMuxes, LibdvbpsiReadsThePsipOfTheA65Writer) {
  if (!HaveSamples()) GTEST_SKIP() << "no sample multiplexes in this build tree";
  std::ifstream in(kSamples + "/atsc-ch30.ts", std::ios::binary);
  std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Psip psip;
  std::map<int, dvbpsi_t*> handles;
  // 0x1FFB is the fixed PSIP base PID; the other two are where the master guide table, checked
  // below, places the first event and event text tables. Each PID needs a handle of its own.
  for (int pid : {0x1FFB, 0x1D00, 0x1E00}) {
    handles[pid] = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    ASSERT_TRUE(dvbpsi_AttachDemux(handles[pid], OnNewTable, &psip));
  }
  // Packets are taken at fixed steps of 188 bytes from the start of the file, with no search for a
  // sync byte; a short tail is left out.
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    // The PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x5F 0xFB give 0x1F00 | 0xFB
    // = 0x1FFB, the mask having removed the flag bits.
    int pid = ((ts[at + 1] & 0x1F) << 8) | ts[at + 2];
    if (handles.count(pid)) dvbpsi_packet_push(handles[pid], &ts[at]);
  }
  // The demux and its table decoders must be detached before the handle itself is deleted.
  for (auto& [pid, handle] : handles) {
    dvbpsi_DetachDemux(handle);
    dvbpsi_delete(handle);
  }

  // Type and PID in table order: terrestrial channels, channel texts, first events, first event
  // texts, and the rating table, whose type is 0x0300 plus its region, 5.
  const std::vector<std::pair<uint16_t, uint16_t>> tables = {
      {0x0000, 0x1FFB}, {0x0004, 0x1FFB}, {0x0100, 0x1D00}, {0x0200, 0x1E00}, {0x0305, 0x1FFB}};
  EXPECT_EQ(psip.mgtTables, tables);
  ASSERT_EQ(psip.channels.size(), 1u);
  EXPECT_FALSE(psip.cable);
  const auto& c = psip.channels[0];
  // The name is seven UTF-16 big-endian units in 14 bytes, so both strings need an explicit
  // length; the first zero byte would otherwise end them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.i_short_name), 14),
            std::string("\0C\0V\0X\0A\0-\0H\0D", 14));
  EXPECT_EQ(c.i_major_number, 30);
  EXPECT_EQ(c.i_minor_number, 1);
  EXPECT_EQ(c.i_program_number, 3);
  EXPECT_EQ(c.i_source_id, 1);
  EXPECT_EQ(c.i_service_type, 2);
  EXPECT_EQ(c.i_modulation, 4);  // 8-VSB
  // Events from 2026-03-28 19:50 UTC, on the GPS clock (18 leap seconds ahead).
  const uint32_t gpsStart = 1774727400u - 315964800u + 18u;
  ASSERT_EQ(psip.events.size(), 4u);
  EXPECT_EQ(psip.events[0], std::make_tuple(uint16_t(256), gpsStart, 1800u, std::string("Evening Test Card")));
  EXPECT_EQ(psip.events[1], std::make_tuple(uint16_t(257), gpsStart + 1800, 1800u, std::string("News at Nine")));
  // An event's text id is the source id shifted by 16, the event id shifted by 2, and 2 in the low
  // bits: 65536 + 1024 + 2 = 66562. A channel's own text has zero in the low 16 bits.
  EXPECT_EQ(psip.texts[(1u << 16) | (256u << 2) | 2u], "A moving test picture with a tone");
  EXPECT_EQ(psip.texts[1u << 16], "Corvexa One - a Corvexa sample channel");
}

TEST(SampleMuxes, PsidumpAndFfprobeShowWhatTheGeneratorWasGiven) {
  if (!HaveSamples()) GTEST_SKIP() << "no sample multiplexes in this build tree";
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"dvbt-474000.ts",
       {"NIT  network 12290 \"Corvexa Terrestrisch\"", "\"Corvexa Rundfunk\" / \"Corvexa Eins\"",
        "\"Corvexa Rundfunk\" / \"Corvexa Zwei Ü\"", "event 256  2026-03-28 19:50:00 UTC +1800s  running 4",
        "[deu] Testbild am Abend: Ein bewegtes Testbild mit Ton", "event 259  2026-03-28 21:50:00 UTC +3600s",
        "[deu] Spielfilm: Ein Film in voller Länge"}},
      {"dmbth-546000.ts", {"\"科维萨\" / \"科维萨中文台\"", "[chi] 晚间测试图: 带声音的测试图"}},
      {"dvbc-346000.ts", {"NIT  network 8392 \"Corvexa Kablówka\"", "\"Corvexa Łódź\" / \"Corvexa Żółw\""}},
      {"dvbs-12188000h-p1.ts", {"\"Corvexa Δορυφόρος\"", "[ell] Δοκιμαστική εικόνα: Κινούμενη εικόνα με ήχο"}},
      {"atsc-ch30.ts", {"30.1  \"CVXA-HD\"", "\"Evening Test Card\"", "ETT: Headlines of the day",
                        "RRT  region 5 \"Corvexa\"", "dimension \"Sample\": G PG"}},
  };
  for (const auto& c : cases) {
    const std::string out = Output(std::string(PSIDUMP) + " '" + kSamples + "/" + c.file + "'");
    // Each line may stand anywhere in the output, so the order in which psidump prints them is not
    // tested.
    for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << c.file << ": " << line << "\n" << out;
    EXPECT_NE(out.find("CRC errors 0  malformed 0 (parser 0)"), std::string::npos) << c.file << "\n" << out;
  }
  // ffprobe takes the service names from our SDT, not from ffmpeg's (which is gone).
  const std::string probe = Output("ffprobe -v error -show_entries program_tags=service_name -of csv=p=0 '" + kSamples +
                                "/dvbt-474000.ts'");
  EXPECT_NE(probe.find("Corvexa Eins"), std::string::npos) << probe;
  EXPECT_NE(probe.find("Corvexa Zwei Ü"), std::string::npos) << probe;
}


// The DVB-T sample's present event of service 1 is rated for parental control: libdvbpsi's EIT
// and parental-rating decoders read the country and the rating from the present/following table
// and the schedule; no other event of either service carries one.
struct Rating {
  uint8_t table;
  uint16_t service, event;
  std::string country;
  int rating;
  // Serves both the search for duplicates and the comparison of whole vectors at the end.
  bool operator==(const Rating&) const = default;
};

void OnDvbEit(void* data, dvbpsi_eit_t* eit) {
  auto* found = static_cast<std::vector<Rating>*>(data);
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e != nullptr; e = e->p_next) {
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d != nullptr; d = d->p_next) {
      // 0x55 is the parental rating descriptor's tag.
      if (d->i_tag != 0x55) continue;
      dvbpsi_parental_rating_dr_t* decoded = dvbpsi_DecodeParentalRatingDr(d);
      // The null test sits in the loop condition, so a descriptor that does not decode adds
      // nothing.
      for (int i = 0; decoded != nullptr && i < decoded->i_ratings_number; ++i) {
        const uint32_t code = decoded->p_parental_rating[i].i_country_code;
        // Three letters packed in 24 bits, first letter highest: 0x444555 gives 0x44, 0x45, 0x55,
        // "DEU".
        const std::string country{char(code >> 16), char(code >> 8), char(code)};
        const Rating rating{eit->i_table_id, eit->i_extension, e->i_event_id, country, decoded->p_parental_rating[i].i_rating};
        bool seen = false;
        // A rating met again is dropped, and the rest keep their order of arrival, which the final
        // comparison depends on.
        for (const Rating& r : *found) seen = seen || r == rating;
        if (!seen) found->push_back(rating);
      }
    }
  }
  dvbpsi_eit_delete(eit);
}
// 0x4E is the present/following table and 0x50 the first schedule table of this multiplex. The
// extension is the service id, so each service gets its own decoder.
void OnDvbTable(dvbpsi_t* handle, uint8_t table, uint16_t extension, void* data) {
  if (table == 0x4E || table == 0x50) dvbpsi_eit_attach(handle, table, extension, OnDvbEit, data);
}

TEST(SampleMuxes, LibdvbpsiReadsTheParentalRatingOfTheDvbtPresentEvent) {
  if (!HaveSamples()) GTEST_SKIP() << "no sample multiplexes in this build tree";
  std::ifstream in(kSamples + "/dvbt-474000.ts", std::ios::binary);
  std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Rating> found;
  dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  ASSERT_TRUE(dvbpsi_AttachDemux(handle, OnDvbTable, &found));
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    // DVB carries event tables on PID 0x12, so a single handle is enough here.
    if ((((ts[at + 1] & 0x1F) << 8) | ts[at + 2]) == 0x12) dvbpsi_packet_push(handle, &ts[at]);
  }
  dvbpsi_DetachDemux(handle);
  dvbpsi_delete(handle);
  // Minimum age 15: the rating is the age minus 3. The present/following table is read whole (its
  // present and following sections, 0 and 1, pass libdvbpsi's CRC check), and so is the schedule.
  EXPECT_EQ(found, (std::vector<Rating>{{0x4E, 1, 256, "DEU", 0x0C}, {0x50, 1, 256, "DEU", 0x0C}}));
}

}  // namespace
