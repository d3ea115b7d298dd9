/*
 * Gives the recording-format pages their common ground: a scoped device key, the title band,
 * lookups that yield null or empty text when the frame, host or control is absent, and focus moves
 * driven by rule tables. The host is fetched anew on each call, so a newly installed one takes
 * effect at the next use. A page passes the same subtitle id to ActivateSettings and
 * DeactivateSettings, because the second hides what the first showed.
 */
#include "player/pages/settings_av/record_settings_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"

namespace {
constexpr int kSettingsTitleImage = 2015;
constexpr int kSettingsTitleText = 106;
constexpr UINT kMbOkCancel = 1;
}  // namespace

RecordDeviceKey::RecordDeviceKey(CVylConfigure* store, const CString& deviceName) : store_(store) {
  // A null store or an empty name leaves the key null, which callers detect through the bool
  // conversion.
  if (store_ != nullptr && !deviceName.IsEmpty()) key_ = store_->OpenDeviceKey(deviceName);
}

RecordDeviceKey::~RecordDeviceKey() {
  // A key exists only if the store was not null, so the store needs no second test.
  if (key_ != nullptr) store_->CloseDeviceKey(key_);
}

BOOL CRecordSettingsPage::ActivateSettings(int subtitleId) {
  // A refusal by the page base returns before the timers and the band are touched, so there is
  // nothing to undo.
  if (!CVylPage::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  SetTitleImage(kSettingsTitleImage);
  ShowDate(TRUE);
  ShowTime(TRUE);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, kSettingsTitleText);
  ShowBkgSubtitle(TRUE, subtitleId);
  return TRUE;
}

void CRecordSettingsPage::DeactivateSettings(int subtitleId) {
  CVylPage::Deactivate();
  EnableClockTimers(FALSE);
  ShowBkgTitle(FALSE, kSettingsTitleText);
  ShowBkgSubtitle(FALSE, subtitleId);
}

IRecordPageHost* CRecordSettingsPage::Host() const { return GetRecordPageHost(); }

CVylConfigure* CRecordSettingsPage::Store() const {
  IRecordPageHost* host = Host();
  return host != nullptr ? host->GetConfigure() : nullptr;
}

CString CRecordSettingsPage::DeviceName() const {
  IPageFrame* frame = GetFrame();
  return frame != nullptr ? frame->GetCurrentDeviceName() : CString();
}

CString CRecordSettingsPage::Text(int stringId) const {
  CString text;
  if (CResHolder* holder = GetResHolder()) holder->LoadStrById(stringId, text);
  return text;
}

CWnd* CRecordSettingsPage::Ctrl(int ctrlId) const {
  CWnd* main = GetMainWnd();
  return main != nullptr ? main->GetDlgItem(ctrlId) : nullptr;
}

// The cast yields null both for a missing control and for one of another class, so callers need a
// single null test.
CBitmapComboBox* CRecordSettingsPage::Combo(int ctrlId) const { return dynamic_cast<CBitmapComboBox*>(Ctrl(ctrlId)); }

bool CRecordSettingsPage::ConfirmSave() const {
  IRecordPageHost* host = Host();
  // Without a host the question cannot be asked, and that counts as a refusal.
  if (host == nullptr) return false;
  return host->ShowMessageBox(Text(1047), Text(528), kMbOkCancel) != IDCANCEL;
}

bool CRecordSettingsPage::VideoTakesPart() const {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr || frame->GetCurrentVideoWnd() == nullptr) return false;
  return frame->GetCurrentState() != 1 && !frame->IsAudioOnly();
}

int CRecordSettingsPage::FocusedCtrlId() const {
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return 0;
  IPageFrame* frame = GetFrame();
  // The video window is recognised before any control id is read, so the rules see kFocusVideo and
  // not the window's own id.
  if (frame != nullptr && frame->GetCurrentVideoWnd() == focus) return kFocusVideo;
  return focus->GetDlgCtrlID();
}

void CRecordSettingsPage::SetFocusTo(int ctrlId) {
  if (ctrlId == kFocusVideo) {
    if (IPageFrame* frame = GetFrame(); frame != nullptr && frame->GetCurrentVideoWnd() != nullptr) {
      frame->GetCurrentVideoWnd()->SetFocus();
    }
    return;
  }
  if (CWnd* control = Ctrl(ctrlId)) control->SetFocus();
}

// The first matching rule wins, so rows for a particular control must stand before kFocusAny rows
// for the same key.
bool CRecordSettingsPage::MoveFocusByRules(UINT key, std::span<const ArrowRule> rules) {
  const bool leftRight = key == VK_LEFT || key == VK_RIGHT;
  const int focused = FocusedCtrlId();
  for (const ArrowRule& rule : rules) {
    if (rule.key == 0 ? !leftRight : rule.key != key) continue;
    if (rule.from != kFocusAny && rule.from != focused) continue;
    // This ends the walk at once; the caller gets the same false as when no rule matches.
    if (rule.to == kFocusPageBase) return false;
    const int target = rule.to == kFocusVideo && !VideoTakesPart() ? rule.toWithoutVideo : rule.to;
    SetFocusTo(target);
    // The key counts as handled even if the target control is absent and the focus stays where it
    // was.
    return true;
  }
  return false;
}

void CRecordSettingsPage::TraceBadRecord(const char16_t* function, const CString& name, const CString& fault) {
  const std::u16string key = std::u16string(name.GetString()) + u"|" + fault.GetString();
  // A pair already in the set is not traced again, so showing the same bad record repeatedly
  // leaves one line.
  if (!tracedFaults_.insert(key).second) return;
  CString text;
  text.Format(u"[Error][%s] record \"%s\": %s\n", function, name.GetString(), fault.GetString());
  OutputDebugStringW(text.GetString());
}
