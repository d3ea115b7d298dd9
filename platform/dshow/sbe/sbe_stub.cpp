/*
 * Turns a sink profile into the bytes of a stub file and back, and moves those bytes to and from
 * disk. Encoding appends big-endian fields and closes them with a CRC; decoding checks size, magic
 * and CRC before it parses a single field, then hands the profile over only if every field holds
 * up. The encoder and decoder must walk the fields in the same order, so a change to one needs the
 * same change to the other and a new version number.
 */
#include "platform/dshow/sbe/sbe_stub.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/errors.h"
#include "platform/win32/whole_file.h"

#include "platform/mpegts/crc32.h"
#include "platform/mpegts/section_reader.h"

namespace {

constexpr BYTE kMagic[4] = {'C', 'V', 'S', 'B'};
constexpr WORD kVersion = 1;

void PutU8(std::vector<BYTE>* out, BYTE v) { out->push_back(v); }
void PutU16(std::vector<BYTE>* out, WORD v) {
  out->push_back(static_cast<BYTE>(v >> 8));
  out->push_back(static_cast<BYTE>(v));
}
void PutU32(std::vector<BYTE>* out, DWORD v) {
  // Highest byte first: 0x00000102 is written as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<BYTE>(v >> shift));
}
void PutText(std::vector<BYTE>* out, const std::string& text) {
  PutU16(out, static_cast<WORD>(text.size()));
  out->insert(out->end(), text.begin(), text.end());
}
void PutGuid(std::vector<BYTE>* out, const GUID& g) {
  PutU32(out, g.Data1);
  PutU16(out, g.Data2);
  PutU16(out, g.Data3);
  out->insert(out->end(), g.Data4, g.Data4 + 8);
}

GUID ReadGuid(SectionReader& r) {
  GUID g{};
  g.Data1 = r.u32be();
  g.Data2 = r.u16be();
  g.Data3 = r.u16be();
  for (BYTE& b : g.Data4) b = r.u8();
  return g;
}

std::string ReadText(SectionReader& r) {
  WORD length = r.u16be();
  // The length comes from the file, so it is checked against what is left before the string is
  // built from it. The error set here is picked up by DecodeSbeProfile's checks on the reader.
  if (!r.canRead(length)) {
    r.setError();
    return {};
  }
  std::string text(reinterpret_cast<const char*>(r.current()), length);
  r.bytes(length);
  return text;
}

}  // namespace

std::vector<BYTE> EncodeSbeProfile(const SbeProfile& profile) {
  std::vector<BYTE> out(kMagic, kMagic + 4);
  PutU16(&out, kVersion);
  PutU16(&out, static_cast<WORD>(profile.streams.size()));
  PutText(&out, profile.folder);
  PutText(&out, profile.baseName);
  PutU32(&out, profile.ringSize);
  for (const CMediaType& mt : profile.streams) {
    PutGuid(&out, mt.majortype);
    PutGuid(&out, mt.subtype);
    PutGuid(&out, mt.formattype);
    PutU8(&out, mt.bFixedSizeSamples ? 1 : 0);
    PutU8(&out, mt.bTemporalCompression ? 1 : 0);
    PutU32(&out, mt.lSampleSize);
    PutU32(&out, mt.cbFormat);
    if (mt.cbFormat > 0) out.insert(out.end(), mt.pbFormat, mt.pbFormat + mt.cbFormat);
  }
  // The CRC covers everything appended so far, so it has to come last.
  PutU32(&out, Crc32Mpeg2(out.data(), out.size()));
  return out;
}

