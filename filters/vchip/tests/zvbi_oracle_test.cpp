// Our XDS decoder against libzvbi's on generated line-21 field-2 streams, packet by packet.
//
// The reference is what libzvbi decodes itself: its rating authority, its name for the rating
// (vbi_rating_string) and its advisory flags, never a copy of our own tables.
//
// zvbi reports a program rating through VBI_EVENT_PROG_INFO only once it has received the same
// rating twice in a row (its guard against transmission errors), so every current-program
// content advisory goes out twice; the second copy is where the two decoders are compared.
// zvbi also checks odd parity and drops a packet on a parity error, so every byte carries it;
// our decoder strips the bit.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include <map>
#include <optional>
#include <random>
#include <string>

#include "filters/vchip/VChipDecoderProp.h"
#include "filters/vchip/XDSToRat.h"
#include "platform/win32/utf.h"
#include "filters/vchip/tests/xds_stream.h"

namespace {

struct Rating {
  INT system, level, attributes;
  bool operator==(const Rating&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rating& r) {
  return os << "{" << r.system << ", " << r.level << ", 0x" << std::hex << r.attributes << std::dec << "}";
}

struct ZvbiRating {
  int auth, id, dlsv;
};

// The advisories each US TV rating may carry, by the rating's name as libzvbi gives it, as the
// TV Parental Guidelines define them ("FV" at TV-Y7 travels in the V bit). Every other rating
// carries none.
std::string AdvisoriesOf(const std::string& ratingName) {
  static const std::map<std::string, std::string> kAdvisories = {
      {"TV-Y7", "V"}, {"TV-PG", "DLSV"}, {"TV-14", "DLSV"}, {"TV-MA", "LSV"}};
  auto it = kAdvisories.find(ratingName);
  return it == kAdvisories.end() ? std::string() : it->second;
}

std::string ZvbiName(const ZvbiRating& z) {
  const char* name = vbi_rating_string(static_cast<vbi_rating_auth>(z.auth), z.id);
  return name ? name : "";
}

// What libzvbi decoded, in our terms: the rating systems in the same order (MPAA, US TV, Canadian
// English, Canadian French), the rating named as libzvbi names it, and the advisory flags it
// decoded from the packet, of those the named rating may carry, in our attribute bits.
struct ExpectedRating {
  INT system;
  std::string levelName;
  INT attributes;
};

ExpectedRating FromZvbi(const ZvbiRating& z) {
  const std::string name = ZvbiName(z);
  INT attributes = 0;
  if (z.auth == VBI_RATING_AUTH_TV_US) {
    const std::string allowed = AdvisoriesOf(name);
    auto carries = [&](int flag, char letter) { return (z.dlsv & flag) && allowed.find(letter) != std::string::npos; };
    attributes = (carries(VBI_RATING_V, 'V') ? 0x04 : 0) | (carries(VBI_RATING_S, 'S') ? 0x08 : 0) |
                 (carries(VBI_RATING_L, 'L') ? 0x10 : 0) | (carries(VBI_RATING_D, 'D') ? 0x20 : 0);
  }
  return {z.auth - VBI_RATING_AUTH_MPAA, name, attributes};
}

// Our report against libzvbi's: same system, our level shown by the page under libzvbi's name
// for the rating, same advisory bits.
::testing::AssertionResult SameRating(const Rating& ours, const ZvbiRating& z) {
  const ExpectedRating expected = FromZvbi(z);
  const std::string ourName = Utf16ToUtf8(GetRatingLevelName(ours.system, ours.level));
  if (ours.system == expected.system && ourName == expected.levelName && ours.attributes == expected.attributes)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "we rated " << ours << " (\"" << ourName << "\"), libzvbi auth " << z.auth
                                       << " id " << z.id << " (\"" << expected.levelName << "\") flags 0x" << std::hex
                                       << z.dlsv << std::dec << ", expected attributes 0x" << std::hex
                                       << expected.attributes << std::dec;
}

enum class Kind { Noise, RatingFirstCopy, RatingSecondCopy, OtherPacket, DamagedPacket };

struct Stream {
  PairStream pairs;
  std::map<size_t, Kind> packetEnds;  // index of each packet's end pair
};

class StreamMaker {
 public:
  explicit StreamMaker(unsigned seed) : rng_(seed) {}

