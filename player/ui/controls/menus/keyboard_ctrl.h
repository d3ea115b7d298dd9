// The skinned on-screen keyboard: the letters, digits and punctuation keys of the current
// keyboard layout plus Backspace, Left, Right, Caps, Shift and Alt, captioned with what each
// key types now. A key is typed by injecting its real key press, so the characters reach the
// focused window as from a keyboard; row and column numbers let a remote pick a key with two
// digits. Shift and Alt latch until pressed again.
#pragma once

#include <list>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/ui/controls/common_control.h"

struct KeyboardKey {
  RECT rect;
  UINT vk;
  CString caption;
  int state;
  BYTE alpha;
};

class CKeyboardCtrl : public CCommonControl {
  DECLARE_DYNAMIC(CKeyboardCtrl)

 public:
  static constexpr UINT_PTR kPulseTimer = 1;
  static constexpr UINT_PTR kFadeTimer = 2;

  explicit CKeyboardCtrl(CWnd* target);
  ~CKeyboardCtrl() override;

  BOOL Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void RefreshCaptions();
  virtual void SelectByDigit(int digit);

  const std::list<KeyboardKey*>& Keys() const { return keys_; }
  const KeyboardKey* Key(UINT vk) const;
  const KeyboardKey* HotKey() const { return hotKey_; }
  const std::vector<KeyboardKey*>& RowCandidates() const { return rowCandidates_; }
  UINT LatchedModifier() const { return latchedModifier_; }
  int KeyWidth() const { return keyWidth_; }
  int KeyHeight() const { return keyHeight_; }

  COLORREF normalTextColor = 0, pressedTextColor = 0, hotTextColor = 0, unavailableTextColor = 0;
  COLORREF labelTextColor = 0;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;

  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnTimer(UINT_PTR id);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);

 private:
  void CreateKeys();
  void DeleteKeys();
  bool HandleNavKey(UINT message, UINT key, LPARAM lParam);
  void PressKey(KeyboardKey* key);
  void Inject(std::initializer_list<std::pair<UINT, bool>> strokes);
  void ReturnToLook(KeyboardKey* key);
  void MakeHot(KeyboardKey* key);
  void InvalidateKey(const KeyboardKey* key);
  bool IsModifier(const KeyboardKey* key) const { return key != nullptr && (key == shiftKey_ || key == altKey_); }
  KeyboardKey* KeyAt(POINT design) const;

  KeyboardKey* hotKey_ = nullptr;
  std::list<KeyboardKey*> keys_;
  std::vector<KeyboardKey*> rowCandidates_;
  SIZE keyBitmapSize_{0, 0};
  CWnd* target_;
  int fadeCount_ = 0;
  CPoint lastMousePos_{-1, -1};
  int keyWidth_ = 0;
  int keyHeight_ = 0;
  bool pulseUp_ = false;
  bool digitTyped_ = false;
  bool ignoreModifierUp_ = false;
  UINT_PTR pulseTimer_ = 0;
  UINT_PTR fadeTimer_ = 0;
  KeyboardKey* shiftKey_ = nullptr;
  KeyboardKey* altKey_ = nullptr;
  UINT latchedModifier_ = 0;
  bool countedWindow_ = false;

  DECLARE_MESSAGE_MAP()
};
