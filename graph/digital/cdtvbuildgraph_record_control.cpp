// Record control (the current record file's name, size and free space, the host's notify
// window), the next numbered part of a running recording, and the H.264 record settings the
// object accepts.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/psi/program_records.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/win32/utf.h"

// ---- IRecordControl2 ----

HRESULT CDTVBuildGraph::GetRecordStatus(LONG* status) {
  if (!status) return E_POINTER;
  // Recordings cannot be paused.
  *status = 0;
  return S_OK;
}

HRESULT CDTVBuildGraph::GetRecordFileName(char* buffer, INT size) {
  // A negative size has to be refused here, because the cast to size_t would turn it into a huge
  // length.
  if (!buffer || size <= 0) return E_POINTER;
  // Cut to the caller's size, always terminated there.
  CopyTextField(buffer, static_cast<size_t>(size), RecordFile());
  return S_OK;
}

HRESULT CDTVBuildGraph::GetRecordFileNameW(WCHAR* buffer, INT count) {
  // The count is in characters, while the narrow version counts bytes.
  if (!buffer || count <= 0) return E_POINTER;
  CopyTextField(buffer, static_cast<size_t>(count), RecordFile());
  return S_OK;
}

// Asks the sources in order: stream counter, FileWrite filter, MP4 multiplexer, then the file on
// disk. The first two settle the matter when present: their error is returned, with zero bytes,
// and no further source is tried.
HRESULT CDTVBuildGraph::GetRecordFileSize(ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  *bytes = 0;
  if (!m_ZelkFilters.IsStreamCountNull()) {
    LONGLONG total = 0;
    HRESULT hr = m_ZelkFilters.GetStreamByteCount(&total);
    if (SUCCEEDED(hr)) *bytes = static_cast<ULONGLONG>(total);
    return hr;
  }
  if (!m_ZelkFilters.IsFileWriteNull()) {
    LONGLONG length = 0, unused = 0;
    HRESULT hr = m_ZelkFilters.GetFileWriteSize(&length, &unused);
    if (SUCCEEDED(hr)) *bytes = static_cast<ULONGLONG>(length);
    return hr;
  }
  // Only this source may fail without ending the search; the length of the file is then used.
  if (HasMp4Multiplexer()) {
    LONGLONG written = 0;
    if (SUCCEEDED(ReadMp4WrittenSize(&written))) {
      *bytes = static_cast<ULONGLONG>(written);
      return S_OK;
    }
    // A multiplexer that cannot say what it wrote: the file says.
  }
  std::string path = Utf16ToUtf8(RecordFile());
  struct stat info {};
  // An empty name, with nothing recorded yet, fails here just as a missing file does.
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return E_FAIL;
  *bytes = static_cast<ULONGLONG>(info.st_size);
  return S_OK;
}

// This body only reports failure and leaves its argument alone, so the size of an MP4 recording is
// taken from the file.
HRESULT CDTVBuildGraph::ReadMp4WrittenSize(LONGLONG*) { return E_FAIL; }

HRESULT CDTVBuildGraph::GetRecordDiskFreeSpace(ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  std::string path = Utf16ToUtf8(RecordFile());
  if (path.empty()) return E_FAIL;
  // The record file's folder stands for the drive.
  size_t slash = path.find_last_of('/');
  // The slash is kept, so "/rec/a.mp4" gives "/rec/" and "/a.mp4" gives "/" rather than an empty
  // string. A bare name means the current directory.
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize; f_bsize steps in only
  // if that is zero. The count is widened to 64 bits before the multiplication: 1000 blocks of
  // 4096 bytes give 4096000.
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return E_FAIL;
  *bytes = static_cast<ULONGLONG>(info.f_bavail) * (info.f_frsize ? info.f_frsize : info.f_bsize);
  return S_OK;
}

HRESULT CDTVBuildGraph::SetRecordNotifyWindow(HWND window, UINT message) {
  // Window and message change together under the lock, so a reader holding the same lock never
  // sees a new window with an old message.
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_hRecordNotifyWnd = window;
  m_uRecordNotifyMsg = message;
  return S_OK;
}

// ---- The next part ----

