// What the dish set-up pages share: the settings chrome, texts by id, controls by id, the current
// device's key and the arrow-key moves to the video window.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

struct LnbInfo;
class CBitmapComboBox;
class CVylConfigure;
class CVylRegKey;
class CWnd;

class CDishPage : public CVylPage {
 public:
  using CVylPage::CVylPage;

  CString LoadText(int id) const;
  CWnd* Ctrl(int id) const;
  CBitmapComboBox* Combo(int id) const;
  CString CtrlText(int id) const;
  void SetCtrlText(int id, const CString& text);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  bool IsEnabled(int id) const;
  bool IsShown(int id) const;
  // Moves the focus to a control; false when it is not there.
  bool FocusOn(int id);

  CVylConfigure* Store() const;
  CString DeviceName() const;
  // The current device's key, closed by CloseKey; null without store or key.
  CVylRegKey* OpenKey() const;
  void CloseKey(CVylRegKey* key) const;
  // The leading decimal digits after an optional sign, 0 for none.
  static int LeadingNumber(const CString& text);

 protected:
  void ChromeOn(int subtitle);
  void ChromeOff();
  // Whether the current video window shows a picture (not blank, not audio only).
  bool IsVideoShown() const;
  // The id of the focused control, -1 on the video window, 0 for none.
  int FocusId() const;
  // Focus to the video window when it shows a picture, else to `fallback`.
  void FocusVideoOr(int fallback);
  void ShowBox(const CString& text, const CString& caption);
  // A satellite file that could not be written, said as the import pages say it (text 9250
  // with the file's path), under the caption the page's other boxes have (by default the
  // satellite pages' "Satellite name").
  void ShowWriteFailed(const CString& path, const CString& caption = CString());
  // An LNB record typed on an LNB page (fields 3657 bottom, 3658 top, 3662 low, 3664 high and
  // 3666 switch oscillator) whose values cannot be right is refused as the overscan box refuses
  // its value: a message with the range, the focus on the field, the typed text kept. True when
  // refused.
  bool RefuseLnbRanges(const LnbInfo& typed);
};
