// IAMLine21Decoder: the line-21 (closed caption) decoder's controls, in the platform's slot
// order, with its value sets.
#pragma once

#include "platform/win32/export.h"
// Declares the interface through which a caller controls the line-21 caption decoder, with the
// identifiers and enums its calls need. Choosing a service and switching captions on are separate
// settings, as are the bitmap format and the way the background is drawn. Apart from the decoder
// level, which can only be read, each setting has a Get and a Set method.
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"

DS_GUID(IID_IAMLine21Decoder, 0x6E8D4A21, 0x310C, 0x11D0, 0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7);
// Differs from the interface identifier above only in the last digit of the first field, 20
// against 21, so the two are easily confused.
DS_GUID(CLSID_Line21Decoder, 0x6E8D4A20, 0x310C, 0x11D0, 0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7);
DS_GUID(CLSID_Line21Decoder2, 0xE4206432, 0x01A1, 0x4BEE, 0xB3, 0xE1, 0x37, 0x02, 0xC8, 0xED, 0xC5, 0x74);

enum AM_LINE21_CCLEVEL { AM_L21_CCLEVEL_TC2 = 0 };
// Unlisted values count up from zero, which makes XDS 5; DefChannel then jumps to 10 and Invalid
// follows as 11. A new entry placed in the middle would renumber those after it.
enum AM_LINE21_CCSERVICE {
  AM_L21_CCSERVICE_None = 0,
  AM_L21_CCSERVICE_Caption1,
  AM_L21_CCSERVICE_Caption2,
  AM_L21_CCSERVICE_Text1,
  AM_L21_CCSERVICE_Text2,
  AM_L21_CCSERVICE_XDS,
  AM_L21_CCSERVICE_DefChannel = 10,
  AM_L21_CCSERVICE_Invalid
};
enum AM_LINE21_CCSTATE { AM_L21_CCSTATE_Off = 0, AM_L21_CCSTATE_On };
enum AM_LINE21_DRAWBGMODE { AM_L21_DRAWBGMODE_Opaque = 0, AM_L21_DRAWBGMODE_Transparent };

struct IAMLine21Decoder : IUnknown {
  virtual HRESULT GetDecoderLevel(AM_LINE21_CCLEVEL* lpLevel) = 0;
  virtual HRESULT GetCurrentService(AM_LINE21_CCSERVICE* lpService) = 0;
  virtual HRESULT SetCurrentService(AM_LINE21_CCSERVICE Service) = 0;
  virtual HRESULT GetServiceState(AM_LINE21_CCSTATE* lpState) = 0;
  virtual HRESULT SetServiceState(AM_LINE21_CCSTATE State) = 0;
  virtual HRESULT GetOutputFormat(BITMAPINFOHEADER* lpbmih) = 0;
  // Takes a BITMAPINFO; the header it starts with is all this decoder reads (no palette).
  virtual HRESULT SetOutputFormat(BITMAPINFOHEADER* lpbmi) = 0;
  virtual HRESULT GetBackgroundColor(DWORD* pdwPhysColor) = 0;
  virtual HRESULT SetBackgroundColor(DWORD dwPhysColor) = 0;
  virtual HRESULT GetRedrawAlways(BOOL* lpbOption) = 0;
  virtual HRESULT SetRedrawAlways(BOOL bOption) = 0;
  virtual HRESULT GetDrawBackgroundMode(AM_LINE21_DRAWBGMODE* lpMode) = 0;
  virtual HRESULT SetDrawBackgroundMode(AM_LINE21_DRAWBGMODE Mode) = 0;

 protected:
  ~IAMLine21Decoder() = default;
};
COM_INTERFACE(IAMLine21Decoder, IID_IAMLine21Decoder);

CORVEXA_EXPORT_END
