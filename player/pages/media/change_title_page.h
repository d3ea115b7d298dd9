// CChangeTitlePage (page 9): the caller's text in an edit box with the on-screen keyboard below
// it. OK writes the edited text back; Cancel, Back and the back command clear the caller's flag.
// Either way the linker returns to the caller.
#pragma once

#include "player/ui/pages/vyl_page.h"

class CEditControl;
class CKeyboardCtrl;

inline constexpr int kTitleOkId = 3423;
inline constexpr int kTitleCancelId = 3424;
inline constexpr int kTitleEditId = 3425;
inline constexpr int kTitleKeyboardId = 3426;

class CChangeTitlePage : public CVylPage {
 public:
  CChangeTitlePage(int pageId, CPageLinker* linker);
  ~CChangeTitlePage() override;

  void SetEditTarget(CString* text, int* flag);

  void CalcLayout() override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  void OnCommand(UINT id) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;

  CKeyboardCtrl* GetKeyboard() const { return keyboard_; }
  CEditControl* GetEditBox() const { return editBox_; }
  const RECT& GetKeyboardRect() const { return keyboardRect_; }
  int GetKeyboardFontSize() const { return keyboardFontSize_; }

 private:
  void DestroyKeyboard();
  void RefreshKeyboard();
  void Back(bool clearFlag);
  // Up or Down from OK/Cancel: the video window when live video is behind the page, else `other`.
  void FocusVideoOr(CWnd* focus, int other);

  CString* target_ = nullptr;
  CKeyboardCtrl* keyboard_ = nullptr;
  CEditControl* editBox_ = nullptr;
  int* flag_ = nullptr;
  RECT keyboardRect_{412, 360, 1206, 970};
  int keyboardFontSize_ = 400;
  std::unique_ptr<CFont> keyboardFont_;
  int titleString_ = 101;
};
