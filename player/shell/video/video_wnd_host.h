// What a video window asks of the main window it sits on. The main window answers through
// PageFrameVideoHost (its page-frame side) until it implements this itself; a test gives its own.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

class CWnd;
class CVideoWnd;
class CRecProgInfo;
class IPageFrame;

// The stored snapshot settings: how many pictures, how far apart (ms), in which format (0 BMP,
// 1 TIFF, 2 JPEG, 3 GIF, 4 PNG) and folder.
struct SnapshotSettings {
  int times = 1;
  int intervalMs = 1000;
  int format = 2;
  std::u16string folder;
};

class IVideoWndHost {
 public:
  virtual ~IVideoWndHost() = default;
  virtual CWnd* GetMainWnd() = 0;
  virtual CVideoWnd* GetCurrentVideoWnd() = 0;
  // Makes the window current (drops a pending channel-number entry).
  virtual void SetCurrentVideoWnd(CVideoWnd* wnd) = 0;
  virtual bool IsMultiView() = 0;
  virtual bool IsParentalUnlocked() = 0;
  // The current video window's OSD items need popups of their own (layered road).
  virtual bool IsOsdWindowNeeded() = 0;
  virtual int GetMainMute() = 0;
  virtual int GetAspectMode() = 0;
  // The screen's aspect (0 5:4, 1 4:3, 2 16:9, 3 16:10).
  virtual int GetAspectIndex() = 0;
  // The active page's id (3 live TV, 4 time-shift, 22 video playback, 25 music); 0 without one.
  virtual int GetActivePageId() = 0;
  // The active page's command handler.
  virtual void RunPageCommand(UINT command) = 0;
  // The title bar, when the main window shows one.
  virtual CWnd* GetTitleBar() = 0;
  // A resource image as a new bitmap the caller deletes; null when it does not load.
  virtual HBITMAP LoadImage(int imageId, bool alpha) = 0;
  // The shared images: the radio animation frames (index 0, 1, ...) and the locked (2509) and
  // released (2510) marks; not owned, null when missing.
  virtual HBITMAP GetAnimationFrame(size_t index) = 0;
  virtual HBITMAP GetSharedImage(int imageId) = 0;

  // The picture's size changed: the overscan of the current window's source is applied again
  // from its device key. True when that source is digital (5 to 10).
  virtual bool ReapplyOverscan() = 0;

  // False when the settings cannot be read.
  virtual bool GetSnapshotSettings(SnapshotSettings* settings) = 0;

  // Play list.
  virtual bool GetPlayShuffle() = 0;
  virtual bool GetPlayRepeat() = 0;
  virtual int IsAc3Enabled(int device) = 0;
  // How many recordings the recorded-program list holds, and the one `step` (+1 next, -1
  // previous) from the one that is the same recording as `current`; null when there is none.
  virtual size_t GetRecordedProgramCount() = 0;
  virtual const CRecProgInfo* GetNeighbourRecording(const CRecProgInfo& current, int step) = 0;
  // The recording of `device` gained a file: its catalogue entry follows.
  virtual void RecordingFileAdded(int /*device*/) {}
};

// The answers an IPageFrame can give; the rest are "none".
std::unique_ptr<IVideoWndHost> MakePageFrameVideoHost(IPageFrame* frame);
