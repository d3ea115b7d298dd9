/*
 * Lets the user pick the caption channel for analog sources and the channel or service for digital
 * ones, and passes the choice to the configuration store and the device. OnEnter loads the stored
 * numbers into the members, Activate turns them into combo box selections, Collect reads the
 * selections back, and Apply writes the members out. Collect therefore has to run before Apply, or
 * Apply sends the old choice. A digital choice takes two members, serviceType_ for the number and
 * line21_ for the kind, because CC1 and service 1 share the number 1.
 */
#include "player/pages/settings_general/setting_cc_page.h"

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_general;

namespace {
constexpr int kOk = 3920, kCancel = 3921, kAnalog = 3923, kSave = 3924, kFileButton = 3926, kDigitalCaption = 3927,
              kDigital = 3928, kAppearance = 3929, kFileName = 3890;
constexpr int kAppearancePage = 156;

// Appends CC1 and CC2 with item data 1 and 2. The stored values are these data numbers and not
// list positions, so CC2 is position 1 but is stored as 2. Both boxes start with this pair, and
// the digital one relies on it filling positions 0 and 1.
void FillChannels(const CVylPage& page, CBitmapComboBox& box) {
  box.AddString(LoadText(page, 603, u"CC1").GetString());
  box.SetItemData(box.GetCount() - 1, 1);
  box.AddString(LoadText(page, 604, u"CC2").GetString());
  box.SetItemData(box.GetCount() - 1, 2);
}
}  // namespace

CVylConfigure* CSettingCCPage::Store() const {
  ISettingsHost* host = SettingsHostOf(*this);
  return host != nullptr ? host->GetConfigure() : nullptr;
}

// A read that fails leaves its member as it was, so the page still has a usable value to show.
// Activate takes its selections from these members, so they have to be loaded before it runs.
void CSettingCCPage::OnEnter() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  DWORD value = 0;
  if (store->GetClosedCaptionMode(value) == ERROR_SUCCESS) analogMode_ = value;
  if (store->GetServiceType(value) == ERROR_SUCCESS) serviceType_ = value;
  if (store->GetCCMode(value) == ERROR_SUCCESS) line21_ = value;
}

BOOL CSettingCCPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 445);
  SetCtrlText(*this, kFileName, fileName_);
  CVylConfigure* store = Store();
  BOOL save = FALSE;
  if (store != nullptr && store->GetSaveClosedCaption(save) == ERROR_SUCCESS) saveCaptions_ = save;
  SetChecked(*this, kSave, saveCaptions_ != FALSE);
  EnableCtrl(kFileName, saveCaptions_);
  EnableCtrl(kFileButton, saveCaptions_);

  ISettingsHost* host = SettingsHostOf(*this);
  KORVAN::CONTROL::CVylControl* vyl = host != nullptr ? host->GetVylControl() : nullptr;
  KORVAN::DEVICE::CardInfo card;
  // A non-null vyl implies a non-null host, which makes the host call inside this condition valid.
  // A card whose data can't be read is treated like one without ATSC, and the digital controls are
  // hidden.
  const bool known = vyl != nullptr && vyl->GetCardInfo(host->GetCurrentDeviceId(), &card, true);
  if (!known || !card.HasATSC()) {
    for (int id : {kDigitalCaption, kDigital, kAppearance}) ShowCtrl(id, SW_HIDE);
  }

  if (auto* analog = FindCtrl<CBitmapComboBox>(*this, kAnalog)) {
    analog->ResetContent();
    FillChannels(*this, *analog);
    // The stored number is looked up by item data. If nothing matches, CC1 at position 0 is
    // selected; an empty box gets -1, which means no selection.
    int item = FindItemByData(*analog, analogMode_);
    if (item < 0 && analog->GetCount() > 0) item = 0;
    analog->SetCurSel(item);
  }
  if (auto* digital = FindCtrl<CBitmapComboBox>(*this, kDigital)) {
    digital->ResetContent();
    FillChannels(*this, *digital);
    const CString service = LoadText(*this, 608);
    // Services follow the two channels, so positions 2 to 7 carry data 1 to 6. Data 1 and 2 thus
    // occur twice in this box, and a plain search by data would stop at the CC entry.
    for (int n = 1; n <= 6; ++n) {
      CString text;
      text.Format(u"%s%d", service.GetString(), n);
      digital->AddString(text.GetString());
      digital->SetItemData(digital->GetCount() - 1, static_cast<DWORD>(n));
    }
    // The line-21 flag says which half of the list the stored number belongs to.
    const int first = line21_ != 0 ? 0 : 2, last = line21_ != 0 ? 1 : 7;
    // With serviceType_ 2 and line21_ 0 the search starts at position 2 and stops at 3, the second
    // service; with line21_ 1 it covers 0 and 1 and stops at 1, CC2. A serviceType_ of 0 matches
    // nothing and falls back to position 2, the first service.
    int item = -1;
    for (int i = first; i <= last && i < digital->GetCount(); ++i) {
      if (digital->GetItemData(i) == serviceType_) {
        item = i;
        break;
      }
    }
    if (item < 0 && digital->GetCount() > 3) item = 2;
    digital->SetCurSel(item);
  }
  UpdateAppearanceButton();
  return TRUE;
}