  Stream Make(int items) {
    stream_ = {};
    for (int i = 0; i < items; ++i) {
      switch (Pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: {
          BYTE c1 = static_cast<BYTE>(0x40 | Pick(64));
          BYTE c2 = static_cast<BYTE>(0x40 | Pick(64));
          Packet(0x01, 0x05, {c1, c2}, Kind::RatingFirstCopy);
          MaybeNoise();
          Packet(0x01, 0x05, {c1, c2}, Kind::RatingSecondCopy);
          break;
        }
        case 4: {
          // A future program's advisory, twice so that zvbi reports it too; we ignore it.
          std::vector<BYTE> data = {static_cast<BYTE>(0x40 | Pick(64)), static_cast<BYTE>(0x40 | Pick(64))};
          Packet(0x03, 0x05, data, Kind::OtherPacket);
          Packet(0x03, 0x05, data, Kind::OtherPacket);
          break;
        }
        case 5: {
          static const BYTE others[][2] = {{0x03, 0x03}, {0x05, 0x01}, {0x05, 0x02}, {0x09, 0x01}, {0x0B, 0x01}};
          const BYTE* ct = others[Pick(5)];
          Packet(ct[0], ct[1], Text(2 + 2 * Pick(8)), Kind::OtherPacket);
          break;
        }
        case 6: {
          // A content advisory whose checksum does not close.
          std::vector<BYTE> data = {static_cast<BYTE>(0x40 | Pick(64)), static_cast<BYTE>(0x40 | Pick(64))};
          PairStream p = XdsPacketPairs(0x01, 0x05, data);
          p.back().second = static_cast<BYTE>((p.back().second + 1 + Pick(127)) & 0x7F);
          AddPacket(p, Kind::DamagedPacket);
          break;
        }
        default:
          Noise();
          break;
      }
    }
    return stream_;
  }

 private:
  unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

  std::vector<BYTE> Text(unsigned n) {
    std::vector<BYTE> t;
    for (unsigned i = 0; i < n; ++i) t.push_back(static_cast<BYTE>(0x20 + Pick(0x5F)));
    return t;
  }

  void Noise() {
    switch (Pick(3)) {
      case 0:  // caption control code, e.g. resume caption loading / erase
        stream_.pairs.push_back({static_cast<BYTE>(0x14 + 8 * Pick(2)), static_cast<BYTE>(0x20 + Pick(16))});
        for (unsigned n = Pick(4); n; --n) stream_.pairs.push_back({static_cast<BYTE>(0x41 + Pick(26)), 0x20});
        break;
      case 1:  // null padding
        stream_.pairs.push_back({0x00, 0x00});
        break;
      default:  // caption text with no packet open
        if (!open_) stream_.pairs.push_back({static_cast<BYTE>(0x41 + Pick(26)), static_cast<BYTE>(0x61 + Pick(26))});
        break;
    }
  }

  void MaybeNoise() {
    if (Pick(2)) Noise();
  }

  // A packet, sometimes interrupted by captions or by a whole packet of another class and then
  // resumed with its continue code.
  void Packet(BYTE cls, BYTE type, const std::vector<BYTE>& data, Kind kind) {
    PairStream p = XdsPacketPairs(cls, type, data);
    if (p.size() > 2 && Pick(3) == 0) {
      size_t cut = 1 + Pick(static_cast<unsigned>(p.size() - 2));  // after the start, before the end
      PairStream head(p.begin(), p.begin() + static_cast<long>(cut));
      Append(stream_.pairs, head);
      open_ = true;
      if (Pick(2)) {
        stream_.pairs.push_back({0x15, 0x2C});  // caption control code: suspends the packet
      } else {
        PairStream other = XdsPacketPairs(0x07, 0x01, Text(6));  // time of day
        Append(stream_.pairs, other);
        stream_.packetEnds[stream_.pairs.size() - 1] = Kind::OtherPacket;
      }
      open_ = false;
      stream_.pairs.push_back({static_cast<BYTE>(cls + 1), type});
      PairStream tail(p.begin() + static_cast<long>(cut), p.end());
      AddPacket(tail, kind);
    } else {
      AddPacket(p, kind);
    }
  }

  void AddPacket(const PairStream& p, Kind kind) {
    Append(stream_.pairs, p);
    stream_.packetEnds[stream_.pairs.size() - 1] = kind;
  }

