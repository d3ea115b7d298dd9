/*
 * Gives the dish set-up pages their common ways to reach controls, the device key, the focus and
 * message boxes. Controls are looked up by id in the main window on each call, and no pointer is
 * kept. A missing control, window or frame mostly ends in a neutral answer such as empty text,
 * false or null, so callers need few tests of their own. A key from OpenKey has to go back through
 * CloseKey. RefuseLnbRanges and ShowWriteFailed both build their text from a loaded format and end
 * in ShowBox.
 */
#include "player/pages/scan/dish/dish_page.h"

#include <utility>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"

CString CDishPage::LoadText(int id) const {
  CString text;
  if (CResHolder* holder = GetResHolder()) holder->LoadStrById(id, text, nullptr);
  return text;
}

CWnd* CDishPage::Ctrl(int id) const { return GetMainWnd() != nullptr ? GetMainWnd()->GetDlgItem(id) : nullptr; }

// Null both for a missing control and for one of another class, so callers that get null try Ctrl
// next.
CBitmapComboBox* CDishPage::Combo(int id) const { return dynamic_cast<CBitmapComboBox*>(Ctrl(id)); }

CString CDishPage::CtrlText(int id) const {
  CString text;
  if (CBitmapComboBox* combo = Combo(id)) {
    combo->GetWindowText(text);
  } else if (CWnd* control = Ctrl(id)) {
    control->GetWindowText(text);
  }
  return text;
}

void CDishPage::SetCtrlText(int id, const CString& text) {
  if (CBitmapComboBox* combo = Combo(id)) {
    // A combo with a buddy edit takes the text as it is, whether or not the list has it.
    if (combo->BuddyEdit() != nullptr) {
      combo->SetWindowText(text.GetString());
    } else {
      // A list-only combo shows a text by selecting it; one it lacks becomes an item.
      int at = combo->FindStringExact(-1, text.GetString());
      if (at < 0) at = combo->AddString(text.GetString());
      combo->SetCurSel(at);
    }
  } else if (CWnd* control = Ctrl(id)) {
    control->SetWindowText(text.GetString());
    control->Invalidate(TRUE);
  }
}

