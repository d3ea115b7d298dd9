/*
 * Finds, counts and rewrites the length fields of AVI and ASF files that may still be growing. The
 * AVI half only reads: one function turns header bytes into the file offsets of the frame and
 * stream length fields, the other walks the chunks after the header and resumes from the offset it
 * left last time. The ASF half does the whole job in one call, working out the counts from the
 * file's size and patching them in place.
 */
#include "platform/dshow/record/header_refresh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/mpegts/section_reader.h"
#include "platform/win32/errors.h"

namespace {

// The top byte is widened to unsigned first, since shifting it as an int would reach the sign bit.
uint32_t Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t Le64(const BYTE* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
void PutLe64(BYTE* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The ASF objects by their GUIDs as they lie in the file (the first three fields little-endian).
constexpr BYTE kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr BYTE kAsfFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr BYTE kAsfData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// A short write counts as a failure.
bool WriteAt(int fd, uint64_t offset, const BYTE* data, size_t size) {
  return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

}  // namespace

// Fills *fields only on success; on any false return the caller's copy is untouched. The offsets
// count from the first byte of header, so they are file offsets only if the buffer starts at the
// beginning of the file.
bool FindAviLengthFields(const BYTE* header, size_t size, AviLengthFields* fields) {
  // "RIFF" size "AVI " then "LIST" size "hdrl" holding "avih" and one "LIST" "strl" per stream.
  SectionReader r(header, size);
  const BYTE* riff = r.bytes(4);
  r.skip(4);
  const BYTE* form = r.bytes(4);
  if (r.error() || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(form, "AVI ", 4) != 0) return false;
  const BYTE* list = r.bytes(4);
  // The list size includes the four bytes of "hdrl", hence listSize - 4 for what follows it.
  const uint32_t listSize = r.canRead(4) ? Le32(r.bytes(4)) : 0;
  const BYTE* hdrl = r.bytes(4);
  if (r.error() || std::memcmp(list, "LIST", 4) != 0 || std::memcmp(hdrl, "hdrl", 4) != 0 || listSize < 4 ||
      !r.canRead(listSize - 4))
    return false;
  AviLengthFields found;
  found.headerEnd = r.position() + (listSize - 4);
  bool main = false;
  // Walks the chunks of a list bounded by its size; a stream list is entered for its "strh".
  const size_t end = r.position() + (listSize - 4);
  while (r.position() + 8 <= end) {
    const size_t at = r.position();
    const BYTE* id = r.bytes(4);
    const uint32_t chunk = Le32(r.bytes(4));
    if (r.error() || chunk > end - r.position()) return false;
    if (std::memcmp(id, "avih", 4) == 0 && chunk >= 20) {
      // The frame total lies 16 bytes into the "avih" data, after the 8-byte chunk header, which
      // is why at least 20 bytes of data are required.
      found.totalFrames = at + 8 + 16;
      main = true;
    } else if (std::memcmp(id, "LIST", 4) == 0 && chunk >= 4 + 8 + 36) {
      // The size test above covers "strl" (4), the "strh" chunk header (8) and its data through
      // the length field (36). For a list at offset 100 the length is at 100 + 8 + 4 + 8 + 32 =
      // 152.
      const BYTE* kind = r.current();
      const BYTE* first = kind + 4;
      if (std::memcmp(kind, "strl", 4) == 0 && std::memcmp(first, "strh", 4) == 0)
        found.streamLengths.push_back(at + 8 + 4 + 8 + 32);
    }
    // Chunks are padded to even length without the size field saying so: 5 bytes of data occupy 6.
    r.skip(chunk + (chunk & 1));
  }
  if (!main || found.streamLengths.empty()) return false;
  // The "movi" list follows, after padding ("JUNK") the muxer may leave.
  for (size_t at = static_cast<size_t>(found.headerEnd); at + 12 <= size;) {
    const uint32_t chunk = Le32(header + at + 4);
    if (std::memcmp(header + at, "LIST", 4) == 0 && std::memcmp(header + at + 8, "movi", 4) == 0) {
      found.firstChunk = at + 12;
      break;
    }
    at += 8 + static_cast<size_t>(chunk) + (chunk & 1);
  }
  // The "movi" list must begin within the bytes passed in; too short a buffer fails the whole
  // search.
  if (found.firstChunk == 0) return false;
  *fields = std::move(found);
  return true;
}

// Start *at beyond the first RIFF header, since any RIFF met here sets *laterRiff. Counts are
// added to what *counts already holds, so keep both between calls and no chunk is counted twice.
bool CountAviChunks(const std::string& path, uint64_t* at, std::vector<AviChunkCount>* counts, bool* laterRiff) {
  // O_NONBLOCK keeps the open from hanging on a pipe; anything but a regular file then gets size
  // 0, skips the loop and returns false.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const uint64_t size = regular ? static_cast<uint64_t>(st.st_size) : 0;
  while (*at + 8 <= size) {
    BYTE chunk[12];
    if (pread(fd, chunk, sizeof chunk, static_cast<off_t>(*at)) < 8) break;
    const uint32_t length = Le32(chunk + 4);
    // A later RIFF ("AVIX") and its "movi" list are entered; everything else is stepped over.
    if ((std::memcmp(chunk, "RIFF", 4) == 0 || std::memcmp(chunk, "LIST", 4) == 0) && *at + 12 <= size) {
      if (chunk[0] == 'R') *laterRiff = true;
      *at += 12;
      // Only the 12 header bytes are passed, and the list's own size is ignored, so it need not be
      // filled in yet.
      continue;
    }
    // A 5-byte chunk at 100 ends at 100 + 8 + 5 + 1 = 114. If the file is shorter, *at stays at
    // 100 and the next call tries the chunk again.
    const uint64_t next = *at + 8 + length + (length & 1);
    if (next > size) break;  // not all there yet
    const bool digits = chunk[0] >= '0' && chunk[0] <= '9' && chunk[1] >= '0' && chunk[1] <= '9';
    // "01wb" gives stream 1. An id without two leading digits, such as "idx1", gets
    // counts->size(), which the next test rejects.
    const size_t stream = digits ? static_cast<size_t>((chunk[0] - '0') * 10 + (chunk[1] - '0')) : counts->size();
    if (stream < counts->size()) {
      ++(*counts)[stream].chunks;
      (*counts)[stream].bytes += length;
    }
    *at = next;
  }
  close(fd);
  return regular;
}

HRESULT RefreshAsfHeader(const std::string& path, int64_t duration) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  HRESULT result = S_FALSE;  // not (yet) a whole ASF header
  BYTE header[64 * 1024];
  struct stat st {};
  const ssize_t got = pread(fd, header, sizeof header, 0);
  if (got > 30 && fstat(fd, &st) == 0 && std::memcmp(header, kAsfHeader, 16) == 0) {
    const uint64_t headerSize = Le64(header + 16);
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(headerSize, static_cast<uint64_t>(got)));
    uint64_t properties = 0;
    // Sub-objects follow the 30-byte header object's own fields.
    for (size_t at = 30; at + 24 <= limit;) {
      const uint64_t objectSize = Le64(header + at + 16);
      // An object smaller than its own 24-byte header would stall the loop, for instance with size
      // 0; one larger than the rest would lead past the bytes read.
      if (objectSize < 24 || objectSize > limit - at) break;
      if (std::memcmp(header + at, kAsfFileProperties, 16) == 0 && objectSize >= 104) properties = at;
      at += static_cast<size_t>(objectSize);
    }
    const uint64_t data = headerSize;
    // The header object and the data object's 50-byte head must both lie within the 64 KiB read,
    // else the result stays S_FALSE and nothing is written.
    if (properties && data + 50 <= static_cast<uint64_t>(got) && std::memcmp(header + data, kAsfData, 16) == 0) {
      const BYTE* p = header + properties + 24;
      const uint64_t prerollMs = Le64(p + 56);
      const uint32_t packetSize = Le32(p + 68);
      const uint64_t size = static_cast<uint64_t>(st.st_size);
      // Division drops a partly written last packet. With size 10000, data at 1000 and 3200-byte
      // packets, 8950 / 3200 gives 2 packets, so the file size is stated as 1050 + 6400 = 7450.
      const uint64_t packets = packetSize && size > data + 50 ? (size - data - 50) / packetSize : 0;
      BYTE fileSize[8], count[8], play[8], send[8], dataSize[8];
      PutLe64(fileSize, data + 50 + packets * packetSize);
      PutLe64(count, packets);
      // Play duration includes the preroll, converted from milliseconds to 100-ns units; send
      // duration leaves it out.
      PutLe64(play, static_cast<uint64_t>(duration) + prerollMs * 10000);
      PutLe64(send, static_cast<uint64_t>(duration));
      PutLe64(dataSize, 50 + packets * packetSize);
      // The chain stops at the first failed write, and fields written before it keep their new
      // values.
      const bool written = WriteAt(fd, properties + 24 + 16, fileSize, 8) &&
                           WriteAt(fd, properties + 24 + 32, count, 8) &&
                           WriteAt(fd, properties + 24 + 40, play, 8) && WriteAt(fd, properties + 24 + 48, send, 8) &&
                           WriteAt(fd, data + 16, dataSize, 8) && WriteAt(fd, data + 40, count, 8);
      result = written ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
  }
  close(fd);
  return result;
}