HRESULT CDTVBuildGraph::StartNextRecordFile() {
  {
    // An empty base name means there is no numbered recording to continue. The lock covers this
    // test alone: the mutex is taken again below, and a std::mutex must not be locked twice by one
    // thread.
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    if (!m_record.m_wszRecordBaseFile[0]) return S_FALSE;
  }
  ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter();
  // Stays 0 without a time shifter, which then counts as switched off.
  BYTE enabled = 0;
  if (shifter) shifter->GetTimeShiftEnable(&enabled);
  const bool makerTimeShift = !m_ZelkFilters.IsTimeShiftNull();
  // Either form of time shifting skips the size test. For a plain recording 2000 bytes still
  // returns with nothing changed and 2001 goes on; a size that cannot be read also goes on.
  if (!makerTimeShift && !enabled) {
    ULONGLONG size = 0;
    // A part this small is not worth closing.
    if (SUCCEEDED(GetRecordFileSize(&size)) && size <= 2000) return S_OK;
  }
  // Waits up to a second for a pending state change and remembers the state for the end. Without
  // media control it stays State_Stopped, so the graph is neither stopped nor restarted here.
  OAFilterState state = State_Stopped;
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  if (state != State_Stopped) Stop();

  // The name is copied under the lock and used after it is released. If Advance refuses, next
  // stays empty: no file is switched and nobody is notified, but the graph still returns to its
  // former state.
  WCHAR next[kRecordNameChars] = {};
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    if (m_record.Advance()) std::memcpy(next, m_record.m_wszRecordFile, sizeof(next));
  }
  if (next[0]) {
    if (makerTimeShift) {
      WCHAR current[kRecordNameChars] = {};
      m_ZelkFilters.GetTimeShiftFileName(current);
      // The new name with the five values of the filter's record, read back.
      LONG record[6] = {};
      m_ZelkFilters.TimeShiftMethod4(record);
      m_ZelkFilters.SetTimeShiftFile(next, record[1], record[2], record[3], record[4], record[5]);
    } else if (enabled && shifter) {
      TSBufferFileInfo info{next, m_TSBufferParam.sizeMB, static_cast<BYTE>(m_TSBufferParam.keep ? 1 : 0)};
      shifter->SetBufferFile(info);
    } else {
      // The position is read before the switch and added to the earlier parts: 600 seconds already
      // recorded plus a position of 300 make 900. If it cannot be read, the total stays as it was.
      double position = 0;
      if (SUCCEEDED(BasePosition(&position))) {
        std::lock_guard<std::mutex> lock(m_record.Mutex());
        m_record.m_dRecordedDuration += position;
      }
      SwitchRecordWriter(CurrentRecordWriters(), next, WriterOrder::FileWriteThenStockThenMp4);
    }
    NotifyNewRecordFile();
  }
  // A graph that was stopped when the call came stays stopped.
  if (state == State_Running)
    Run();
  else if (state == State_Paused)
    Pause();
  return S_OK;
}

// ---- IH264RecordSupportFormat ----

HRESULT CDTVBuildGraph::GetH264RecordCaps(LONG, LONG streamType, LONG resolution, LONG* profileMask, LONG* mask2,
                                          LONG* mask3, LONG* minRate, LONG* maxRate, LONG* mask6, LONG* mask7,
                                          LONG* mask8, LONG* mask9) {
  // Other stream types are refused before any output is written.
  if (streamType != 1 && streamType != 4) return E_NOTIMPL;
  LONG maximum = 5000;
  if (resolution != 0x8000) {
    // Each case is one single flag. A combination such as 3 matches none and gets the default of
    // 5000.
    switch (resolution) {
      case 1: maximum = 64; break;
      case 2: maximum = 192; break;
      case 4: maximum = 384; break;
      case 8: maximum = 768; break;
      case 16: maximum = 2000; break;
      case 32:
      case 64: maximum = 4000; break;
      default: maximum = 5000; break;
    }
  }
  // Every output is optional, so a caller may ask for just the values it needs.
  auto put = [](LONG* out, LONG value) {
    if (out) *out = value;
  };
  put(profileMask, streamType == 1 ? 1 : 3);
  put(mask2, 98);
  put(mask3, 31);
  put(minRate, 0);
  put(maxRate, maximum);
  put(mask6, 7);
  put(mask7, 7);
  put(mask8, 4092);
  put(mask9, 0x7FFF);
  return S_OK;
}

HRESULT CDTVBuildGraph::IsH264RecordParamSupported(LONG reserved, LONG streamType, LONG resolution, LONG profile,
                                                   LONG, LONG value3, LONG rate4, LONG rate5, LONG value6,
                                                   LONG value7, LONG value8, LONG value9) {
  // The limits come from GetH264RecordCaps, so the query and this check cannot drift apart. The
  // fifth parameter has no name and takes no part in the test.
  LONG caps[9] = {};
  if (FAILED(GetH264RecordCaps(reserved, streamType, resolution, &caps[0], &caps[1], &caps[2], &caps[3], &caps[4],
                               &caps[5], &caps[6], &caps[7], &caps[8])))
    return E_FAIL;
  const LONG minimum = caps[3], maximum = caps[4];
  // Flag values pass if they share at least one bit with the mask, so zero fails. Rates are
  // inclusive: with resolution 4 the maximum is 384, so 384 fits and 385 does not. Profile 2 fails
  // for stream type 1, whose mask is 1, but passes for type 4, whose mask is 3.
  const bool fits = (profile & caps[0]) && (value3 & caps[2]) && rate4 >= minimum && rate4 <= maximum &&
                    rate5 >= minimum && rate5 <= maximum && (value6 & caps[5]) && (value7 & caps[6]) &&
                    (value8 & caps[7]) && (value9 & caps[8]);
  return fits ? S_OK : E_FAIL;
}

HRESULT CDTVBuildGraph::GetH264RecordProfileCaps(LONG, LONG* first, LONG* second, LONG* third) {
  if (first) *first = 5;
  if (second) *second = 0xFFFF;
  if (third) *third = 31;
  return S_OK;
}
