// The skinned modal message box: caption, optional icon, a message wrapped into lines (scrolled
// when it does not fit), an optional check box and password field, and one to three buttons
// chosen by a type code as the system's message box chooses them. It runs no loop of its own:
// a press is posted to the window it was created over as WM_CONTROL_NOTIFY with the box id and
// the button's result, and that window ends its modal loop.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "player/ui/controls/common_control.h"

class CCheckBox;
class CEditControl;
class CResHolder;
class CMessageButtonInfo;
class SharedWindowClass;

// The player's own results beside IDOK..IDCONTINUE.
#ifndef IDTRYAGAIN
#define IDTRYAGAIN 10
#endif
#ifndef IDCONTINUE
#define IDCONTINUE 11
#endif

class CMessageBox : public CCommonControl {
  DECLARE_DYNAMIC(CMessageBox)

 public:
  // State table entries.
  static constexpr int kButtonImages = 0;    // 0-3: the buttons' four looks
  static constexpr int kCheckImages = 4;     // 4-11: the check box's eight looks
  static constexpr int kBackground = 12;
  static constexpr int kIcon = 13;
  static constexpr int kArrowImages = 14;    // 14-17: up, up disabled, down, down disabled
  static constexpr int kCheckBoxId = 100;
  static constexpr int kPasswordId = 101;
  static constexpr int kMaxButtons = 3;

  explicit CMessageBox(CResHolder* resources);
  ~CMessageBox() override;

  // checkResult: null for no check box, else receives 0 (ticked) or 1 when the box is destroyed.
  BOOL Create(const WCHAR* text, const WCHAR* caption, DWORD style, UINT type, const RECT& rect, CWnd* parent,
              UINT boxId, INT* checkResult, BOOL password);
  CString GetInputText() const { return inputText_; }
  // The text shown from the next paint on (the caller invalidates), wrapped again.
  void SetText(const CString& text);
  const CString& GetText() const { return text_; }
  BOOL GetButtonRect(UINT resultId, RECT* rect) const;
  BOOL SetButtonRect(UINT resultId, const RECT& rect);

  // The message cut into lines of about 50 characters (fewer with many capitals).
  static std::vector<std::u16string> WrapText(const std::u16string& text);

  // What the creator sets between construction and Create.
  COLORREF captionColor = 0;
  COLORREF textColor = 0;
  std::array<COLORREF, 4> buttonTextColors{};  // normal, pressed, focused, disabled
  RECT captionRect{};
  int buttonTop = 0;

  // For tests and the sheet.
  int CurrentButton() const { return currentButton_; }
  bool ScrollMode() const { return scrollMode_; }
  int FirstLine() const { return firstLine_; }
  int VisibleLines() const { return visibleLines_; }
  int LineCount() const { return lineCount_; }
  bool CanScrollUp() const { return canScrollUp_; }
  bool CanScrollDown() const { return canScrollDown_; }
  const std::vector<std::u16string>& Lines() const { return lines_; }
  CMessageButtonInfo* Button(int position) const { return buttons_[static_cast<size_t>(position)]; }
  CCheckBox* CheckBox() const { return checkBox_; }
  CEditControl* PasswordField() const { return passwordEdit_; }
  const RECT& UpArrowRect() const { return upArrowRect_; }
  const RECT& DownArrowRect() const { return downArrowRect_; }
  const RECT& CheckRect() const { return checkRect_; }
  const RECT& EditRect() const { return editRect_; }
  // The thumb in design units (empty outside scroll mode).
  RECT ThumbRect() const;
  void ScrollLineUp();
  void ScrollLineDown();

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The class the window is made of ("VylMessageBox"; the device chooser has its own).
  virtual SharedWindowClass& WindowClass();
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  // The parts of Draw the chooser draws over and the children it hands their background.
  void HandChildBackground(CDC* dc, const RECT* rect, CCommonControl* child, const RECT& designRect);
  RECT Scaled(const RECT& design) const;
  int OnCreateBox();
  void OnSizeBox();
  void ApplyOutline(int cx, int cy);
  void OnDestroyBox();
  void AnswerParent(LPARAM result);

  CResHolder* resources_;
  UINT boxId_ = 0;
  CString text_;

 private:
  bool LoadImage(int index, int imageId, bool alpha);
  void MakeButtons(UINT type);
  void DrawLines(CDC* dc, const RECT& area);
  void RepaintBand();
  void OnKey(UINT key);
  void OnLeftDown(POINT p);
  void OnMouseMoveBox(POINT p);
  void OnRepeatTimer();
  LRESULT OnChildColor(UINT message, WPARAM wParam, LPARAM lParam);
  void FocusButton(int position);
  int PositionOf(HWND window) const;
  void CopyPassword();

  std::array<CString, kMaxButtons> buttonCaptions_;
  CString checkCaption_;
  BITMAP buttonImage_{};
  BITMAP checkImage_{};
  std::array<CMessageButtonInfo*, kMaxButtons> buttons_{};
  CCheckBox* checkBox_ = nullptr;
  INT* checkResult_ = nullptr;
  RECT checkRect_{};
  int currentButton_ = -1;
  std::array<CBitmap*, 4> arrowImages_{};
  RECT upArrowRect_{};
  RECT downArrowRect_{};
  bool scrollMode_ = false;
  bool canScrollUp_ = false;
  bool canScrollDown_ = false;
  bool draggingThumb_ = false;
  bool thumbHot_ = false;
  bool repeatUp_ = false;
  int lineCount_ = 0;
  int firstLine_ = 0;
  int visibleLines_ = 0;
  UINT_PTR repeatTimer_ = 0;
  std::vector<std::u16string> lines_;
  bool passwordMode_ = false;
  RECT editRect_{};
  CString inputText_;
  CEditControl* passwordEdit_ = nullptr;
  bool countedWindow_ = false;
};
