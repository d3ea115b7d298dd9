// CBasePropertyPage: the base class of a filter's property page. It makes the page's dialog
// from the module's dialog table as a child of the frame, hands every dialog message to
// OnReceiveMessage, and calls OnConnect/OnDisconnect, OnActivate/OnDeactivate and
// OnApplyChanges at the right times; a page marks itself dirty through SetDirty.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cunknown.h"
#include "platform/proppage/property_page.h"
#include "platform/user/dialog.h"
#include "platform/win32/module.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  // `instance` is the module whose dialog `dialogId` and title string `titleId` are used (the
  // page's module passes ThisModule()).
  CBasePropertyPage(const char* name, IUnknown* outer, INT dialogId, INT titleId, HINSTANCE instance);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // What a page overrides.
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // TRUE when handled; the dialog manager does the rest.
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Show(UINT command) override;
  HRESULT Move(const RECT* rect) override;
  HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

  HWND PageWindow() const { return m_Dlg; }

 protected:
  // Marks the page changed and tells the frame, which enables Apply.
  void SetDirty();

  HWND m_hwnd = nullptr;  // the page's dialog while active
  HWND m_Dlg = nullptr;   // the same, as the dialog procedure sees it
  IPropertyPageSite* m_pPageSite = nullptr;
  BOOL m_bDirty = FALSE;
  BOOL m_bObjectSet = FALSE;
  INT m_DialogId;
  INT m_TitleId;
  HINSTANCE m_hInstance;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

CORVEXA_EXPORT_END
