// What the page's on-screen displays, popup menus and caption settings ask of a device, by the
// device wrapper's own operation names. The main window hands the page one over its wrapper;
// the test frame may hold one that answers what a test gives it.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

struct PageVideoInfo {
  int width = 0;
  int height = 0;
  int64_t rate = 0;
  bool progressive = false;
};

struct PageInputSource {
  int type = 0;
  int index = 0;
  CString name;
};

class IPageDevice {
 public:
  virtual ~IPageDevice() = default;
  virtual BOOL GetSignalPresent(int device, int* present) = 0;
  virtual BOOL GetVideoInfo(int device, PageVideoInfo* info) = 0;
  virtual BOOL GetHDInputVideoInfo(int device, int* progressive, int* unused, int* width, int* height) = 0;
  virtual BOOL GetDtvSignalQuality(int device, int* quality) = 0;
  virtual BOOL GetAudioCurrentIndex(int device, int* index) = 0;
  virtual BOOL GetAvailableTVAudioModes(int device, int* mask) = 0;
  virtual BOOL GetDigitalAudioCount(int device, int* count) = 0;
  // The language code of audio track `track` as the stream gives it (8-bit).
  virtual BOOL GetAudioLanguage(int device, int track, std::string* code) = 0;
  // The TV audio standard of the device's program list (0 to 3).
  virtual int GetDefaultAudio(int device) = 0;
  virtual BOOL GetColorKey(int device, DWORD* key) = 0;
  // 1 when the device's renderer draws OSD items itself.
  virtual int IsOSDAvailable(int device) = 0;
  virtual HWND GetVideoWindow(int device) = 0;
  virtual std::vector<PageInputSource> GetInSources(int device) = 0;
  virtual BOOL IsSupportTeletext(int device) = 0;
  virtual BOOL IsSupportClosedCaption(int device) = 0;
  virtual BOOL IsClosedCaptionEnable(int device) = 0;
  virtual BOOL GetDVBSubtitlePageCount(int device, int* count) = 0;
  virtual BOOL GetDVBSubtitleCurrentPage(int device, int* page) = 0;
  virtual BOOL IsDVBSubtitleEnable(int device, int* on) = 0;
  virtual BOOL EnableDVBSubtitle(int device, int on) = 0;
  virtual BOOL SetAudioChannel(int device, int channel) = 0;
  // Bit 0 slot 1, bit 1 slot 2.
  virtual BOOL GetCamSlotsExistence(int device, int* slots) = 0;
  virtual BOOL SnakeCaEnterMenu(int device) = 0;
  virtual BOOL ZelkCaEnterMenu(int device, bool second) = 0;
  virtual BOOL SetCCServiceType(int device, int mode) = 0;
  virtual BOOL SetDTVCCServiceType(int device, int type) = 0;
  virtual BOOL SetDTVCCAttribute(int device, int attribute, int value) = 0;
  virtual BOOL SetCCUsedMode(int device, int mode) = 0;
};