bool DecodeSbeProfile(const std::vector<BYTE>& bytes, SbeProfile* profile, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  // 20 bytes is a stub with empty names and no streams. One stream without format bytes adds 58,
  // so folder "/a" and base name "b" with one such stream make 81.
  if (bytes.size() < 4 + 2 + 2 + 2 + 2 + 4 + 4) return fail("stub file too short");
  if (!std::equal(kMagic, kMagic + 4, bytes.begin())) return fail("not a stub file");
  // This CRC has no final inversion, so running it over the data and its own big-endian CRC gives
  // 0 for an intact stub. There is no need to cut the stored value out and compare it.
  if (Crc32Mpeg2(bytes.data(), bytes.size()) != 0) return fail("stub file damaged (CRC)");
  // The reader stops short of the CRC, which lets the remaining() test below demand that the
  // fields end exactly there.
  SectionReader r(bytes.data(), bytes.size() - 4);
  r.bytes(4);
  if (r.u16be() != kVersion) return fail("stub file of an unknown version");
  WORD count = r.u16be();
  if (count > kSbeMaxStreams) return fail("stub file names too many streams");
  // Parsing fills a local, so the caller's profile is unchanged on every failure.
  SbeProfile read;
  read.folder = ReadText(r);
  read.baseName = ReadText(r);
  read.ringSize = r.u32be();
  for (WORD i = 0; i < count && !r.error(); ++i) {
    CMediaType mt;
    mt.majortype = ReadGuid(r);
    mt.subtype = ReadGuid(r);
    mt.formattype = ReadGuid(r);
    mt.bFixedSizeSamples = r.u8() != 0;
    mt.bTemporalCompression = r.u8() != 0;
    mt.lSampleSize = r.u32be();
    DWORD formatLength = r.u32be();
    // Checked before SetFormat reads from the buffer; the limit also bounds what one stream can
    // make the decoder copy.
    if (formatLength > kSbeMaxFormatBytes || !r.canRead(formatLength)) return fail("stub file truncated");
    if (formatLength > 0) mt.SetFormat(r.current(), formatLength);
    r.bytes(formatLength);
    read.streams.push_back(mt);
  }
  if (r.error()) return fail("stub file truncated");
  if (r.remaining() != 0) return fail("stub file has trailing bytes");
  if (read.ringSize == 0 || read.baseName.empty() || read.folder.empty()) return fail("stub file incomplete");
  // The base name is joined to the folder to form the backing file's path, so a separator in it
  // could lead out of that folder.
  if (read.baseName.find('/') != std::string::npos) return fail("stub file names a bad backing file");
  *profile = std::move(read);
  return true;
}

bool SbePathHasFolder(const std::u16string& path) { return path.find(u'/') != std::u16string::npos; }

// Unlike DecodeSbeProfile, this needs a non-null error pointer. Each outcome of the bounded read
// gets its own text, while the codes only tell a missing file, a read fault and a bad format
// apart.
HRESULT ReadSbeStub(const std::string& path, SbeProfile* profile, std::string* error) {
  std::string text;
  switch (ReadWholeRegularFile(path, text, kSbeMaxStubBytes)) {
    case WholeFileRead::ok:
      break;
    case WholeFileRead::missing:
      *error = "no such file";
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case WholeFileRead::notRegular:
      *error = "not a regular file";
      return VFW_E_INVALID_FILE_FORMAT;
    case WholeFileRead::tooLarge:
      *error = "too large";
      return VFW_E_INVALID_FILE_FORMAT;
    default:
      *error = "cannot be read";
      return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  }
  const std::vector<BYTE> bytes(text.begin(), text.end());
  return DecodeSbeProfile(bytes, profile, error) ? S_OK : VFW_E_INVALID_FILE_FORMAT;
}

HRESULT WriteSbeStub(const std::string& path, const SbeProfile& profile) {
  const std::vector<BYTE> bytes = EncodeSbeProfile(profile);
  // The staging file lies beside the target, so the rename stays on one file system and replaces
  // the old stub in one step. The process id keeps two processes from sharing a staging name.
  const std::string staging = path + "-tmp." + std::to_string(getpid());
  // A name left by an earlier try (or a link placed there) is removed, never followed.
  unlink(staging.c_str());
  const int fd = open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return HRESULT_FROM_WIN32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal may interrupt the write before any byte is taken; that is retried, and a short
    // write goes on from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so the final name is not given to a file whose contents
  // have yet to reach the disk.
  const bool written = done == bytes.size() && fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is released even when writing
  // failed; the rename runs only if all before it succeeded.
  if (close(fd) != 0 || !written || rename(staging.c_str(), path.c_str()) != 0) {
    unlink(staging.c_str());
    return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }
  return S_OK;
}
