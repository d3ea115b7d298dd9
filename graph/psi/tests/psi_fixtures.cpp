/*
 * Builds sample sections for the PSI, DVB and ATSC tables and pairs each with the parse method
 * that takes it. Parts are wrapped from the inside out: descriptors go into loops, loops into a
 * payload, and LongSection adds the header and CRC last. Lengths made by the helpers and the CRC
 * therefore follow a changed fixture, while counts typed as hex have to be changed by hand.
 * ValidSections labels the sections with a Table value, and ParseAny uses that value to choose the
 * method.
 */
#include "graph/psi/tests/psi_fixtures.h"

namespace psi_fixtures {

// Most significant byte first, as the tables store numbers: 1000 becomes 00 00 03 E8.
Bytes U32(DWORD v) { return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)}; }
// The length is a single byte, so the body may hold at most 255 bytes.
Bytes Len8(const Bytes& b) { return Cat({Bytes{static_cast<BYTE>(b.size())}, b}); }

Bytes MgtSection() {
  // The three top bits of each PID field are reserved and set, so FD 00 holds 0x1D00. The last
  // entry gets its descriptor loop from Loop12 in place of the literal empty loop F0 00.
  Bytes tables = Cat({
      Hex("00 00  FF FB  E1  00 00 00 64  F0 00"),               // TVCT on 0x1FFB, version 1, 100 bytes
      Hex("01 00  FD 00  E2  00 00 01 F4  F0 00"),               // EIT-0 on 0x1D00, version 2, 500 bytes
      Hex("02 00  FE 00  E2  00 00 01 2C"), Loop12(Descriptor(0x80, Hex("12 34"))),  // ETT-0 on 0x1E00
  });
  // The 3 is the number of entries in the table list and must change with it. The closing F0 00 is
  // the empty descriptor loop of the whole table.
  return LongSection(0xC7, 0x0000, 3, 0, 0, Cat({Hex("00 00 03"), tables, Hex("F0 00")}));
}

// The table id is a parameter because the terrestrial table (0xC8) and the cable table (0xC9)
// share this channel layout but for a few flag bits.
Bytes VctSection(BYTE tableId) {
  Bytes descriptors = Cat({
      Descriptor(0xA0, Mss("eng", {"WXYZ Channel"})),
      Descriptor(0xA1, Hex("E0 31 02  02 E0 31 00 00 00  81 E0 34 65 6E 67")),  // PCR 0x31; video, AC-3 "eng"
      Descriptor(0xA2, Hex("E1  FC 3C F0 1C 02")),  // one service: 60 min, channel 7-2
  });
  // The descriptor length here has 10 bits behind six reserved ones (0xFC), so its two bytes are
  // built by hand. Loop12 would set only four reserved bits.
  Bytes channel = Cat({
      Hex("00 57 00 58 00 59 00 5A 00 00 00 00 00 00"),  // short_name "WXYZ"
      Hex("F0 1C 01"),                                   // major 7, minor 1
      Hex("04"), U32(0), Hex("0A BC 00 03"),             // modulation, carrier, channel_TSID, program_number
      Hex("4D C2"),                                      // ETM 1, hide_guide 0, service_type 2
      Hex("00 10"),                                      // source_id
      Bytes{static_cast<BYTE>(0xFC | (descriptors.size() >> 8)), static_cast<BYTE>(descriptors.size())}, descriptors,
  });
  return LongSection(tableId, 0x0ABC, 5, 0, 0, Cat({Hex("00 01"), channel, Hex("FC 00")}));
}

