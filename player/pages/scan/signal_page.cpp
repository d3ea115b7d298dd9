/*
 * Carries the behaviour the signal pages share, while derived pages supply the list entries and
 * the storage format through virtual hooks. OnEnter loads the device's stored values into the
 * members, Activate shows them on the controls, control messages change them, and StoreSettings
 * writes them back. OnEnter has to run first, because it sets the device name that every later
 * opening of the device key uses. Previews go to the device alone and leave the store untouched,
 * so Deactivate can put the picture back from what is stored.
 */
#include "player/pages/scan/signal_page.h"

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/win32/text.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/scan_device.h"
#include "player/pages/scan/scan_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

CScanSignalPage::CScanSignalPage(int pageId, CPageLinker* linker, const Ids& ids, int subtitle)
    : CVylPage(pageId, linker), ids_(ids), subtitle_(subtitle) {}

// Null when the page has no scan host; callers test for it and then skip the device work.
IScanDevice* CScanSignalPage::Device() const {
  IScanHost* host = ScanHostOf(*this);
  return host != nullptr ? host->GetScanDevice() : nullptr;
}

CVylConfigure* CScanSignalPage::Store() const { return GetFrame() != nullptr ? GetFrame()->GetConfigure() : nullptr; }

// -1 stands for no frame; StoreSettings tests for it before it looks for a paired device.
int CScanSignalPage::CurrentDevice() const { return GetFrame() != nullptr ? GetFrame()->GetCurrentDeviceIndex() : -1; }

CString CScanSignalPage::LoadText(int id) const {
  CString text;
  if (CResHolder* holder = GetResHolder()) holder->LoadStrById(id, text, nullptr);
  return text;
}

bool CScanSignalPage::Checked(int id) const {
  CWnd* box = GetMainWnd() != nullptr ? GetMainWnd()->GetDlgItem(id) : nullptr;
  return box != nullptr && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

// Without a store or a device key the members keep their earlier values. A key that was opened is
// closed again before returning, as everywhere on this page.
void CScanSignalPage::OnEnter() {
  deviceName_ = GetFrame() != nullptr ? GetFrame()->GetCurrentDeviceName() : CString();
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  CVylRegKey* key = store->OpenDeviceKey(deviceName_);
  if (key == nullptr) return;
  ReadValues(*store, key);
  store->GetCountryCode(key, country_);
  store->CloseDeviceKey(key);
}

void CScanSignalPage::AddSignalType(const CString& text, DWORD value) {
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(ids_.list));
  if (list == nullptr) return;
  // The value is attached at the index AddString returns, so text and value stay together wherever
  // the entry was placed; a negative index means nothing was added.
  const int at = list->AddString(text.GetString());
  if (at >= 0) list->SetItemData(at, value);
}

// Copies the list's choice into signalType_. A page without a list (id 0), or with an empty one,
// keeps the value it loaded; a list with nothing selected counts as its first entry.
void CScanSignalPage::TakeSelection() {
  auto* list = ids_.list != 0 && GetMainWnd() != nullptr ? dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(ids_.list))
                                                         : nullptr;
  if (list == nullptr || list->GetCount() == 0) return;
  const int selection = list->GetCurSel();
  signalType_ = list->GetItemData(selection >= 0 ? selection : 0);
}

void CScanSignalPage::ShowValue() {
  CWnd* field = GetMainWnd()->GetDlgItem(ids_.value);
  if (field == nullptr) return;
  CString text;
  text.Format(u"%d", static_cast<int>(overscan_));
  field->SetWindowText(text.GetString());
}

