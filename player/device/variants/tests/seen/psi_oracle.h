// Oracles for the seen-working tests: libdvbpsi's decoders over a multiplex file of the sample
// catalogue (the DVB EIT on PID 0x12, the ATSC terrestrial VCT on the PSIP base PID, the ATSC EIT-0
// and its events' content advisories).
#pragma once

// libdvbpsi's headers need the fixed-width types and their own order.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/atsc_vct.h>
#include <dvbpsi/atsc_eit.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_4d.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace seen {

// Pushes the packets of one PID of `file` into a demultiplexing decoder whose new tables go to
// `attach`, until `done` says enough was read or the file ends.
inline void DecodePid(const std::filesystem::path& file, int pid,
                      void (*attach)(dvbpsi_t*, uint8_t, uint16_t, void*), void* data,
                      const std::function<bool()>& done) {
  dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  dvbpsi_AttachDemux(handle, attach, data);
  std::ifstream in(file, std::ios::binary);
  uint8_t packet[188];
  while (!done() && in.read(reinterpret_cast<char*>(packet), sizeof packet))
    if (packet[0] == 0x47 && (((packet[1] & 0x1F) << 8) | packet[2]) == pid) dvbpsi_packet_push(handle, packet);
  dvbpsi_DetachDemux(handle);
  dvbpsi_delete(handle);
}

struct VctChannel {
  int major = 0, minor = 0;
  std::string shortName;
  bool operator==(const VctChannel&) const = default;
};
using Channels = std::map<long, VctChannel>;  // by program number

// The terrestrial VCT's channels (short names as ASCII).
inline Channels ReadVct(const std::filesystem::path& file) {
  Channels out;
  auto onVct = [](void* data, dvbpsi_atsc_vct_t* vct) {
    for (auto* c = vct->p_first_channel; c; c = c->p_next) {
      std::string name;
      for (int i = 0; i + 1 < 14; i += 2) {
        const unsigned unit = (c->i_short_name[i] << 8) | c->i_short_name[i + 1];
        if (!unit) break;
        name += static_cast<char>(unit < 0x80 ? unit : '?');
      }
      (*static_cast<Channels*>(data))[c->i_program_number] = {c->i_major_number, c->i_minor_number, name};
    }
    dvbpsi_atsc_DeleteVCT(vct);
  };
  static dvbpsi_atsc_vct_callback callback = onVct;
  auto attach = [](dvbpsi_t* handle, uint8_t table, uint16_t extension, void* data) {
    if (table == 0xC8) dvbpsi_atsc_AttachVCT(handle, table, extension, callback, data);
  };
  DecodePid(file, 0x1FFB, attach, &out, [&] { return !out.empty(); });
  return out;
}

// An EN 300 468 text without its table code, as UTF-8 (single-byte tables read as Latin-1).
inline std::string DvbText(const uint8_t* text, int length) {
  int start = 0;
  bool utf8 = false;
  if (length > 0 && text[0] < 0x20) {
    utf8 = text[0] == 0x15;
    start = text[0] == 0x10 ? 3 : text[0] == 0x1F ? 2 : 1;
  }
  std::string out;
  for (int i = start; i < length; ++i) {
    const uint8_t c = text[i];
    if (utf8 || c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// (service id, event name) of every event of the actual multiplex's EIT, present/following and
// schedule, over the file's whole length.
inline std::set<std::pair<long, std::string>> ReadEitEvents(const std::filesystem::path& file) {
  std::set<std::pair<long, std::string>> out;
  auto onEit = [](void* data, dvbpsi_eit_t* eit) {
    for (auto* e = eit->p_first_event; e; e = e->p_next)
      for (auto* d = e->p_first_descriptor; d; d = d->p_next)
        if (d->i_tag == 0x4D)
          if (auto* s = dvbpsi_DecodeShortEventDr(d))
            static_cast<std::set<std::pair<long, std::string>>*>(data)->emplace(
                eit->i_extension, DvbText(s->i_event_name, s->i_event_name_length));
    dvbpsi_eit_delete(eit);
  };
  static dvbpsi_eit_callback callback = onEit;
  auto attach = [](dvbpsi_t* handle, uint8_t table, uint16_t extension, void* data) {
    if (table == 0x4E || (table >= 0x50 && table <= 0x5F)) dvbpsi_eit_attach(handle, table, extension, callback, data);
  };
  DecodePid(file, 0x12, attach, &out, [] { return false; });
  return out;
}

// The first string of an A/65 multiple string structure (one uncompressed Latin-1 segment, as
// the samples send); empty when there is none.
inline std::string FirstString(const uint8_t* p, int length) {
  if (length < 8 || p[0] == 0 || p[4] == 0) return {};
  const int count = p[7];
  std::string out;
  for (int i = 0; i < count && 8 + i < length; ++i) out += static_cast<char>(p[8 + i]);
  return out;
}

struct AdvisoryRegion {
  int region = 0;
  std::vector<std::pair<int, int>> pairs;  // dimension, value
  std::string description;
  bool operator==(const AdvisoryRegion&) const = default;
};

// The content advisory descriptors (0x87) of the ATSC EIT-0 events, by event title. libdvbpsi
// splits the events and their descriptors; it has no decoder for 0x87, whose fields are read here.
inline std::map<std::string, std::vector<AdvisoryRegion>> ReadAtscEitAdvisories(const std::filesystem::path& file) {
  using Out = std::map<std::string, std::vector<AdvisoryRegion>>;
  Out out;
  auto onEit = [](void* data, dvbpsi_atsc_eit_t* eit) {
    for (auto* e = eit->p_first_event; e; e = e->p_next) {
      std::vector<AdvisoryRegion>& regions = (*static_cast<Out*>(data))[FirstString(e->i_title, e->i_title_length)];
      for (auto* d = e->p_first_descriptor; d; d = d->p_next) {
        if (d->i_tag != 0x87 || d->i_length < 1) continue;
        const uint8_t* p = d->p_data;
        const uint8_t* end = p + d->i_length;
        const int count = *p++ & 0x3F;
        for (int r = 0; r < count && end - p >= 2; ++r) {
          AdvisoryRegion region;
          region.region = *p++;
          const int dimensions = *p++;
          for (int i = 0; i < dimensions && end - p >= 2; ++i, p += 2) region.pairs.emplace_back(p[0], p[1] & 0x0F);
          if (p >= end) break;
          const int text = *p++;
          if (end - p < text) break;
          region.description = FirstString(p, text);
          p += text;
          regions.push_back(std::move(region));
        }
      }
    }
    dvbpsi_atsc_DeleteEIT(eit);
  };
  static dvbpsi_atsc_eit_callback callback = onEit;
  auto attach = [](dvbpsi_t* handle, uint8_t table, uint16_t extension, void* data) {
    if (table == 0xCB) dvbpsi_atsc_AttachEIT(handle, table, extension, callback, data);
  };
  DecodePid(file, 0x1D00, attach, &out, [&] { return !out.empty(); });
  return out;
}

}  // namespace seen
