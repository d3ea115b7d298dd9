// Property pages: the page and site interfaces, and OleCreatePropertyFrame, which hosts the
// pages of one or more objects in a modal frame with a tab per page and OK, Cancel and Apply.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"

DEFINE_GUID(IID_IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
DEFINE_GUID(IID_IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

using LCID = DWORD;
using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;

struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;  // CoTaskMem; the caller frees it
  SIZE size;          // pixels
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};

#define PROPPAGESTATUS_DIRTY 0x01u
#define PROPPAGESTATUS_VALIDATE 0x02u
#define PROPPAGESTATUS_CLEAN 0x04u

struct IPropertyPageSite;

struct IPropertyPage : IUnknown {
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  virtual HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT Show(UINT command) = 0;
  virtual HRESULT Move(const RECT* rect) = 0;
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR helpDir) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IPropertyPage() = default;
};

struct IPropertyPageSite : IUnknown {
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID* locale) = 0;
  virtual HRESULT GetPageContainer(IUnknown** container) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IPropertyPageSite() = default;
};

COM_INTERFACE(IPropertyPage, IID_IPropertyPage);
COM_INTERFACE(IPropertyPageSite, IID_IPropertyPageSite);

// Creates the pages (in-process, by class id), shows them for the objects and returns when the
// frame closes: S_OK after OK or Cancel, E_FAIL when no page could be made.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID locale,
                               DWORD reserved, LPVOID reserved2);

// Called once when a frame has been laid out and shown, before its modal loop waits; tools use
// it to picture the frame and tests to drive it. Null turns it off.
using PropertyFrameObserver = void (*)(HWND frame, void* context);
void SetPropertyFrameObserver(PropertyFrameObserver observer, void* context);
// Control ids of the frame's buttons and its tab strip.
inline constexpr INT kFrameApplyButton = 0x3021;
inline constexpr INT kFrameTabStrip = 0x3020;
// Shows page `index` of an open frame (what a click on its tab does).
void SelectPropertyFramePage(HWND frame, INT index);

CORVEXA_EXPORT_END
