// CTvLivePage (page 3): the picture over the whole window. With several video windows it shows
// one full-page window under floating thumbnails, or an equal grid, and lets the keys move,
// resize, swap and step through them; the thumbnails' places persist in "VideoPos.dat".
#pragma once

#include "player/ui/pages/blank_page.h"

class CTvLivePage : public CBlankPage {
 public:
  CTvLivePage(int pageId, CPageLinker* linker);
  ~CTvLivePage() override = default;

  void SetVideoFrame(BOOL) override {}
  void CalcLayout() override;
  void GetCtrlRect(int index, RECT* out) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnLButtonDblClk(UINT flags, int x, int y) override;
  void OnCtrl(UINT id) override;
  // Home: the guide search page, its results or an event opened from them, just below this one,
  // drop what the search found.
  void ClearGuideResultsBelow();
  void OnCommand(UINT id) override;
  void OnPopupMenuCommand(UINT id) override;

  int GetKeyMode() const { return keyMode_; }
  bool IsFloatingLayout() const { return floatingLayout_; }
  bool IsGridLayout() const { return gridLayout_; }
  const std::vector<RECT>& GetMultiViewRects() const { return multiViewRects_; }
  const CString& GetPositionsFile() const { return positionsFile_; }

 private:
  void LoadVideoPos(bool previewMode);
  void SaveVideoPos();
  void LayoutPip();
  void UpdateFloatingFlags();
  void SwapWithFullView();
  void OnMultiViewStarted();
  void ApplyRects();
  void SetFloatingAll(bool floating);
  void EndKeyMode();
  void MoveCurrent(const RECT& design);
  int CurrentIndex();
  std::vector<RECT> ScaledRects(size_t from) const;

  int keyMode_ = 0;
  bool floatingLayout_ = false;
  int previewMain_ = 0;
  int subCount_ = 2;
  CString positionsFile_;
  bool gridLayout_ = false;
};