  std::mt19937 rng_;
  Stream stream_;
  bool open_ = false;
};

struct ZvbiEvents {
  size_t pair = 0;
  std::map<size_t, ZvbiRating> current;  // by pair index
  int future = 0;
};

void OnZvbiEvent(vbi_event* event, void* context) {
  auto* events = static_cast<ZvbiEvents*>(context);
  if (event->type != VBI_EVENT_PROG_INFO) return;
  const vbi_program_info* pi = event->ev.prog_info;
  if (pi->future) {
    ++events->future;
    return;
  }
  events->current[events->pair] = {pi->rating_auth, pi->rating_id, pi->rating_dlsv};
}

TEST(XdsZvbiOracle, RatingsMatchZvbiPacketByPacket) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    Stream stream = StreamMaker(seed).Make(250);

    ZvbiEvents events;
    vbi_decoder* zvbi = vbi_decoder_new();
    ASSERT_NE(zvbi, nullptr);
    ASSERT_TRUE(vbi_event_handler_register(zvbi, VBI_EVENT_PROG_INFO, OnZvbiEvent, &events));
    CXDSToRat ours;
    ours.Reset();

    std::map<size_t, Rating> ourReports;
    double time = 1.0;
    for (size_t i = 0; i < stream.pairs.size(); ++i) {
      BYTE first = OddParity(stream.pairs[i].first);
      BYTE second = OddParity(stream.pairs[i].second);
      vbi_sliced line{};
      line.id = VBI_SLICED_CAPTION_525;
      line.line = 284;
      line.data[0] = first;
      line.data[1] = second;
      events.pair = i;
      vbi_decode(zvbi, &line, 1, time);
      time += 1001.0 / 30000.0;

      Rating r{};
      if (ours.Process(first, second, &r.system, &r.level, &r.attributes) == 0) ourReports[i] = r;
    }
    vbi_decoder_delete(zvbi);
    EXPECT_GT(events.future, 0) << "seed " << seed << ": zvbi saw no future-program packet";

    // Our decoder reports only at the end of a current-program content advisory.
    for (const auto& [i, r] : ourReports) {
      auto end = stream.packetEnds.find(i);
      ASSERT_TRUE(end != stream.packetEnds.end()) << "seed " << seed << ": report at pair " << i;
      EXPECT_TRUE(end->second == Kind::RatingFirstCopy || end->second == Kind::RatingSecondCopy)
          << "seed " << seed << ": report at pair " << i << " ends no content advisory";
    }
    // zvbi's current-program reports come on second copies, and ours agree.
    for (const auto& [i, z] : events.current) {
      auto end = stream.packetEnds.find(i);
      ASSERT_TRUE(end != stream.packetEnds.end() && end->second == Kind::RatingSecondCopy)
          << "seed " << seed << ": zvbi reported at pair " << i;
      ASSERT_TRUE(ourReports.count(i)) << "seed " << seed << ": zvbi rated pair " << i << " as \"" << ZvbiName(z)
                                       << "\"";
      EXPECT_TRUE(SameRating(ourReports[i], z)) << "seed " << seed << ", pair " << i;
      ++compared;
    }
    // Where zvbi stayed silent on a second copy it either already held that rating or refused
    // the code; we refuse the same codes, except MPAA "none given", which we report as level 0.
    std::optional<ZvbiRating> held;
    for (const auto& [i, kind] : stream.packetEnds) {
      if (kind != Kind::RatingSecondCopy) continue;
      if (auto z = events.current.find(i); z != events.current.end()) {
        held = z->second;
        continue;
      }
      auto ourFirst = std::prev(stream.packetEnds.find(i));
      while (ourFirst->second != Kind::RatingFirstCopy) --ourFirst;
      bool firstReported = ourReports.count(ourFirst->first) != 0;
      bool secondReported = ourReports.count(i) != 0;
      EXPECT_EQ(firstReported, secondReported) << "seed " << seed << ", pair " << i << ": copies differ";
      if (!secondReported) continue;
      Rating r = ourReports[i];
      bool mpaaNoneGiven = r == Rating{0, 0, 0};
      EXPECT_TRUE(mpaaNoneGiven || (held && SameRating(r, *held)))
          << "seed " << seed << ", pair " << i << ": we rated " << r << ", zvbi did not";
    }
    // The damaged packets and the other classes gave no report on either side (checked above).
  }
  EXPECT_GT(compared, 300) << "too few ratings compared for the check to mean much";
}

}  // namespace