// The appearance button is enabled for positions 2 and up, the digital services. CC1, CC2 and an
// empty selection (-1) disable it.
void CSettingCCPage::UpdateAppearanceButton() {
  auto* digital = FindCtrl<CBitmapComboBox>(*this, kDigital);
  if (digital != nullptr) EnableCtrl(kAppearance, digital->GetCurSel() >= 2);
}

// Reads the boxes into the members without storing anything. A hidden box is skipped, so on a card
// without ATSC the digital values loaded earlier survive. Position 4, for example, gives
// serviceType_ 3 and line21_ 0, while position 1 gives 2 and 1.
void CSettingCCPage::Collect() {
  if (auto* analog = FindCtrl<CBitmapComboBox>(*this, kAnalog); analog != nullptr && analog->IsWindowVisible()) {
    if (const int item = analog->GetCurSel(); item >= 0) analogMode_ = analog->GetItemData(item);
  }
  if (auto* digital = FindCtrl<CBitmapComboBox>(*this, kDigital); digital != nullptr && digital->IsWindowVisible()) {
    if (const int item = digital->GetCurSel(); item >= 0) {
      serviceType_ = digital->GetItemData(item);
      line21_ = item <= 1 ? 1 : 0;
    }
  }
}

// The store is written first and without conditions on the device, so the choice is kept even when
// one of the later checks ends the method. The device calls need caption support, captions
// switched on and a current video window.
void CSettingCCPage::Apply() {
  if (CVylConfigure* store = Store()) {
    store->SetClosedCaptionMode(analogMode_);
    store->SetServiceType(serviceType_);
    store->SetCCMode(line21_);
  }
  ISettingsHost* host = SettingsHostOf(*this);
  KORVAN::CONTROL::CVylControl* vyl = host != nullptr ? host->GetVylControl() : nullptr;
  if (vyl == nullptr) return;
  const INT device = host->GetCurrentDeviceId();
  INT supported = 0, enabled = 0;
  if (!vyl->IsSupportClosedCaption(device, &supported) || !supported) return;
  if (!vyl->IsClosedCaptionEnable(device, &enabled) || !enabled) return;
  IPageFrame* frame = GetFrame();
  if (frame == nullptr || frame->GetCurrentVideoWnd() == nullptr) return;
  const INT source = host->GetCurrentInputSource();
  const INT type = static_cast<INT>(serviceType_);
  // The source at this moment decides which member counts: the digital pair for a digital source,
  // analogMode_ for another one. Used mode 2 goes with a digital service and 1 with a CC channel.
  // A number of 0 stands for no choice, so the type call is skipped and just the mode is set.
  if (KORVAN::CONTROL::IsDigitalSource(source)) {
    if (line21_ == 0) {
      if (type != 0) vyl->SetDTVCCServiceType(device, type);
      vyl->SetCCUsedMode(device, 2);
    } else {
      if (type != 0) vyl->SetCCServiceType(device, type);
      vyl->SetCCUsedMode(device, 1);
    }
  } else {
    if (analogMode_ != 0) vyl->SetCCServiceType(device, static_cast<INT>(analogMode_));
    vyl->SetCCUsedMode(device, 1);
  }
}

