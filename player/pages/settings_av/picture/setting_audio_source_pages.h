// The audio source pages: CSettingSDAudioPage (page 177, composite and S-Video) and
// CSettingHDAudioPage (page 176, component, HDMI and D-Sub) choose between the device's own sound
// ("Default") and a PC wave-in device (never one of our own cards' inputs). Stored in the device
// key on OK; a running picture of the page's inputs stops so the next start takes the choice up.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/pages/settings_av/picture/av_settings_page.h"

class CAudioSourcePageBase : public CAvSettingsPage {
 public:
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void OnDeviceSelChange();
  void StoreAudioSource();

  BOOL GetUseDefault() const { return useDefault_; }
  const CString& GetSelectedText() const { return selected_; }

 protected:
  struct Ids {
    int list, label1, label2, secondList, ok, cancel;
    int subtitle;
  };
  CAudioSourcePageBase(int pageId, CPageLinker* linker, bool hd);
  bool InputInGroup(int source) const;

  bool hd_;
  Ids ids_;
  CString deviceName_;
  CString selected_;
  BOOL useDefault_ = TRUE;
};

class CSettingSDAudioPage : public CAudioSourcePageBase {
 public:
  CSettingSDAudioPage(int pageId, CPageLinker* linker) : CAudioSourcePageBase(pageId, linker, false) {}
};

class CSettingHDAudioPage : public CAudioSourcePageBase {
 public:
  CSettingHDAudioPage(int pageId, CPageLinker* linker) : CAudioSourcePageBase(pageId, linker, true) {}
};
