// The text entry field: its text is the window text, drawn in a rounded, shaded box with an
// underline caret under the character at the insertion point; insert and overwrite typing, a
// password mask, grey cue text while empty, a maximum length, one-line scrolling that keeps the
// caret in view and a simple word-wrapped multi-line mode. Edits reach the parent as WM_COMMAND
// EN_* notices; arrow keys that leave the field go to the parent so the page moves the focus.
#pragma once

#include <atomic>
#include <unordered_map>

#include "player/ui/controls/common_control.h"

class CEditControl : public CCommonControl {
  DECLARE_DYNAMIC(CEditControl)

 public:
  CEditControl();
  ~CEditControl() override;

  // Made without a class name of its own, as pages make it (the framework's window class).
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Sets the window text and sends EN_CHANGE; the caret stays within the new text.
  void SetText(const CString& text);
  void SetCueText(const CString& text) { cueText_ = text; }
  BOOL IsOverwrite() const { return overwrite_ ? TRUE : FALSE; }
  // Repaints at once and puts the caret under the character at the insertion point.
  void UpdateCaret();
  virtual void DrawFrame(CDC* dc, const RECT* rect, CDC* bitmapDc);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetCaretIndex() const { return caretIndex_; }
  POINT GetCaretPoint() const { return caretPos_; }
  int GetFirstVisible() const { return firstVisible_; }
  int GetLastVisible() const { return lastVisible_; }
  WCHAR GetPasswordChar() const { return passwordChar_; }
  // Characters that fit in the box, as the last field that had to scroll measured them.
  static int PageChars() { return pageChars_.load(); }

  bool solidBackground = false;
  COLORREF idleColor = 0xC8C8C8;
  COLORREF focusColor = 0x969696;
  // The text of an enabled box (a page with a dark solid background asks for white).
  COLORREF textColor = 0x282828;
  int maxLength = 0xFFFF;

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;

  int OnCreate(LPCREATESTRUCTW cs);
  void OnSetFocus(CWnd* previous);
  void OnKillFocus(CWnd* next);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);

 private:
  void DrawFocusRing(CDC* dc);
  bool IsMultiline() const;
  bool IsPassword() const;
  void NotifyParent(WORD code, bool post);
  // Moves firstVisible/lastVisible so the caret shows (one line wider than the box).
  void ScrollToCaret(CDC* dc, const RECT& area, const CString& text);
  void MeasureCaretMultiline(CDC* dc, const CString& text);
  // Whether `text` is at least `width` wide, measuring no more of it than it takes to tell.
  static bool Wider(CDC* dc, const CString& text, int width);
  // One character's advance in the selected font, remembered per font.
  int Advance(CDC* dc, WCHAR ch);
  // The first character from which the text up to `last` fits in `width`.
  int FirstThatFits(CDC* dc, const CString& text, int last, int width);

  UINT savedFormat_ = 0;
  bool bitmapBackground_ = false;
  POINT caretPos_{0, 0};
  int caretIndex_ = 0;
  SIZE caretCharSize_{0, 0};
  COLORREF boxColor_ = 0xC8C8C8;
  bool overwrite_ = false;
  bool focused_ = false;
  int firstVisible_ = 0;
  int lastVisible_ = 0;
  WCHAR passwordChar_ = 0;
  CString cueText_;
  HGDIOBJ advanceFont_ = nullptr;
  std::unordered_map<WCHAR, int> advances_;

  // Shared by every field; the CAM box makes its field on a CI worker thread.
  static std::atomic<int> pageChars_;

  DECLARE_MESSAGE_MAP()
};
