// What other modules see of the time-shift filter: its class identifiers, IZelkTSTimeShifter and
// the records that cross it. Header only: callers reach the filter through the COM layer.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_AVTimeShiftFilter, 0xF91970C3, 0xB5DF, 0x4728, 0xB7, 0x62, 0xB5, 0x32, 0x42, 0xE7, 0x7A, 0xF6);
DEFINE_GUID(CLSID_AVTimeShiftProperty, 0xFAB06E6E, 0xB1C9, 0x4308, 0x98, 0x8D, 0x7F, 0xCA, 0x19, 0x5E, 0xE8, 0x62);
DEFINE_GUID(IID_IZelkTSTimeShifter, 0x42ACF554, 0x3A49, 0x486D, 0xAF, 0x4A, 0x29, 0xFD, 0x4F, 0x1F, 0x2E, 0x6A);

// Ring file set-up. Set: path is the requested ring file. Get: path is a caller buffer of
// kTSBufferPathChars characters that receives the held name. Holds a pointer, so never stored.
struct TSBufferFileInfo {
  WCHAR* path;
  LONGLONG sizeMB;
  BYTE keep;  // nonzero: the ring file stays when released
};
inline constexpr int kTSBufferPathChars = 260;

// Filled by GetPIDs; the caller frees pids with CoTaskMemFree.
struct TSPIDList {
  ULONG count;
  LONG* pids;
};

// Engine states reported by GetState.
inline constexpr LONG kTimeShiftRunning = 0;
inline constexpr LONG kTimeShiftPaused = 1;
inline constexpr LONG kTimeShiftStopped = 2;

struct IZelkTSTimeShifter : IUnknown {
  // E_FAIL unless stopped.
  virtual HRESULT SetTimeShiftEnable(BOOL enable) = 0;
  virtual HRESULT GetTimeShiftEnable(BYTE* enable) = 0;
  // E_FAIL unless stopped, for a null path, a path without a folder separator, a volume with
  // 100 MB or less free, or a file that cannot be made.
  virtual HRESULT SetBufferFile(TSBufferFileInfo info) = 0;
  virtual HRESULT GetBufferFile(TSBufferFileInfo* info) = 0;
  virtual HRESULT ReleaseBufferFile() = 0;
  virtual HRESULT AddPIDs(ULONG count, const LONG* pids) = 0;
  virtual HRESULT RemovePIDs(ULONG count, const LONG* pids) = 0;
  // Resets every position, then removes and adds.
  virtual HRESULT ResetPIDs(ULONG removeCount, const LONG* removePids, ULONG addCount, const LONG* addPids) = 0;
  virtual HRESULT GetPIDs(TSPIDList* list) = 0;
  // Bytes held in the ring (0 until 1024 bytes were written since the start).
  virtual HRESULT GetWrittenLength(LONGLONG* length) = 0;
  // Offset from the oldest byte held; clamped into what the ring holds.
  virtual HRESULT SeekReadPosition(const LONGLONG* offset) = 0;
  virtual HRESULT GetReadPosition(LONGLONG* position) = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Resume() = 0;
  virtual HRESULT GetState(LONG* state) = 0;

 protected:
  ~IZelkTSTimeShifter() = default;
};
COM_INTERFACE(IZelkTSTimeShifter, IID_IZelkTSTimeShifter);
