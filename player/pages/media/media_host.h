// What the home and folder pages ask of the main window beyond the page frame: the device
// state, the loading display, message boxes and the configuration values they read. The
// program's main window implements it beside IPageFrame; a page finds it on its frame, and
// without it (the plain test frame, pagewalk) the pages take the defaults of MediaHostDefaults.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class IPageFrame;
class CVylPage;

class IMediaHost {
 public:
  virtual ~IMediaHost() = default;

  // -1 without a device.
  virtual int GetCurrentDeviceId() = 0;
  virtual bool IsDeviceInitDone() = 0;
  virtual bool IsFirstRunPending() = 0;
  virtual bool IsSuspended() = 0;
  // The "Loading" display while the page waits for the devices.
  virtual void ShowLoading(bool show) = 0;
  // The radio condition of the active device's configuration key.
  virtual bool IsRadioEnabled() = 0;
  // Whether the current device's card offers FM radio, DVB-T, DVB-S, ATSC or DMB-TH.
  virtual bool CardOffersRadio() = 0;
  // Whether the current video window records (state 3), and whether what it records is radio
  // (FM, or a digital source whose window is audio-only).
  virtual bool IsRecording() = 0;
  virtual bool IsRecordingRadio() = 0;
  // A message box of the main window; returns the button (IDOK 1, IDCANCEL 2).
  virtual int ShowMessageBox(const CString& text, const CString& caption, UINT type) = 0;
  virtual bool IsMessageBoxShown() = 0;
  // Marks a box as shown or gone; a nonzero deferred message is posted a second after it goes.
  virtual void SetMessageBoxState(bool shown, UINT deferredMessage) = 0;
  virtual void SetDeferredMessage(UINT message) = 0;
  virtual UINT GetDeferredMessage() = 0;
  // 2: the single-instance mutex existed but no running player window was found.
  virtual int GetInstanceState() = 0;
  // The application folder of the configuration store.
  virtual CString GetAppFolder() = 0;
  // Whether the main window runs only capture devices.
  virtual bool IsOnlyCaptureDevice() = 0;
};

// The host of a frame, or null when the frame is none.
IMediaHost* MediaHostOf(IPageFrame* frame);
// The host of the page's frame; a frame without it is said on the page (SayNoFramePart).
IMediaHost* MediaHostOf(const CVylPage& page);
