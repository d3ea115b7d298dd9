// The more general options page (37): interface language, logo and status mark on the video,
// sleep options and the video renderer. Changes apply on OK (or when confirmed on leaving with
// Home); a renderer change of some kinds asks to restart the program.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

namespace settings_menus {

// The name of a language in that language itself ("Deutsch" for 1031); empty for an identifier
// the locale data does not know.
CString OwnLanguageName(int languageId);

// What a renderer choice asks when it replaces `previous`, with `machine` the machine's
// "VideoRender" (3 when missing): 0 nothing, 1 the restart question, 2 the notice.
int RendererChangeQuestion(int chosen, int previous, int machine);

}  // namespace settings_menus

class CSettingGenMorePage : public CVylPage {
 public:
  CSettingGenMorePage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  struct Values {
    int language = 1033;
    bool logo = false;
    bool statusMark = false;
    bool sleepSupported = false;
    int sleepMode = 0;
    bool sleepAfterClose = true;
    int renderer = 0;
    bool operator==(const Values&) const = default;
  };
  const Values& GetValues() const { return values_; }
  int GetAppliedRenderer() const { return appliedRenderer_; }

 private:
  Values ReadStored();
  void Collect();
  void Apply();
  void ShowValues();
  void Default();
  void OnSleepSupportedClick();
  void OnRendererChange();
  void CheckSleepRadio(int id);
  int MachineRenderer();

  Values values_;
  int appliedRenderer_ = 0;
};