bool CDishPage::IsChecked(int id) const {
  CWnd* box = Ctrl(id);
  // Anything but BST_CHECKED, such as the third state of a three-state box, counts as not checked.
  return box != nullptr && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void CDishPage::SetChecked(int id, bool checked) {
  if (CWnd* box = Ctrl(id)) box->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool CDishPage::IsEnabled(int id) const {
  CWnd* control = Ctrl(id);
  return control != nullptr && control->IsWindowEnabled();
}

bool CDishPage::IsShown(int id) const {
  CWnd* control = Ctrl(id);
  return control != nullptr && control->IsWindowVisible();
}

bool CDishPage::FocusOn(int id) {
  CWnd* control = Ctrl(id);
  if (control == nullptr) return false;
  control->SetFocus();
  return true;
}

CVylConfigure* CDishPage::Store() const { return GetFrame() != nullptr ? GetFrame()->GetConfigure() : nullptr; }

CString CDishPage::DeviceName() const { return GetFrame() != nullptr ? GetFrame()->GetCurrentDeviceName() : CString(); }

CVylRegKey* CDishPage::OpenKey() const {
  CVylConfigure* store = Store();
  return store != nullptr ? store->OpenDeviceKey(DeviceName()) : nullptr;
}

void CDishPage::CloseKey(CVylRegKey* key) const {
  // Store() is used untested here, so the frame and its store must still be there when a key that
  // is not null is closed.
  if (key != nullptr) Store()->CloseDeviceKey(key);
}

int CDishPage::LeadingNumber(const CString& text) {
  const std::u16string& s = text.str();
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  // The comparison comes before the step, so either sign is skipped but only a minus is
  // remembered: " -12abc" gives -12 and "+7" gives 7.
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  long long value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    value = value * 10 + (s[i] - u'0');
    // Holding the value at the int maximum after each digit keeps the long long from overflowing
    // on long input and makes the cast exact: "99999999999" gives 2147483647, with a minus
    // -2147483647.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

void CDishPage::ChromeOn(int subtitle) {
  EnableClockTimers(TRUE);
  ShowTitleImage(TRUE);
  ShowTime(TRUE);
  ShowDate(TRUE);
  SetTitleImage(2015);
  ShowBkgTitle(TRUE, 106);
  ShowBkgSubtitle(TRUE, subtitle);
}

// Hides what ChromeOn showed and stops the clock timers; the title image number is not reset.
void CDishPage::ChromeOff() {
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowTime(FALSE);
  ShowDate(FALSE);
  ShowBkgTitle(FALSE, 106);
  ShowBkgSubtitle(FALSE, 106);
}

bool CDishPage::IsVideoShown() const {
  IPageFrame* frame = GetFrame();
  // State 1 counts as blank even though a video window exists.
  return frame != nullptr && frame->GetCurrentVideoWnd() != nullptr && frame->GetCurrentState() != 1 &&
         !frame->IsAudioOnly();
}

int CDishPage::FocusId() const {
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return 0;
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  // Handles are compared because two CWnd objects can stand for the same window. The test comes
  // before the id is read, so the video window gives -1 whatever its own id is.
  if (video != nullptr && video->m_hWnd == focus->m_hWnd) return -1;
  return focus->GetDlgCtrlID();
}

void CDishPage::FocusVideoOr(int fallback) {
  IPageFrame* frame = GetFrame();
  if (IsVideoShown()) {
    // The frame and the window need no test here, since IsVideoShown is true only when both exist.
    frame->GetCurrentVideoWnd()->SetFocus();
  } else {
    FocusOn(fallback);
  }
}

void CDishPage::ShowBox(const CString& text, const CString& caption) {
  if (GetFrame() != nullptr) GetFrame()->ShowMessageBox(text, caption, MB_OK, false);
}

bool CDishPage::RefuseLnbRanges(const LnbInfo& typed) {
  const LnbRangeFault fault = CheckLnbRanges(typed);
  if (fault.field == LnbRangeFault::none) return false;
  constexpr int kRangeText = 1008;       // "Enter a number from %d to %d."
  constexpr int kEndBeforeStartText = 8652;  // "Each end must be at least its start."
  static constexpr std::pair<LnbRangeFault::Field, int> kFields[] = {{LnbRangeFault::bandBottom, 3657},
                                                                     {LnbRangeFault::bandTop, 3658},
                                                                     {LnbRangeFault::lowLo, 3662},
                                                                     {LnbRangeFault::highLo, 3664},
                                                                     {LnbRangeFault::switchFreq, 3666}};
  CString text;
  // A fault on the top field has two causes. A top of 10700 reported under a bottom of 11700 gets
  // the text about ends and starts; any other fault names the allowed range.
  if (fault.field == LnbRangeFault::bandTop && typed.bandTopMHz < typed.bandBottomMHz) {
    text = LoadText(kEndBeforeStartText);
  } else {
    // The loaded text is the format itself, so each translation must keep two integer places,
    // minimum first.
    text.Format(LoadText(kRangeText).GetString(), fault.minimum, fault.maximum);
  }
  ShowBox(text, LoadText(378));
  // The focus moves after the box call, as the box could otherwise take it away again. A field
  // without a row in the table would still be refused, but with the focus left alone.
  for (const auto& [field, control] : kFields) {
    if (field == fault.field) FocusOn(control);
  }
  return true;
}

void CDishPage::ShowWriteFailed(const CString& path, const CString& caption) {
  constexpr int kWriteFailedText = 9250;  // "%s could not be written."
  CString text;
  text.Format(LoadText(kWriteFailedText).GetString(), path.GetString());
  ShowBox(text, caption.IsEmpty() ? LoadText(377) : caption);
}