// Asks before applying when the stored analog mode differs from analogMode_ or can't be read.
// Without a host no question can be shown, and that counts as Cancel. The comparison uses the
// member, so a new selection shows up here once Collect has run.
void CSettingCCPage::Save() {
  CVylConfigure* store = Store();
  DWORD stored = 0;
  const bool read = store != nullptr && store->GetClosedCaptionMode(stored) == ERROR_SUCCESS;
  if (read && stored == analogMode_) return;
  ISettingsHost* host = SettingsHostOf(*this);
  const int answer =
      host != nullptr ? host->ShowMessageBox(LoadText(*this, 1047), LoadText(*this, 528), MB_OKCANCEL) : IDCANCEL;
  if (answer != IDCANCEL) Apply();
}

// Collect comes first because it skips boxes that aren't visible; once the page is hidden it would
// pick up nothing.
void CSettingCCPage::Deactivate() {
  Collect();
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

void CSettingCCPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kOk:
      Collect();
      Apply();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCancel:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kAppearance:
      if (linker_ != nullptr) linker_->ActivatePage(kAppearancePage, nullptr);
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

BOOL CSettingCCPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A new digital selection changes just the button state here. The members follow later, in
  // Collect.
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kDigital) {
    UpdateAppearanceButton();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Any one of these is enough: no frame, no video window, frame state 1 or audio-only playback.
// OnKeyDown then leaves the video window out of the focus cycle.
bool CSettingCCPage::VideoUnreachable() const {
  IPageFrame* frame = GetFrame();
  return frame == nullptr || frame->GetCurrentVideoWnd() == nullptr || frame->GetCurrentState() == 1 ||
         frame->IsAudioOnly();
}

// Moves the focus with the arrow keys in a fixed cycle that includes the video window. Other keys
// go to the base class, and an arrow key with no focused window is dropped.
void CSettingCCPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return;
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  const bool onVideo = video != nullptr && focus->m_hWnd == video->m_hWnd;
  const int id = onVideo ? -1 : focus->GetDlgCtrlID();
  // Target -1 means the video window, which has no control id on this page; other targets are
  // control ids. A target that doesn't exist leaves the focus where it is.
  auto focusOn = [&](int target) {
    if (target == -1) {
      if (video != nullptr) video->SetFocus();
    } else if (CWnd* control = FindCtrl<CWnd>(*this, target)) {
      control->SetFocus();
    }
  };
  const bool digitalShown = IsCtrlVisible(*this, kDigital);
  const bool appearanceShown = IsCtrlVisible(*this, kAppearance);
  if (key == VK_LEFT || key == VK_RIGHT) {
    // Left and right both switch between two groups: from the video, OK or Cancel to the analog
    // box, and from elsewhere to OK.
    focusOn(onVideo || id == kOk || id == kCancel ? kAnalog : kOk);
    return;
  }
  const bool up = key == VK_UP;
  int target = 0;  // 0: the base's handling
  // Down runs video, OK, Cancel and back to the video, or from Cancel to OK when the video is
  // unreachable. The boxes form a second path in which hidden ones are skipped: down from the
  // analog box goes to the digital one if it is visible, otherwise to OK. A control not listed
  // keeps target 0.
  if (onVideo) {
    target = up ? kCancel : kOk;
  } else if (id == kOk) {
    target = up ? (VideoUnreachable() ? kCancel : -1) : kCancel;
  } else if (id == kCancel) {
    target = up ? kOk : (VideoUnreachable() ? kOk : -1);
  } else if (id == kAnalog) {
    target = up ? kOk : (digitalShown ? kDigital : kOk);
  } else if (id == kDigital) {
    target = up ? kAnalog : (appearanceShown ? kAppearance : kAnalog);
  } else if (id == kAppearance) {
    target = up ? (digitalShown ? kDigital : kAnalog) : kAnalog;
  }
  if (target == 0) {
    CVylPage::OnKeyDown(key, repeat, flags);
  } else {
    focusOn(target);
  }
}
