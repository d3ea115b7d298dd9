// The DVD Navigator's class and its two interfaces, IDvdControl2 (commands that move the disc's
// program) and IDvdInfo2 (where it is and what the disc holds), with the value sets they use.
// The calls made here are the ones this program makes; every command takes its flags and an
// optional command object, which this navigator never hands out (commands complete at once).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/types.h"

DS_GUID(CLSID_DVDNavigator, 0x9B8C4620, 0x2C1A, 0x11D0, 0x84, 0x93, 0x00, 0xA0, 0x24, 0x38, 0xAD, 0x48);
DS_GUID(IID_IDvdControl2, 0x33BC7430, 0xEEC0, 0x11D2, 0x82, 0x01, 0x00, 0xA0, 0xC9, 0xD7, 0x48, 0x42);
DS_GUID(IID_IDvdInfo2, 0x34151510, 0xEEC0, 0x11D2, 0x82, 0x01, 0x00, 0xA0, 0xC9, 0xD7, 0x48, 0x42);

#define VFW_E_DVD_OPERATION_INHIBITED static_cast<HRESULT>(0x80040276u)
#define VFW_E_DVD_INVALIDDOMAIN static_cast<HRESULT>(0x80040277u)
#define VFW_E_DVD_NO_BUTTON static_cast<HRESULT>(0x80040278u)

enum DVD_DOMAIN {
  DVD_DOMAIN_FirstPlay = 1,
  DVD_DOMAIN_VideoManagerMenu = 2,
  DVD_DOMAIN_VideoTitleSetMenu = 3,
  DVD_DOMAIN_Title = 4,
  DVD_DOMAIN_Stop = 5
};

enum DVD_MENU_ID {
  DVD_MENU_Title = 2,
  DVD_MENU_Root = 3,
  DVD_MENU_Subpicture = 4,
  DVD_MENU_Audio = 5,
  DVD_MENU_Angle = 6,
  DVD_MENU_Chapter = 7
};

enum DVD_RELATIVE_BUTTON {
  DVD_Relative_Upper = 1,
  DVD_Relative_Lower = 2,
  DVD_Relative_Left = 3,
  DVD_Relative_Right = 4
};

struct DVD_HMSF_TIMECODE {
  BYTE bHours = 0;
  BYTE bMinutes = 0;
  BYTE bSeconds = 0;
  BYTE bFrames = 0;
};

struct DVD_PLAYBACK_LOCATION2 {
  ULONG TitleNum = 0;
  ULONG ChapterNum = 0;
  DVD_HMSF_TIMECODE TimeCode;
  ULONG TimeCodeFlags = 0;
};

// Time-code flags: the frame rate the frames count in.
inline constexpr ULONG DVD_TC_FLAG_25fps = 0x00000001;
inline constexpr ULONG DVD_TC_FLAG_30fps = 0x00000002;

struct IDvdCmd;

struct IDvdControl2 : IUnknown {
  // A VIDEO_TS folder, an .ifo file in one, a disc image or a drive's device node.
  virtual HRESULT SetDVDDirectory(LPCWSTR path) = 0;
  virtual HRESULT PlayTitle(ULONG title, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayChapterInTitle(ULONG title, ULONG chapter, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayChapter(ULONG chapter, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayAtTime(DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayPrevChapter(DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayNextChapter(DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayForwards(double speed, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT PlayBackwards(double speed, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT ShowMenu(DVD_MENU_ID menu, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON direction) = 0;
  virtual HRESULT ActivateButton() = 0;
  virtual HRESULT SelectButton(ULONG button) = 0;
  virtual HRESULT SelectAndActivateButton(ULONG button) = 0;
  // A point of the picture as the video window shows it (client pixels of the renderer).
  virtual HRESULT SelectAtPosition(POINT point) = 0;
  virtual HRESULT ActivateAtPosition(POINT point) = 0;
  virtual HRESULT SelectAudioStream(ULONG stream, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT SelectSubpictureStream(ULONG stream, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT SetSubpictureState(BOOL on, DWORD flags, IDvdCmd** cmd) = 0;
  virtual HRESULT SelectAngle(ULONG angle, DWORD flags, IDvdCmd** cmd) = 0;

 protected:
  ~IDvdControl2() = default;
};
COM_INTERFACE(IDvdControl2, IID_IDvdControl2);

struct IDvdInfo2 : IUnknown {
  virtual HRESULT GetCurrentDomain(DVD_DOMAIN* domain) = 0;
  virtual HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) = 0;
  virtual HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* total, ULONG* timeCodeFlags) = 0;
  virtual HRESULT GetCurrentButton(ULONG* buttonsAvailable, ULONG* currentButton) = 0;
  virtual HRESULT GetCurrentAngle(ULONG* anglesAvailable, ULONG* currentAngle) = 0;
  virtual HRESULT GetCurrentAudio(ULONG* streamsAvailable, ULONG* currentStream) = 0;
  virtual HRESULT GetCurrentSubpicture(ULONG* streamsAvailable, ULONG* currentStream, BOOL* disabled) = 0;
  // A Windows language id; 0 when the disc names none.
  virtual HRESULT GetAudioLanguage(ULONG stream, DWORD* language) = 0;
  virtual HRESULT GetSubpictureLanguage(ULONG stream, DWORD* language) = 0;
  virtual HRESULT GetNumberOfChapters(ULONG title, ULONG* chapters) = 0;
  virtual HRESULT GetNumberOfTitles(ULONG* titles) = 0;
  virtual HRESULT GetDVDDirectory(LPWSTR buffer, ULONG size, ULONG* actualSize) = 0;
  // The menu button under a point (as SelectAtPosition takes it); fails where none is.
  virtual HRESULT GetButtonAtPosition(POINT point, ULONG* button) = 0;

 protected:
  ~IDvdInfo2() = default;
};
COM_INTERFACE(IDvdInfo2, IID_IDvdInfo2);

CORVEXA_EXPORT_END
