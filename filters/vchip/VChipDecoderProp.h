// CVChipDecoderProp: the property page that shows the decoder's current rating in three
// read-only fields. The filter reports a change on its streaming thread with its lock held, so
// the page only stores the values there and posts a refresh; its own thread writes the fields.
#pragma once

#include <mutex>
#include <string>

#include "interfaces/vchip_interfaces.h"
#include "platform/proppage/cbasepropertypage.h"

// The texts of the page's three read-only fields.
std::u16string GetRatingSystemName(INT system);
std::u16string GetRatingLevelName(INT system, INT level);
std::u16string GetContentAdvisoryName(INT system, INT level, INT attributes);

class CVChipDecoderProp final : public CBasePropertyPage {
 public:
  // Dialog resource, title string and the ids of its fields.
  static constexpr int kDialogId = 101;
  static constexpr int kTitleStringId = 1;
  static constexpr int kRatingSystemField = 1000;
  static constexpr int kRatingLevelField = 1001;
  static constexpr int kContentAdvisoryField = 1002;
  // Posted to the page's dialog when a new rating waits to be shown.
  static constexpr UINT kRefreshMessage = WM_APP + 1;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

  CVChipDecoderProp(IUnknown* pUnkOuter, HRESULT* phr);
  ~CVChipDecoderProp() override;

  // The object whose page is shown: keeps its IZelkVChipDecoder and registers for changes.
  HRESULT OnConnect(IUnknown* pUnknown) override;
  // Unregisters from the filter before letting it go, so it never calls a page that is gone.
  HRESULT OnDisconnect() override;
  // Marks the page shown and refreshes it from GetRating.
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // A RatingCallback; the context is the page. Runs on the streaming thread.
  static INT OnRatingChanged(INT* system, INT* level, INT* attributes, void* context);

  // The dialog 101 and title string 1 of the module this page lives in.
  static void RegisterResources(HINSTANCE module);

 private:
  void Refresh();  // on the page's own thread

  IZelkVChipDecoder* m_pDecoder = nullptr;
  INT m_bActive = 0;
  INT m_nSystem = 255;
  INT m_nLevel = 255;
  INT m_nAttributes = 0;
  bool m_bRefreshPosted = false;
  std::mutex m_lock;  // guards the shown values and the dialog handle the callback posts to
};
