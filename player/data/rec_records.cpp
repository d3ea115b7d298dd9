/*
 * Copies, compares and serialises the records of finished and running recordings. A recording
 * writes its own fields, then a file count, then each file's body through that file's own
 * Serialize. Loading follows the same order, so both branches must change together. The device
 * index takes no part in storing, assignment or comparison.
 */
#include "player/data/rec_records.h"

#include <cstdlib>

IMPLEMENT_SERIAL(CRecFileState, CObject, 1)
IMPLEMENT_SERIAL(CRecProgInfo, CObject, 1)

namespace {

// Fewest bytes of one file body: an empty narrow path and the state.
constexpr ULONGLONG kMinFileStateBytes = 1 + 4;

}  // namespace

void CRecFileState::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << path << static_cast<LONG>(state ? 1 : 0);
    return;
  }
  LONG stored = 0;
  ar >> path >> stored;
  state = stored == 1;
}

CRecProgInfo::CRecProgInfo(const CRecProgInfo& other) : CObject() {
  *this = other;
  // Assignment leaves the device index alone, so the copy constructor has to add it.
  deviceIndex = other.deviceIndex;
}

CRecProgInfo& CRecProgInfo::operator=(const CRecProgInfo& other) {
  if (this == &other) return *this;
  title = other.title;
  channel = other.channel;
  text3 = other.text3;
  start = other.start;
  end = other.end;
  text4 = other.text4;
  inputType = other.inputType;
  programNumber = other.programNumber;
  formatCode = other.formatCode;
  status = other.status;
  number5 = other.number5;
  files = other.files;
  return *this;
}

void CRecProgInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The three numbers after the fourth text come before input type and program number.
    ar << title << channel << text3 << start << end << text4 << formatCode << status << number5 << inputType
       << programNumber << static_cast<LONG>(files.size());
    for (CRecFileState& file : files) file.Serialize(ar);
    return;
  }
  ar >> title >> channel >> text3 >> start >> end >> text4 >> formatCode >> status >> number5 >> inputType >>
      programNumber;
  LONG count = 0;
  ar >> count;
  if (count < 0) throw CArchiveException(CArchiveException::badIndex);
  // Checked before memory is reserved, so a damaged count cannot ask for a huge list: a count of
  // 1000 needs at least 5000 bytes left in the archive.
  ar.RequireBytes(static_cast<ULONGLONG>(count) * kMinFileStateBytes);
  files.clear();
  files.reserve(static_cast<size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    files.emplace_back();
    files.back().Serialize(ar);
  }
}

bool CRecProgInfo::IsSameRecording(const CRecProgInfo& other) const {
  if (start != other.start) return false;
  if (title != other.title || channel != other.channel || text3 != other.text3 || text4 != other.text4) return false;
  if (formatCode != other.formatCode || status != other.status || number5 != other.number5 ||
      inputType != other.inputType || programNumber != other.programNumber) {
    return false;
  }
  struct tm mine {};
  struct tm theirs {};
  if (!end.GetLocalTm(&mine) || !other.end.GetLocalTm(&theirs)) return false;
  // Both conditions must hold: ends at 20:15:10 and 20:15:11 match, but 20:15:59 and 20:16:00 do
  // not, although they are one second apart.
  if (mine.tm_year != theirs.tm_year || mine.tm_mon != theirs.tm_mon || mine.tm_mday != theirs.tm_mday ||
      mine.tm_hour != theirs.tm_hour || mine.tm_min != theirs.tm_min || std::abs(mine.tm_sec - theirs.tm_sec) > 1) {
    return false;
  }
  // Only positions present in both lists are compared, so a record without files matches on its
  // other fields alone.
  for (size_t i = 0; i < files.size() && i < other.files.size(); ++i) {
    if (files[i].path.CompareNoCase(other.files[i].path) != 0) return false;
  }
  return true;
}

// Can return null for a stored null object, which the catalogue reader treats as damage.
CRecProgInfo* ReadRecProgInfo(CArchive& ar) {
  return static_cast<CRecProgInfo*>(ar.ReadOwnedObject(RUNTIME_CLASS(CRecProgInfo)));
}