Bytes AtscEitSection() {
  Bytes caption = Descriptor(0x86, Hex("C1 65 6E 67 81 BF FF"));  // "eng", digital service 1, easy reader
  // One region, number 1, with two dimensions: dimension 0 has the value 3 and dimension 1 the
  // value 5, each below four reserved bits. The last 00 is an empty description.
  Bytes advisory = Descriptor(0x87, Hex("C1 01 02 00 F3 01 F5 00"));
  Bytes first = Cat({Hex("C1 01"), U32(1000000000), Hex("D0 0E 10"),  // event 0x101, ETM 1, 3600 s
                     Len8(Mss("eng", {"News"})), Loop12(Cat({Descriptor(0x81, Hex("00 00")), caption, advisory}))});
  // The middle segment names compression type 1 and two bytes. A reader that ignores it must still
  // step over those bytes to reach the third segment.
  Bytes title = Hex("01 65 6E 67 03  00 00 03 41 42 43  01 00 02 58 59  00 00 03 44 45 46");  // ABC, skipped, DEF
  // Starts 3600 s after the first event, exactly when that one ends, and lasts 0x708 = 1800 s.
  Bytes second = Cat({Hex("C1 02"), U32(1000003600), Hex("C0 07 08"), Len8(title), Hex("F0 00")});
  return LongSection(0xCB, 0x0010, 1, 0, 0, Cat({Hex("00 02"), first, second}));
}

Bytes EttSection(DWORD etmId) {
  return LongSection(0xCC, 0x0000, 2, 0, 0, Cat({Hex("00"), U32(etmId), Mss("eng", {"Tonight's headlines"})}));
}

// The time equals the start of the first event in AtscEitSection, so the two fixtures can be used
// together.
Bytes SttSection() {
  return LongSection(0xCD, 0x0000, 0, 0, 0, Cat({Hex("00"), U32(1000000000), Hex("12 EA 02")}));  // offset 18, DS on, day 10, hour 2
}


Bytes RrtSection() {
  // F2 holds the graduated flag (0x10) and the value count 2, which must match the pairs of short
  // and full names that follow.
  Bytes dimension = Cat({Len8(Mss("eng", {"MPAA"})), Hex("F2"),  // graduated, two values
                         Len8(Mss("eng", {"G"})), Len8(Mss("eng", {"General"})),
                         Len8(Mss("eng", {"PG"})), Len8(Mss("eng", {"Parental Guidance"}))});
  Bytes rrt = LongSection(0xCA, 0xFF05, 1, 0, 0, Cat({Hex("00"), Len8(Mss("eng", {"US (50 states)"})), Hex("01"), dimension, Hex("FC 00")}));
  return rrt;
}

// Program 0 points at the network PID 0x10; programs 1 and 2 have their PMTs on 0x100 and 0x101.
Bytes PatSection() { return LongSection(0x00, 0x0001, 0, 0, 0, Hex("00 00 E0 10  00 01 E1 00  00 02 E1 01")); }

Bytes PmtSection() {
  Bytes program = Loop12(Cat({Descriptor(0x09, Hex("0B 00 E1 23")), Descriptor(0x87, Hex("C1 01 01 00 F3 0A 01 65 6E 67 01 00 00 02 54 56"))}));
  Bytes video = Cat({Hex("1B E1 00"), Loop12(Descriptor(0x52, Hex("01")))});
  // Stream type 06 only says private data, so the audio and text streams are told apart by
  // descriptors: 6A marks AC-3, 56 teletext and 59 subtitles.
  Bytes audio = Cat({Hex("06 E1 01"), Loop12(Cat({Descriptor(0x0A, Hex("65 6E 67 00")), Descriptor(0x6A, Hex("00")),
                                                  Descriptor(0xA3, Mss("eng", {"Main"}))}))});
  Bytes text = Cat({Hex("06 E1 02"), Loop12(Cat({Descriptor(0x56, Hex("64 65 75 09 00")), Descriptor(0x59, Hex("64 65 75 10 00 01 00 02")),
                                                 Descriptor(0x66, Hex("01 06"))}))});
  return LongSection(0x02, 0x0001, 1, 0, 0, Cat({Hex("E1 00"), program, video, audio, text}));
}

