// What the recording-format pages ask of the program beyond the page frame: the configuration
// store, the current device and the others, the device's record-format support queries and the
// main window's message box. The program installs one host; the tests install a scripted one.
#pragma once

#include <array>
#include <vector>

#include "interfaces/record_format_params.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylConfigure;
class CWmfProfileManager;
struct WMProfileInfo;
using WmfProfileInfo = WMProfileInfo;

class IRecordPageHost {
 public:
  virtual ~IRecordPageHost() = default;

  virtual CVylConfigure* GetConfigure() = 0;
  virtual INT GetCurrentDeviceIndex() = 0;
  virtual INT GetDeviceCount() = 0;
  virtual CString GetDeviceDisplayName(INT index) = 0;
  // Whether the device's card descriptor has ATSC.
  virtual BOOL HasAtsc(INT index) = 0;
  virtual BOOL IsOnlyCaptureDevice() = 0;
  // The main window's message box: the pressed button (IDOK 1, IDCANCEL 2).
  virtual INT ShowMessageBox(const CString& text, const CString& caption, UINT type) = 0;

  // The device's record-format support mask (1 MPEG-1 ... 512 H.264).
  virtual BOOL GetCardSupportFormat(INT index, INT* formats) = 0;
  // The MPEG-family query of a format code (1 MPEG-1, 2 MPEG-2 or with `hd` its HD-input form,
  // 16 VCD, 32 SVCD, 64 DVD) with its outputs in query order (five for VCD and SVCD).
  virtual BOOL GetMpegSupportFormat(INT index, LONG formatCode, BOOL ntsc, BOOL hd, INT out[12]) = 0;
  // The H.264 profile and level masks (`hd`: the HD input's), and the offers of one profile and
  // level: encoder-option flags, size flags, a further value, minimum and maximum bit rate, a
  // further value, sample-rate flags, audio bit-rate flags, a further value.
  virtual BOOL GetH264SupportProfile(INT index, BOOL analog, BOOL hd, INT standard, INT* profiles, INT* levels) = 0;
  virtual BOOL GetH264SupportFormat(INT index, BOOL analog, BOOL hd, INT standard, INT profileMask, INT levelMask,
                                    INT out[9]) = 0;
  // AVI: the installed video and audio compressors, the formats of one audio compressor (18-byte
  // wave-format headers), and the capture pin's size flags (`hd`: the HD input's).
  virtual BOOL GetAviVideoCodecs(INT index, std::vector<CString>* names) = 0;
  virtual BOOL GetAviAudioCodecs(INT index, std::vector<CString>* names) = 0;
  virtual BOOL GetAviAudioFormats(INT index, const CString& codec, std::vector<std::array<BYTE, 18>>* formats) = 0;
  virtual BOOL GetCapturePinSizes(INT index, BOOL ntsc, BOOL hd, INT* sizes) = 0;
  // The current video window's input source (0 without one) and the capture query that takes a
  // source (the HD inputs' form): the Windows Media editor's sizes are the current source's.
  virtual INT GetCurrentInputSource() = 0;
  virtual BOOL GetCapturePinSizesForSource(INT index, INT source, INT standard, INT* sizes) = 0;
  virtual BOOL IsRecordFormatSupported(INT index, BOOL ntsc, const RecordFormatParams& record, BOOL analog) = 0;
  virtual BOOL IsRecordFormatSupportedEx(INT index, BOOL ntsc, const RecordFormatParams& record, BOOL analog) = 0;
  // The Windows Media system profiles the device's graph offers, appended; 0 when it cannot say.
  virtual BOOL GetWmfSystemProfiles(INT index, std::vector<WmfProfileInfo>* profiles) = 0;
  // The program's store of custom Windows Media profiles; null when there is none.
  virtual CWmfProfileManager* GetWmfProfileStore() = 0;
};

// Null until the program (or a test) installs one; the pages then fail to activate.
IRecordPageHost* GetRecordPageHost();
void SetRecordPageHost(IRecordPageHost* host);
