// CVChipDecoderProp: the property page that shows the decoder's current rating. The page
// object, its connection to the filter and its texts are here; the dialog that shows the
// texts waits for the window layer.
#pragma once

#include <mutex>
#include <string>

#include "interfaces/vchip_interfaces.h"
#include "platform/dshow/base/cunknown.h"

// The texts of the page's three read-only fields.
std::u16string GetRatingSystemName(INT system);
std::u16string GetRatingLevelName(INT system, INT level);
std::u16string GetContentAdvisoryName(INT system, INT level, INT attributes);

class CVChipDecoderProp final : public CUnknown {
 public:
  // Dialog resource, title string and the ids of its fields.
  static constexpr int kDialogId = 101;
  static constexpr int kTitleStringId = 1;
  static constexpr int kRatingSystemField = 1000;
  static constexpr int kRatingLevelField = 1001;
  static constexpr int kContentAdvisoryField = 1002;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

  CVChipDecoderProp(IUnknown* pUnkOuter, HRESULT* phr);
  ~CVChipDecoderProp() override;

  // The object whose page is shown: keeps its IZelkVChipDecoder and registers for changes.
  HRESULT OnConnect(IUnknown* pUnknown);
  // Unregisters from the filter before letting it go, so it never calls a page that is gone.
  HRESULT OnDisconnect();
  // Marks the page shown and refreshes it from GetRating.
  HRESULT OnActivate();
  HRESULT OnDeactivate();
  HRESULT OnApplyChanges() { return S_OK; }
  HRESULT IsPageDirty() { return S_FALSE; }

  // A RatingCallback; the context is the page. Runs on the streaming thread.
  static INT OnRatingChanged(INT* system, INT* level, INT* attributes, void* context);

  // What the page shows in a field now.
  std::u16string FieldText(int fieldId);
  bool IsActive();

 private:
  void Refresh();  // with m_lock held

  IZelkVChipDecoder* m_pDecoder = nullptr;
  INT m_bActive = 0;
  INT m_nSystem = 255;
  INT m_nLevel = 255;
  INT m_nAttributes = 0;
  std::u16string m_texts[3];
  std::mutex m_lock;  // the callback writes the fields from the streaming thread
};