// Reads the field and not overscan_, so a number still being typed shows at once. Values outside 1
// to 20 are not sent: while 15 replaces 10, an emptied field or a stray 150 leaves the picture as
// it is.
void CScanSignalPage::Preview() {
  IPageFrame* frame = GetFrame();
  IScanDevice* device = Device();
  if (frame == nullptr || device == nullptr || !PreviewsOn(frame->GetCurrentSourceType())) return;
  CWnd* field = GetMainWnd()->GetDlgItem(ids_.value);
  if (field == nullptr) return;
  CString text;
  field->GetWindowText(text);
  const long value = wcstol16(text.GetString(), nullptr, 10);
  if (value >= 1 && value <= 20) device->SetOverScanSize(frame->GetCurrentDeviceIndex(), static_cast<INT>(value));
}

void CScanSignalPage::ApplyOnBox() {
  const bool on = Checked(ids_.overscanOn);
  // 0 is the off value, so ticking the box needs a start value, 10, and unticking discards the
  // number that was set.
  overscan_ = on ? 10 : 0;
  EnableCtrl(ids_.value, on);
  EnableCtrl(ids_.plus, on);
  EnableCtrl(ids_.minus, on);
  if (!on) {
    if (CWnd* field = GetMainWnd()->GetDlgItem(ids_.value)) field->SetWindowText(GetDefOverscanText().GetString());
  }
}

// Only the flag and the enabled state change here; overscan_ keeps its value while the box is off.
void CScanSignalPage::ApplyGlobalBox() {
  const bool on = Checked(ids_.global);
  global_ = on ? 1 : 0;
  EnableCtrl(ids_.overscanOn, on);
  EnableCtrl(ids_.value, on);
  EnableCtrl(ids_.plus, on);
  EnableCtrl(ids_.minus, on);
}

BOOL CScanSignalPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  if (CVylConfigure* store = Store()) {
    if (CVylRegKey* key = store->OpenDeviceKey(deviceName_)) {
      // Read again before the list is filled below, so that a FillSignalTypes which looks at
      // country_ sees the current one.
      store->GetCountryCode(key, country_);
      store->CloseDeviceKey(key);
    }
  }
  EnableClockTimers(TRUE);
  SetTitleImage(2015);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, 106);
  ShowBkgSubtitle(TRUE, SubtitleId());
  ShowTime(TRUE);
  ShowDate(TRUE);
  CWnd* main = GetMainWnd();
  if (auto* list = ids_.list != 0 ? dynamic_cast<CBitmapComboBox*>(main->GetDlgItem(ids_.list)) : nullptr) {
    // The list is rebuilt on each activation; without the reset the entries would pile up.
    list->ResetContent();
    FillSignalTypes();
    int selected = -1;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemData(i) == signalType_) {
        selected = i;
        break;
      }
    // The stored type may not be among the entries offered now. With 5 stored and no entry 5,
    // signalType_ becomes 0 and the first row is selected.
    if (selected < 0) {
      signalType_ = 0;
      selected = 0;
    }
    list->SetCurSel(selected);
  }
  if (CWnd* box = main->GetDlgItem(ids_.overscanOn)) box->SendMessage(BM_SETCHECK, overscan_ != 0 ? BST_CHECKED : BST_UNCHECKED);
  if (overscan_ != 0) {
    ShowValue();
  } else {
    EnableCtrl(ids_.value, FALSE);
    EnableCtrl(ids_.plus, FALSE);
    EnableCtrl(ids_.minus, FALSE);
    if (CWnd* field = main->GetDlgItem(ids_.value)) field->SetWindowText(GetDefOverscanText().GetString());
  }
  if (CWnd* box = main->GetDlgItem(ids_.global)) box->SendMessage(BM_SETCHECK, global_ == 1 ? BST_CHECKED : BST_UNCHECKED);
  ApplyGlobalBox();
  if (IsWizardStep()) {
    if (CWnd* next = main->GetDlgItem(3812); next != nullptr && next->IsWindowEnabled()) next->SetFocus();
  }
  return TRUE;
}

