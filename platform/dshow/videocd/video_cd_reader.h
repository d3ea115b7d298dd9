// VideoCdReader: the tracks of a Video CD or Super Video CD, from a drive's device node or a
// .bin/.cue image, through libcdio and libiso9660. A track's MPEG data lies in mode-2 form-2
// sectors (2324 bytes each), which the kernel's ISO 9660 file system does not deliver whole, so
// they are read sector by sector here. Also unwraps a .DAT file that was copied with its RIFF
// CDXA wrapper (raw 2352-byte sectors). No libcdio type crosses this header.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoCdTrack {
  std::string name;      // as the disc names it, without the ";1" version
  uint32_t firstSector;  // logical sector number
  uint32_t sectors;
};

class VideoCdReader {
 public:
  VideoCdReader();
  ~VideoCdReader();
  VideoCdReader(const VideoCdReader&) = delete;
  VideoCdReader& operator=(const VideoCdReader&) = delete;

  // A device node, a .cue file or a .bin image. False when nothing readable is there.
  bool Open(const std::string& source);
  void Close();
  // Video CD (MPEGAV/*.DAT) or Super Video CD (MPEG2/*.MPG) tracks in name order; empty for a
  // disc that is neither.
  std::vector<VideoCdTrack> Tracks() const;
  // "MPEGAV", "MPEG2" or empty.
  std::string Kind() const;
  // The track's MPEG data, 2324 bytes per sector; false on a read error (what was read stays).
  bool ReadTrack(const VideoCdTrack& track, std::vector<uint8_t>* data) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The payload of a RIFF CDXA file (a Video CD track copied with its wrapper): 2324 bytes of each
// raw 2352-byte sector of its "data" chunk. False when the bytes are no RIFF CDXA file; a last
// sector cut short is dropped.
bool UnwrapCdxa(const std::vector<uint8_t>& file, std::vector<uint8_t>* payload);

CORVEXA_EXPORT_END
