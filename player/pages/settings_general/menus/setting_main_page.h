// The settings main menu (page 32, the entry to every settings area, with a highlight picture
// beside the focused button) and the general menu (page 33: storage, device choice, more
// options, and the first-run wizard again).
#pragma once

#include <memory>
#include <vector>

#include "player/ui/pages/menu_base.h"

class CBitmap;

class CSettingMainPage : public CMenuBase {
 public:
  CSettingMainPage(int pageId, CPageLinker* linker);
  ~CSettingMainPage() override;

  void CalcLayout() override;
  BOOL Activate() override;
  void Deactivate() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnCtrl(UINT id) override;

  struct Highlight {
    int image = -1;  // index into the six images; -1 none
    int point = -1;  // index into the seven anchors
  };
  // The highlight a focused control id selects.
  static Highlight HighlightFor(int controlId);
  // The seven anchors, in design units, of an aspect index.
  static const POINT* AnchorsFor(int aspectIndex);

  Highlight GetHighlight() const { return highlight_; }
  POINT GetAnchor(int index) const { return anchors_[index]; }
  // The image id loaded at a highlight index (0 when none).
  int GetImageId(int index) const;
  // Recomputes the highlight from the focused control; true when it changed.
  bool UpdateHighlight();

 private:
  bool KeepsRadioEntry();
  void RemoveRadioEntry();

  std::vector<std::unique_ptr<CBitmap>> images_;
  std::vector<int> imageIds_;
  POINT anchors_[7]{};
  Highlight highlight_;
};

class CSettingGeneralPage : public CMenuBase {
 public:
  CSettingGeneralPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {}

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;

  // Marks every loaded device for the first-run wizard and starts the wizard that fits the
  // number of cards (a combo card's two halves count once).
  void RunWizardAgain();
};
