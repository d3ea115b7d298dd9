/*
 * Edits a device's loopback sound as two parallel halves, playback and record, whose handlers
 * share one body steered by a `record` flag. OnEnter loads the stored choice into the members and
 * Activate shows it, so OnEnter has to run first. A device change refills that half's input list,
 * and an input change takes over the mixer's volume. Changes stay in the members until OK or the
 * wizard's Next writes them to the device key.
 */
#include "player/pages/settings_av/picture/setting_loopback_audio_page.h"

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

using settings_general::FindCtrl;

namespace {

constexpr int kOk = 3760, kCancel = 3761;
// In the wizard, Back and Finish take the place of OK and Cancel as the two ends of the button row
// for the arrow keys.
constexpr int kWizardBack = 3811, kWizardNext = 3812, kWizardFinish = 3839;
constexpr int kPlaybackRow = 3762, kPlaybackList = 3763, kPlaybackInputs = 3765;
constexpr int kPlaybackVolumeRow = 3774, kPlaybackVolume = 3775, kPlaybackMinus = 3776, kPlaybackPlus = 3777;
constexpr int kRecordRow = 3766, kRecordList = 3767, kRecordInputs = 3769;
constexpr int kRecordVolumeRow = 3770, kRecordVolume = 3771, kRecordMinus = 3772, kRecordPlus = 3773;
constexpr int kScrollUp = 3778, kScrollDown = 3779, kPositionLabel = 3780;
constexpr DWORD kMaxVolume = 100;

// Fills a list and selects the item equal to `wanted`; true when one was.
bool FillList(CBitmapComboBox* list, const std::vector<CString>& names, const CString& wanted) {
  if (list == nullptr) return false;
  list->ResetContent();
  bool found = false;
  for (const CString& name : names) {
    const int item = list->AddString(name.GetString());
    // Of several equal names the first is selected. When none is equal, nothing is selected here,
    // and the false result lets the caller skip the step that depends on a chosen device.
    if (name == wanted && !found) {
      list->SetCurSel(item);
      found = true;
    }
  }
  return found;
}

// Gives an empty text when the list is missing or nothing is selected, and the change handlers
// then take that empty text into their member.
CString Selected(CBitmapComboBox* list) {
  CString text;
  if (list != nullptr && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text;
}

}  // namespace

void CSettingLoopbackAudioPage::OnEnter() {
  deviceName_ = DeviceName();
  CVylConfigure* store = Store();
  AvDeviceKey key(store, deviceName_);
  // Without a key the members keep what they hold, which on a new page is empty names and volumes
  // of 0.
  if (!key) return;
  store->GetLoopbackPlaybackDevice(key.get(), playbackDevice_);
  store->GetLoopbackPlaybackInput(key.get(), playbackInput_);
  DWORD volume = 0;
  // A volume outside 0 to 100 is no stored volume.
  if (store->GetLoopbackPlaybackVolume(key.get(), volume) == ERROR_SUCCESS && volume <= kMaxVolume) playbackVolume_ = volume;
  store->GetLoopbackRecordDevice(key.get(), recordDevice_);
  store->GetLoopbackRecordInput(key.get(), recordInput_);
  // The variable still holds the playback figure here, so it may only be used after this read
  // succeeds; otherwise the playback volume could pass into the record half.
  if (store->GetLoopbackRecordVolume(key.get(), volume) == ERROR_SUCCESS && volume <= kMaxVolume) recordVolume_ = volume;
}

BOOL CSettingLoopbackAudioPage::Activate() {
  if (!ActivateSettings(115)) return FALSE;
  KORVAN::CONTROL::CVylControl* vyl = Vyl();
  std::vector<CString> outs, ins;
  if (vyl != nullptr) {
    vyl->GetWaveOutAudioDeviceNames(&outs);
    vyl->GetWaveInAudioDeviceNames(&ins);
  }
  // The input list depends on the device, so it is filled only if the stored device is present. If
  // it is not, its name stays in the member and the input list waits until the user picks a
  // device.
  if (FillList(FindCtrl<CBitmapComboBox>(*this, kPlaybackList), outs, playbackDevice_)) OnPlaybackDeviceChange();
  SetCtrlNumber(kPlaybackVolume, static_cast<int>(playbackVolume_));
  if (FillList(FindCtrl<CBitmapComboBox>(*this, kRecordList), ins, recordDevice_)) OnRecordDeviceChange();
  SetCtrlNumber(kRecordVolume, static_cast<int>(recordVolume_));
  RECT up{};
  // The rows can scroll only if the up button has a place in the layout, since its top edge is the
  // lower limit of the scrolling area. Each row names a leading control and the controls that
  // belong to it, so a control added to the form has to be added to its row as well.
  if (settings_general::DesignRectOf(*this, kScrollUp, &up)) {
    ClearScrollRows();
    AddScrollRow(kPlaybackRow, {kPlaybackList, kPlaybackInputs});
    AddScrollRow(kPlaybackVolumeRow, {kPlaybackVolume, kPlaybackMinus, kPlaybackPlus});
    AddScrollRow(kRecordRow, {kRecordList, kRecordInputs});
    AddScrollRow(kRecordVolumeRow, {kRecordVolume, kRecordMinus, kRecordPlus});
    SetScrollBottom(up.top);
  }
  return TRUE;
}

void CSettingLoopbackAudioPage::Deactivate() { DeactivateSettings(); }

// Shared body of both device handlers; the reference picks the member to update. The new device
// name is taken over first, because the query for its inputs uses it. The remembered input is
// selected again if the new device offers one of the same name.
void CSettingLoopbackAudioPage::OnDeviceChange(bool record) {
  CString& device = record ? recordDevice_ : playbackDevice_;
  device = Selected(FindCtrl<CBitmapComboBox>(*this, record ? kRecordList : kPlaybackList));
  std::vector<CString> inputs;
  if (KORVAN::CONTROL::CVylControl* vyl = Vyl()) {
    if (record) {
      INT unused = 0;
      vyl->GetWaveInAudioDeviceInputs(device, &inputs, &unused);
    } else {
      vyl->GetWaveOutAudioDeviceInputs(device, &inputs);
    }
  }
  FillList(FindCtrl<CBitmapComboBox>(*this, record ? kRecordInputs : kPlaybackInputs), inputs,
           record ? recordInput_ : playbackInput_);
}

void CSettingLoopbackAudioPage::OnPlaybackDeviceChange() { OnDeviceChange(false); }
void CSettingLoopbackAudioPage::OnRecordDeviceChange() { OnDeviceChange(true); }

// Shared body of both input handlers. The input is taken over before the mixer is asked, as the
// volume belongs to that device and input together.
void CSettingLoopbackAudioPage::OnInputChange(bool record) {
  CString& input = record ? recordInput_ : playbackInput_;
  input = Selected(FindCtrl<CBitmapComboBox>(*this, record ? kRecordInputs : kPlaybackInputs));
  INT volume = 0;
  KORVAN::CONTROL::CVylControl* vyl = Vyl();
  const BOOL read = vyl != nullptr && (record ? vyl->GetWaveInAudioDeviceVolume(recordDevice_, input, &volume)
                                              : vyl->GetWaveOutAudioDeviceVolume(playbackDevice_, input, &volume));
  // A failed read or a figure outside 0 to 100 leaves the old volume: with 40 in the member, a
  // reading of 130 is ignored and the box shows 40 again.
  if (read && volume >= 0 && volume <= static_cast<INT>(kMaxVolume)) {
    (record ? recordVolume_ : playbackVolume_) = static_cast<DWORD>(volume);
  }
  SetCtrlNumber(record ? kRecordVolume : kPlaybackVolume, static_cast<int>(record ? recordVolume_ : playbackVolume_));
}

void CSettingLoopbackAudioPage::OnPlaybackInputChange() { OnInputChange(false); }
void CSettingLoopbackAudioPage::OnRecordInputChange() { OnInputChange(true); }

// Takes the typed volume into the member only if it is in range. Typing 250 while the member holds
// 40 brings up the range message, puts 40 back in the box and returns the focus to it.
void CSettingLoopbackAudioPage::CommitVolumeEdit(bool record) {
  const int box = record ? kRecordVolume : kPlaybackVolume;
  DWORD& volume = record ? recordVolume_ : playbackVolume_;
  const int typed = LeadingNumber(CtrlText(box));
  // A negative number counts as above the range.
  if (typed < 0 || typed > static_cast<int>(kMaxVolume)) {
    Box(RangeText(0, static_cast<int>(kMaxVolume)), 466, MB_OK);
    SetCtrlNumber(box, static_cast<int>(volume));
    // Has to come after the message, which takes the focus itself while it is open.
    FocusCtrl(box);
    return;
  }
  volume = static_cast<DWORD>(typed);
}

void CSettingLoopbackAudioPage::StoreLoopback() {
  // Asks for the device again, so the values go to the device that is current at the time of
  // storing.
  deviceName_ = DeviceName();
  CVylConfigure* store = Store();
  AvDeviceKey key(store, deviceName_);
  if (!key) return;
  store->SetLoopbackPlaybackDevice(key.get(), playbackDevice_);
  store->SetLoopbackPlaybackInput(key.get(), playbackInput_);
  store->SetLoopbackPlaybackVolume(key.get(), playbackVolume_);
  store->SetLoopbackRecordDevice(key.get(), recordDevice_);
  store->SetLoopbackRecordInput(key.get(), recordInput_);
  store->SetLoopbackRecordVolume(key.get(), recordVolume_);
}

void CSettingLoopbackAudioPage::UpdatePositionLabel() {
  CWnd* focus = CWnd::GetFocus();
  CString text;
  // If the focused control has no scroll position text, the label keeps its last one.
  if (focus != nullptr && GetScrollPositionText(focus->m_hWnd, &text)) SetCtrlText(kPositionLabel, text);
}

BOOL CSettingLoopbackAudioPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == CBN_SELCHANGE) {
      if (id == kPlaybackList) OnPlaybackDeviceChange();
      if (id == kRecordList) OnRecordDeviceChange();
      if (id == kPlaybackInputs) OnPlaybackInputChange();
      if (id == kRecordInputs) OnRecordInputChange();
    } else if (HIWORD(wParam) == EN_KILLFOCUS && (id == kPlaybackVolume || id == kRecordVolume)) {
      // Leaving a volume box is consumed here with a result of 0, whereas the selection changes
      // above still go on to the base page.
      CommitVolumeEdit(id == kRecordVolume);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  } else if (msg == WM_SETCURSOR) {
    CString text;
    // The message's wParam is the window under the pointer, so the label follows the mouse as well
    // as the keyboard focus.
    if (GetScrollPositionText(reinterpret_cast<HWND>(wParam), &text)) SetCtrlText(kPositionLabel, text);
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingLoopbackAudioPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  // Moves a volume by one and stops at the ends: plus at 100 stays 100, minus at 0 stays 0. The
  // test before the decrement matters because the type is unsigned and 0 would wrap to a huge
  // number.
  const auto step = [&](bool record, bool up) {
    DWORD& volume = record ? recordVolume_ : playbackVolume_;
    if (up && volume < kMaxVolume) ++volume;
    if (!up && volume > 0) --volume;
    SetCtrlNumber(record ? kRecordVolume : kPlaybackVolume, static_cast<int>(volume));
  };
  switch (control) {
    case kPlaybackMinus: return step(false, false);
    case kPlaybackPlus: return step(false, true);
    case kRecordMinus: return step(true, false);
    case kRecordPlus: return step(true, true);
    case kScrollUp: return ScrollUp(FALSE);
    case kScrollDown: return ScrollDown(FALSE);
    case kOk:
      StoreLoopback();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCancel:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kWizardNext:
      // Outside the wizard this id gets no special treatment and goes to the base page with the
      // other unhandled ones.
      if (!IsWizardStep()) break;
      StoreLoopback();
      if (linker_ != nullptr) linker_->WizardNext(0);
      return;
    default:
      break;
  }
  CVylPage::OnCtrl(id);
}

void CSettingLoopbackAudioPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) return CVylPage::OnKeyDown(key, repeat, flags);
  const int focused = FocusedCtrlId();
  // With no focused control there is nothing to move from, so the key is dropped.
  if (focused == 0) return;
  const bool wizard = IsWizardStep();
  const int first = wizard ? kWizardBack : kOk;
  const int last = wizard ? kWizardFinish : kCancel;
  // The picture counts as a button here, so Left and Right treat it like the button row.
  const bool onButton = focused == kAvVideo || focused == kOk || focused == kCancel || focused == kWizardBack ||
                        focused == kWizardNext || focused == kWizardFinish;
  if (key == VK_LEFT || key == VK_RIGHT) {
    // Left and Right do the same thing: from the form they jump to the first button, and from a
    // button they go back into the form. They do not walk from button to button.
    if (!onButton) return FocusCtrl(first);
    // The next tab stop after the last button: the first control of the form.
    CWnd* main = GetMainWnd();
    CWnd* after = main != nullptr && Ctrl(last) != nullptr ? main->GetNextDlgTabItem(Ctrl(last), FALSE) : nullptr;
    if (after != nullptr) after->SetFocus();
    return;
  }
  const bool up = key == VK_UP;
  const bool picture = ShowsPicture();
  // Up and Down run in a ring in which the picture, when shown, sits between the last and the
  // first button: Up from the first goes to the picture, and Up again to the last. Without a
  // picture the two buttons are joined directly.
  if (focused == kAvVideo) return FocusCtrl(up ? last : first);
  if (up && focused == first) return FocusCtrl(picture ? kAvVideo : last);
  if (!up && focused == last) return FocusCtrl(picture ? kAvVideo : first);
  CVylPage::OnKeyDown(key, repeat, flags);
  // Comes after the base page has handled the key, so the label describes the control that has the
  // focus afterwards.
  UpdatePositionLabel();
}