// Takes the list's choice while the controls are still there, then undoes the preview and hides
// what Activate showed. The base comes last.
void CScanSignalPage::Deactivate() {
  TakeSelection();
  IPageFrame* frame = GetFrame();
  CVylConfigure* store = Store();
  IScanDevice* device = Device();
  if (frame != nullptr && store != nullptr && device != nullptr && PreviewsOn(frame->GetCurrentSourceType())) {
    if (CVylRegKey* key = store->OpenDeviceKey(deviceName_)) {
      // What the live picture showed before the page previewed its own value.
      DWORD storedOverscan = 0, storedGlobal = 0;
      const bool readable = ReadStoredOverscan(*store, key, &storedOverscan, &storedGlobal);
      const int current = frame->GetCurrentDeviceIndex();
      LONG own = 0;
      if (!readable) {
        // Nothing stored to go back to.
      } else if (storedGlobal == 1) device->SetOverScanSize(current, static_cast<INT>(storedOverscan));
      else if (device->GetCurrentProgramOverscan(current, &own)) device->SetOverScanSize(current, own);
      store->CloseDeviceKey(key);
    }
  }
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, 0);
  ShowBkgSubtitle(FALSE, 0);
  ShowTime(FALSE);
  ShowDate(FALSE);
  CVylPage::Deactivate();
}

// Writes under the name OnEnter noted, then repeats the values for the second half of a paired
// device, which sits at the next index. WriteValues learns from its last argument which of the two
// it is writing.
void CScanSignalPage::StoreSettings() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  CVylRegKey* key = store->OpenDeviceKey(deviceName_);
  if (key == nullptr) return;
  WriteValues(*store, key, false);
  store->CloseDeviceKey(key);
  IScanDevice* device = Device();
  const int current = CurrentDevice();
  if (device != nullptr && current >= 0 && device->IsPairedWithNext(current)) {
    if (CVylRegKey* next = store->OpenDeviceKey(device->GetDeviceDisplayName(current + 1))) {
      WriteValues(*store, next, true);
      store->CloseDeviceKey(next);
    }
  }
}

// Asks before storing, and only when something changed. The selection is taken first so that
// ValuesDiffer compares the list's present choice, and the key is closed before the message box,
// as StoreSettings opens it again itself.
void CScanSignalPage::Save() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  CVylRegKey* key = store->OpenDeviceKey(deviceName_);
  if (key == nullptr) return;
  TakeSelection();
  const bool differ = ValuesDiffer(*store, key);
  store->CloseDeviceKey(key);
  if (!differ) return;
  if (GetFrame()->ShowMessageBox(LoadText(1047), LoadText(528), MB_OKCANCEL, false) == IDCANCEL) return;
  StoreSettings();
}

BOOL CScanSignalPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Both notifications end here for any control, not just the overscan field; the base does not
  // see them.
  if (msg == WM_COMMAND && (HIWORD(wParam) == EN_KILLFOCUS || HIWORD(wParam) == EN_UPDATE)) {
    if (LOWORD(wParam) == static_cast<UINT>(ids_.value)) {
      // Typing only previews. overscan_ takes the number when the field loses the focus, and a
      // disabled field is passed over, so its text is neither taken nor reported.
      if (HIWORD(wParam) == EN_UPDATE) {
        Preview();
      } else if (CWnd* field = GetMainWnd()->GetDlgItem(ids_.value); field != nullptr && field->IsWindowEnabled()) {
        CString text;
        field->GetWindowText(text);
        const long value = wcstol16(text.GetString(), nullptr, 10);
        if (value >= 1 && value <= 20) {
          overscan_ = static_cast<DWORD>(value);
        } else {
          CString message;
          message.Format(LoadText(1008).GetString(), 1, 20);
          // The last accepted value goes back into the field before the message appears: 25 typed
          // over 10 shows 10 again, and the focus returns for another try.
          ShowValue();
          GetFrame()->ShowMessageBox(message, LoadText(174), MB_OK, false);
          field->SetFocus();
        }
      }
    }
    *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CScanSignalPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control == ids_.store) {
    TakeSelection();
    // Stored before the page is left, because Deactivate sets the picture from the stored values
    // and would otherwise bring the former overscan back.
    StoreSettings();
    if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
  } else if (control == ids_.back) {
    if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
  } else if (control == ids_.overscanOn) {
    ApplyOnBox();
  } else if (control == ids_.plus) {
    if (overscan_ < 20) {
      ++overscan_;
      // The field is written first, since Preview takes its number from there.
      ShowValue();
      Preview();
    }
  } else if (control == ids_.minus) {
    // Stops at 1: 0 means off and is reached through the check box only.
    if (overscan_ >= 2) {
      --overscan_;
      ShowValue();
      Preview();
    }
  } else if (control == ids_.global) {
    ApplyGlobalBox();
  } else if (control == 3812) {
    TakeSelection();
    StoreSettings();
    if (GetLinker() != nullptr) GetLinker()->WizardNext(0);
  } else {
    CVylPage::OnCtrl(id);
  }
}

