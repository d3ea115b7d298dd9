// The DVD navigator's two interfaces as the page's popup menu uses them: where playback is and
// what the disc holds, and the commands that move it. The playback graph supplies them.
#pragma once

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

struct DvdPlaybackLocation {
  ULONG title = 0;
  ULONG chapter = 0;
};

class IDvdInfo2 {
 public:
  virtual ~IDvdInfo2() = default;
  virtual HRESULT GetCurrentLocation(DvdPlaybackLocation* location) = 0;
  virtual HRESULT GetNumberOfChapters(ULONG title, ULONG* count) = 0;
  virtual HRESULT GetCurrentAudio(ULONG* count, ULONG* current) = 0;
  // A Windows language id (LCID).
  virtual HRESULT GetAudioLanguage(ULONG stream, DWORD* language) = 0;
  virtual HRESULT GetCurrentSubpicture(ULONG* count, ULONG* current, BOOL* disabled) = 0;
  virtual HRESULT GetSubpictureLanguage(ULONG stream, DWORD* language) = 0;
  virtual HRESULT GetCurrentAngle(ULONG* count, ULONG* current) = 0;
  // The menu button under a point of the video window's client area; fails where none is.
  virtual HRESULT GetButtonAtPosition(POINT point, ULONG* button) {
    (void)point, (void)button;
    return E_NOTIMPL;
  }
};

class IDvdControl2 {
 public:
  virtual ~IDvdControl2() = default;
  // 2: the title menu.
  virtual HRESULT ShowMenu(int menu) = 0;
  virtual HRESULT PlayChapter(ULONG chapter) = 0;
  virtual HRESULT SelectAudioStream(ULONG stream) = 0;
  virtual HRESULT SelectSubpictureStream(ULONG stream) = 0;
  virtual HRESULT SelectAngle(ULONG angle) = 0;
  virtual HRESULT PlayForwards(double rate) = 0;
  virtual HRESULT PlayBackwards(double rate) = 0;
  // The menu button under a point is selected, the selected one pressed.
  virtual HRESULT SelectAtPosition(POINT point) {
    (void)point;
    return E_NOTIMPL;
  }
  virtual HRESULT ActivateButton() { return E_NOTIMPL; }
};
