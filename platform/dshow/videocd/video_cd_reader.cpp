/*
 * Finds the MPEG tracks of a Video CD or Super Video CD image through its ISO 9660 folders and
 * reads their data sector by sector with libcdio. Open gathers everything in a new State and
 * installs it only on success; the other members answer from that State, so a track given to
 * ReadTrack has to come from the disc now open. UnwrapCdxa stands apart: it takes the same kind of
 * data out of a copied track file and needs no open disc.
 */
#include "platform/dshow/videocd/video_cd_reader.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32/debug.h"

namespace {

constexpr size_t kForm2Data = 2324;
constexpr size_t kForm2Raw = 2336;  // sub-header 8, data 2324, EDC 4
constexpr size_t kRawSector = 2352;  // sync 12, header 4, sub-header 8, data, EDC 4
// Sync, header and sub-header come first: 12 + 4 + 8 = 24. The data then ends at 2348, just before
// the EDC.
constexpr size_t kRawDataOffset = 24;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// libcdio's own handler ends the process on an error message ("not recognized as a CUE file"),
// so one damaged cue sheet took the player down: its messages go to the debug log instead.
void LogCdioMessage(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN || message == nullptr) return;
  OutputDebugStringA((std::string("[VideoCD] ") + message + "\n").c_str());
}

// The handler is global to libcdio, so one installation serves all readers. It has to be in place
// before cdio_open, which may already report an error.
void KeepCdioMessagesFromEndingTheProcess() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(LogCdioMessage); });
}

// The top byte is widened before its shift, since as an int a value of 0x80 or more would run into
// the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

struct VideoCdReader::State {
  // Owned, and released by Close. Null when a plain ISO 9660 image was opened; the track list is
  // then empty.
  CdIo_t* cdio = nullptr;
  std::string kind;
  std::vector<VideoCdTrack> tracks;
};

VideoCdReader::VideoCdReader() = default;

VideoCdReader::~VideoCdReader() { Close(); }

void VideoCdReader::Close() {
  if (state_ && state_->cdio != nullptr) cdio_destroy(state_->cdio);
  state_.reset();
}

// The disc opened before is closed first, so after a failure the reader is empty. True does not
// promise tracks: a data disc opens with an empty list.
bool VideoCdReader::Open(const std::string& source) {
  Close();
  KeepCdioMessagesFromEndingTheProcess();
  auto state = std::make_unique<State>();
  state->cdio = cdio_open(source.c_str(), DRIVER_UNKNOWN);
  // A plain ISO 9660 image is no CD image libcdio opens: it is read for its folders alone (it
  // cannot hold form-2 sectors, so it has no tracks to play).
  iso9660_t* image = state->cdio == nullptr ? iso9660_open(source.c_str()) : nullptr;
  if (state->cdio == nullptr && image == nullptr) return false;
  auto readdir = [&](const std::string& path) {
    return state->cdio != nullptr ? iso9660_fs_readdir(state->cdio, path.c_str()) : iso9660_ifs_readdir(image, path.c_str());
  };
  // The first folder with matching files names the kind, so MPEG2 is looked at only when MPEGAV is
  // missing or has no .DAT file.
  for (const char* folder : {"MPEGAV", "MPEG2"}) {
    CdioList_t* entries = readdir(std::string("/") + folder);
    if (entries == nullptr) continue;
    const std::string extension = std::string(folder) == "MPEGAV" ? ".DAT" : ".MPG";
    for (CdioListNode_t* node = _cdio_list_begin(entries); node != nullptr; node = _cdio_list_node_next(node)) {
      auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
      if (stat == nullptr || stat->type != iso9660_stat_s::_STAT_FILE) continue;
      std::string name = stat->filename;
      // ISO 9660 names may end in a version: "TRACK.DAT;1" becomes "TRACK.DAT", or the extension
      // test below would fail.
      if (const size_t version = name.find(';'); version != std::string::npos) name.resize(version);
      const std::string upper = Upper(name);
      if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, extension) != 0) continue;
      // The directory records size form-2 files in 2048-byte units.
      state->tracks.push_back(VideoCdTrack{name, static_cast<uint32_t>(stat->lsn), (stat->size + 2047) / 2048});
    }
    iso9660_filelist_free(entries);
    if (!state->tracks.empty()) {
      state->kind = folder;
      break;
    }
  }
  // Files found in a plain image are dropped again, because ReadTrack would have no libcdio handle
  // to read them with.
  if (image != nullptr) {
    iso9660_close(image);
    state->tracks.clear();
    state->kind.clear();
  }
  std::sort(state->tracks.begin(), state->tracks.end(),
            [](const VideoCdTrack& a, const VideoCdTrack& b) { return Upper(a.name) < Upper(b.name); });
  state_ = std::move(state);
  return true;
}

std::vector<VideoCdTrack> VideoCdReader::Tracks() const { return state_ ? state_->tracks : std::vector<VideoCdTrack>{}; }

std::string VideoCdReader::Kind() const { return state_ ? state_->kind : std::string(); }

// Stops at the first sector that cannot be read and returns false, with the sectors before it left
// in data.
bool VideoCdReader::ReadTrack(const VideoCdTrack& track, std::vector<uint8_t>* data) const {
  if (!state_ || state_->cdio == nullptr || data == nullptr) return false;
  data->clear();
  data->reserve(static_cast<size_t>(track.sectors) * kForm2Data);
  uint8_t sector[kForm2Raw];
  for (uint32_t i = 0; i < track.sectors; ++i) {
    // The last argument asks for form 2, which fills the 2336-byte buffer from the sub-header on;
    // the data therefore starts at byte 8.
    if (cdio_read_mode2_sector(state_->cdio, sector, static_cast<lsn_t>(track.firstSector + i), true) != DRIVER_OP_SUCCESS) {
      return false;
    }
    data->insert(data->end(), sector + 8, sector + 8 + kForm2Data);
  }
  return true;
}

// Succeeds at the first "data" chunk, even one too short for a whole sector, which gives an empty
// payload. A wrong header leaves payload untouched; a missing "data" chunk leaves it empty.
bool UnwrapCdxa(const std::vector<uint8_t>& file, std::vector<uint8_t>* payload) {
  if (payload == nullptr || file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "CDXA", 4) != 0) {
    return false;
  }
  payload->clear();
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint32_t length = Le32(file.data() + at + 4);
    const size_t body = at + 8;
    // A length reaching past the file is cut to what is there: a chunk claiming 4704 bytes with
    // 4000 present yields one sector.
    const size_t end = std::min(file.size(), body + static_cast<size_t>(length));
    if (std::memcmp(file.data() + at, "data", 4) == 0) {
      for (size_t sector = body; sector + kRawSector <= end; sector += kRawSector) {
        payload->insert(payload->end(), file.begin() + static_cast<std::ptrdiff_t>(sector + kRawDataOffset),
                        file.begin() + static_cast<std::ptrdiff_t>(sector + kRawDataOffset + kForm2Data));
      }
      return true;
    }
    // A 16-byte chunk at 12 has its body at 20 and the next chunk at 36; with 17 bytes the next
    // one is at 38.
    at = body + length + (length & 1);  // chunks are padded to an even length
  }
  return false;
}