// Tells ArrowTarget whether the video window may take the focus. Having a window is not enough:
// state 1 and audio-only playback rule it out.
bool CScanSignalPage::IsVideoShown() const {
  IPageFrame* frame = GetFrame();
  return frame != nullptr && frame->GetCurrentVideoWnd() != nullptr && frame->GetCurrentState() != 1 &&
         !frame->IsAudioOnly();
}

// Besides the positive ids, -1 and 0, the answer can be -2: the key is used up and the focus
// stays. In the wizard the buttons 3811, 3812 and 3839 take the place of store and back, and on
// its first page `home` is 3812 instead of 3811.
int CScanSignalPage::ArrowTarget(UINT key, int focus, bool video, bool onVideo) {
  const bool wizard = IsWizardStep();
  const bool first = wizard && GetLinker() != nullptr && GetLinker()->IsWizardAtFirstPage();
  const int home = wizard ? (first ? 3812 : 3811) : ids_.store;
  if (key == VK_LEFT || key == VK_RIGHT) {
    // Left and right both swap sides: from the video or a button to the list, from any other
    // control to `home`. On a page without a list the id is 0, so the base handles the key.
    const bool outer = onVideo || focus == ids_.store || focus == ids_.back || focus == 3811 || focus == 3812 ||
                       focus == 3839;
    return outer ? ids_.list : home;
  }
  const bool up = key == VK_UP;
  if (onVideo) return up ? (wizard ? 3839 : ids_.back) : home;
  if (up) {
    // The video sits between the store and back buttons: Up goes from store to the video and from
    // there to back, or straight to back when no picture is shown. Down runs the other way.
    if (focus == ids_.store) return video ? -1 : ids_.back;
    if (focus == ids_.list) return ids_.value;
    if (focus == 3812) return !first ? 3811 : (video ? -1 : 3839);
    if (focus == 3811) return video ? -1 : 3839;
    return 0;
  }
  if (focus == ids_.back) return video ? -1 : ids_.store;
  if (focus == ids_.overscanOn) {
    CWnd* field = GetMainWnd()->GetDlgItem(ids_.value);
    return field != nullptr && field->IsWindowEnabled() ? ids_.value : -2;
  }
  if (focus == ids_.value || focus == ids_.minus || focus == ids_.plus) return ids_.list;
  if (focus == 3839) return video ? -1 : (first ? 3812 : 3811);
  return 0;
}

void CScanSignalPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return;
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  // The video window is recognised by its handle, and ArrowTarget gets -1 in place of a control id
  // for it.
  const bool onVideo = video != nullptr && focus->m_hWnd == video->m_hWnd;
  const int target = ArrowTarget(key, onVideo ? -1 : focus->GetDlgCtrlID(), IsVideoShown(), onVideo);
  if (target == 0) {
    CVylPage::OnKeyDown(key, repeat, flags);
  } else if (target == -1) {
    if (video != nullptr) video->SetFocus();
  } else if (target > 0) {
    if (CWnd* control = GetMainWnd()->GetDlgItem(target)) control->SetFocus();
  }
}
