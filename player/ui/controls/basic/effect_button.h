// The owner-drawn push button of the pages, and the base of the check boxes: one of four state
// bitmaps stretched over its face, its caption over it, press, release and focus tracked here,
// clicks reported to the parent as BN_CLICKED and focus changes as the focus notice.
#pragma once

#include "player/ui/controls/common_control.h"

// Sent to the parent when a button gains or loses the focus (wParam: control id, lParam: NMHDR*).
inline constexpr UINT WM_BUTTON_FOCUS_NOTICE = 1584;

class CEffectButton : public CCommonControl {
  DECLARE_DYNAMIC(CEffectButton)

 public:
  enum State { kNormal = 0, kPushed = 1, kFocused = 2, kDisabled = 3 };

  CEffectButton();
  ~CEffectButton() override;

  BOOL Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  virtual BOOL SetState(int index);
  virtual BOOL OnClick() { return FALSE; }
  virtual void DrawUnder(CDC*, CDC*) {}

  void SetSticky(bool sticky) { sticky_ = sticky; }
  void SetSelected(bool selected);
  void SetStateIndex(const int* index);
  void SetHitRect(const RECT& rect) { hitRect_ = rect; }
  void GetHitRect(RECT* rect) const { *rect = hitRect_; }
  void SetTextRect(const RECT& rect) { textRect_ = rect; }
  void GetTextRect(RECT* rect) const { *rect = textRect_; }
  // The state whose bitmap is shown, -1 when none is.
  int GetShownState() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  BOOL colorTextByState = FALSE;

  // Live "ButtonEx" windows in the process, for tests.
  static int LiveWindowCount();

 protected:
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

  bool IsShown(int index) const;
  bool InHit(LPARAM lParam) const;
  void Refresh(BOOL changed);
  void SendFocusNotice(UINT code);

  RECT textRect_{};
  bool sticky_ = false;
  bool selected_ = false;
  RECT hitRect_{};
  CBitmap* currentBitmap_ = nullptr;
  bool countedWindow_ = false;
};