Bytes SdtSection() {
  Bytes loop = Loop12(Descriptor(0x48, Cat({Hex("01"), Text8("Provider"), Text8("Service")})));
  // Loop12 sets the top four bits, but here they are running_status and free_CA_mode. 0x80 makes
  // them 4 (running) and 0 (not scrambled); the low four bits belong to the length and are kept.
  loop[0] = static_cast<BYTE>((loop[0] & 0x0F) | 0x80);
  return LongSection(0x42, 0x0001, 0, 0, 0, Cat({Hex("00 85 FF  00 01 FD"), loop}));
}

Bytes NitSection() {
  // The inner loop measures the descriptors of one transport stream; the outer Loop12 in the
  // return measures the whole list of streams.
  Bytes ts = Cat({Hex("00 01 00 85"), Loop12(Descriptor(0x83, Hex("00 01 FC 01")))});
  return LongSection(0x40, 0x3001, 0, 0, 0, Cat({Loop12(Descriptor(0x40, Hex("4E 65 74"))), Loop12(ts)}));
}

Bytes DvbEitSection() {
  Bytes descriptors = Cat({Descriptor(0x4D, Cat({Hex("64 65 75"), Text8("Name"), Text8("Text")})),
                           Descriptor(0x4E, Cat({Hex("00 64 65 75 09"), Text8("Who"), Text8("Anna"), Text8("More")})),
                           Descriptor(0x50, Hex("F1 03 01 64 65 75")), Descriptor(0x54, Hex("21 00")),
                           Descriptor(0x55, Hex("44 45 55 0C")), Descriptor(0x69, Hex("F1 23 45"))});
  Bytes loop = Loop12(descriptors);
  loop[0] = static_cast<BYTE>((loop[0] & 0x0F) | 0x80);
  // Event 0x2A starts on Modified Julian Date 0xC079 at 12:45:00 and lasts 30 minutes. The times
  // are BCD, so the hex digits read like a clock.
  return LongSection(0x4E, 0x0001, 0, 0, 0, Cat({Hex("00 01 00 85 00 4E  00 2A C0 79 12 45 00 00 30 00"), loop}));
}

std::vector<NamedSection> ValidSections() {
  return {
      {"PAT", Table::PAT, PatSection()},       {"PMT", Table::PMT, PmtSection()},
      {"SDT", Table::SDT, SdtSection()},       {"NIT", Table::NIT, NitSection()},
      {"EIT", Table::DVBEIT, DvbEitSection()}, {"MGT", Table::MGT, MgtSection()},
      {"TVCT", Table::VCT, VctSection(0xC8)},  {"ATSC EIT", Table::ATSCEIT, AtscEitSection()},
      {"ETT", Table::ETT, EttSection(2)},      {"STT", Table::STT, SttSection()},
      {"RRT", Table::RRT, RrtSection()},
  };
}

// The parsed record is dropped; the caller learns only whether the section was accepted.
bool ParseAny(const CPSIParse& parse, Table table, const BYTE* data, size_t size) {
  // There is no default label, so a compiler that checks enum switches can report a Table value
  // without a case. The return below serves values outside the enumeration.
  switch (table) {
    case Table::PAT: { PATInfo r; return parse.ParsePAT(data, size, r); }
    case Table::PMT: { PMTInfo r; return parse.ParsePMT(data, size, r); }
    case Table::SDT: { SDTInfo r; return parse.ParseSDT(data, size, r); }
    case Table::NIT: { NITInfo r; return parse.ParseNIT(data, size, r); }
    case Table::DVBEIT: { EITInfo r; return parse.ParseDVBEIT(data, size, r); }
    case Table::MGT: { MGTInfo r; return parse.ParseMGT(data, size, r); }
    case Table::VCT: { VCTInfo r; return parse.ParseVCT(data, size, r); }
    case Table::ATSCEIT: { ATSCEITInfo r; return parse.ParseATSCEIT(data, size, r); }
    case Table::ETT: { ETTInfo r; return parse.ParseETT(data, size, r); }
    case Table::STT: { STTInfo r; return parse.ParseSTT(data, size, r); }
    case Table::RRT: { RRTInfo r; return parse.ParseRRT(data, size, r); }
  }
  return false;
}

}  // namespace psi_fixtures
