// Catalogue records of the recordings: one CRecProgInfo per recording, with one CRecFileState per
// file it wrote.
#pragma once

#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/object.h"
#include "platform/win32/types.h"

// One file of a recording.
class CRecFileState : public CObject {
  DECLARE_SERIAL(CRecFileState)

 public:
  CRecFileState() = default;
  CRecFileState(const WCHAR* filePath, bool fileState) : path(filePath), state(fileState) {}
  CRecFileState(const char* filePath, bool fileState) : path(filePath), state(fileState) {}
  CRecFileState(const CRecFileState& other) : CObject(), path(other.path), state(other.state) {}
  CRecFileState& operator=(const CRecFileState& other) {
    path = other.path;
    state = other.state;
    return *this;
  }
  ~CRecFileState() override = default;

  // Stored as the path and the state as an int; only 1 reads back as set.
  void Serialize(CArchive& ar) override;

  CString path;
  bool state = false;  // set when the recording that writes the file starts
};

// One recording.
class CRecProgInfo : public CObject {
  DECLARE_SERIAL(CRecProgInfo)

 public:
  // `underway` marks, in the catalogue only, the entry of a recording still being written; the
  // entry is completed when the recording ends, or mended at the next start after a crash.
  enum Status : LONG { recording = 0, stoppedEarly = 3, underway = 4 };

  CRecProgInfo() = default;
  // Every field, the device index too.
  CRecProgInfo(const CRecProgInfo& other);
  // Every stored field; the device index stays.
  CRecProgInfo& operator=(const CRecProgInfo& other);
  ~CRecProgInfo() override = default;

  void Serialize(CArchive& ar) override;

  // Same start to the second, same texts (case-sensitive) and numbers, ends within the same
  // minute and at most a second apart, and file paths equal ignoring case as far as the shorter
  // list goes.
  bool IsSameRecording(const CRecProgInfo& other) const;

  CString title;    // program name, channel text or external input name
  CString channel;  // channel text of tuner recordings
  CString text3;    // carried and compared only
  CTime start;
  CTime end;        // planned end while recording, real end once stopped
  CString text4;    // carried and compared only
  LONG inputType = 0;
  LONG programNumber = 0;
  LONG formatCode = 0;  // first number of the recording-format settings used
  LONG status = recording;
  LONG number5 = 0;
  std::vector<CRecFileState> files;  // in the order they were written
  LONG deviceIndex = 0;              // memory only
};

// Reads one CRecProgInfo object; the caller owns it. Throws the archive's exceptions, endOfFile
// after the last record. A reference to an object read before is refused, so a damaged archive
// can never hand one record out twice.
CRecProgInfo* ReadRecProgInfo(CArchive& ar);
