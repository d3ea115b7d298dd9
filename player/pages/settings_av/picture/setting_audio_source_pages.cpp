/*
 * Lets the user choose where the sound of a device's inputs comes from and keeps that choice per
 * device. One class serves both pages: the hd flag picks the control ids, the input numbers and
 * the matching store calls. Activate fills the list and selects the stored device, every selection
 * change recomputes the selected text and the default flag, and OK writes these two out and stops
 * a running picture on the page's inputs. Cancel leaves without storing.
 */
#include "player/pages/settings_av/picture/setting_audio_source_pages.h"

#include <vector>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"

namespace {
constexpr const char16_t* kDefaultItem = u"Default";
constexpr const char16_t* kOwnCards = u"Corvexa";  // our own cards' inputs are never a PC source
}  // namespace

// The values follow the member order of Ids: list, two labels, second list, OK, Cancel, then the
// subtitle's text number. For HD that makes 4118 the list, 4115 OK and 573 the subtitle.
CAudioSourcePageBase::CAudioSourcePageBase(int pageId, CPageLinker* linker, bool hd)
    : CAvSettingsPage(pageId, linker),
      hd_(hd),
      ids_(hd ? Ids{4118, 4117, 4129, 4130, 4115, 4116, 573} : Ids{4126, 4125, 4127, 4128, 4123, 4124, 641}) {}

// Tells whether the running input is one this page's choice applies to, so that OK leaves a
// picture on any other input alone.
bool CAudioSourcePageBase::InputInGroup(int source) const {
  return hd_ ? (source == 11 || source == 12 || source == 13) : (source == 2 || source == 3);
}

BOOL CAudioSourcePageBase::Activate() {
  // The key first: a page refused for want of it must leave no band, timers or controls behind,
  // since the linker drops a refused page without deactivating it.
  deviceName_ = DeviceName();
  CVylConfigure* store = Store();
  AvDeviceKey key(store, deviceName_);
  if (!key) return FALSE;
  if (!ActivateSettings(ids_.subtitle)) return FALSE;
  EnableCtrlWindow(ids_.secondList, false);
  for (int id : {ids_.label1, ids_.label2, ids_.secondList}) ShowCtrl(id, SW_HIDE);

  auto* list = settings_general::FindCtrl<CBitmapComboBox>(*this, ids_.list);
  if (list != nullptr) {
    list->ResetContent();
    list->AddString(kDefaultItem);
    std::vector<CString> names;
    if (KORVAN::CONTROL::CVylControl* vyl = Vyl()) vyl->GetWaveInAudioDeviceNames(&names);
    for (const CString& name : names) {
      // Find gives -1 when the text does not occur, so a name is dropped if it holds the text at
      // any position.
      if (name.Find(kOwnCards) < 0) list->AddString(name.GetString());
    }
    list->SetCurSel(0);
  }
  OnDeviceSelChange();

  // Two flags are read in turn, and the wave-in flag wins whenever it can be read: a default flag
  // of TRUE with a wave-in flag of TRUE ends as FALSE, and the stored device is looked up. If
  // neither can be read, the device's own sound is used.
  BOOL useDefault = TRUE;
  if ((hd_ ? store->GetIsHDUseDefault(key.get(), useDefault) : store->GetIsSDUseDefault(key.get(), useDefault)) !=
      ERROR_SUCCESS) {
    useDefault = TRUE;
  }
  BOOL waveIn = FALSE;
  if ((hd_ ? store->GetIsHDUseWaveIn(key.get(), waveIn) : store->GetIsSDUseWaveIn(key.get(), waveIn)) == ERROR_SUCCESS) {
    useDefault = waveIn ? FALSE : TRUE;
  }
  if (!useDefault && list != nullptr) {
    CString device;
    if ((hd_ ? store->GetWaveInHDRecordDevice(key.get(), device) : store->GetWaveInSDRecordDevice(key.get(), device)) ==
        ERROR_SUCCESS) {
      // Item 0 is the fixed "Default" entry, so the search starts at 1. Without an equal name the
      // selection stays on item 0.
      for (int item = 1; item < list->GetCount(); ++item) {
        CString text;
        list->GetLBText(item, text);
        if (text == device) {
          list->SetCurSel(item);
          break;
        }
      }
    }
  }
  // The flags follow the selection shown: a stored device no longer present shows, and is, "Default".
  OnDeviceSelChange();
  return TRUE;
}

void CAudioSourcePageBase::Deactivate() { DeactivateSettings(); }

// Derives both members from the list alone, so the flag and the text agree. A missing list or an
// empty selection counts as "Default".
void CAudioSourcePageBase::OnDeviceSelChange() {
  auto* list = settings_general::FindCtrl<CBitmapComboBox>(*this, ids_.list);
  selected_ = CString(kDefaultItem);
  if (list != nullptr && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), selected_);
  useDefault_ = selected_ == kDefaultItem ? TRUE : FALSE;
}

void CAudioSourcePageBase::StoreAudioSource() {
  CVylConfigure* store = Store();
  {
    // The inner block ends the key's lifetime before playback is touched. The two flags are
    // written as opposites, and choosing the default also deletes the device name, so no old name
    // is left beside it.
    AvDeviceKey key(store, deviceName_);
    if (!key) return;
    if (hd_) {
      store->SetIsHDUseDefault(key.get(), useDefault_);
      store->SetIsHDUseWaveIn(key.get(), useDefault_ ? FALSE : TRUE);
      if (useDefault_) {
        store->DeleteWaveInHDRecordDevice(key.get());
      } else {
        store->SetWaveInHDRecordDevice(key.get(), selected_);
      }
    } else {
      store->SetIsSDUseDefault(key.get(), useDefault_);
      store->SetIsSDUseWaveIn(key.get(), useDefault_ ? FALSE : TRUE);
      if (useDefault_) {
        store->DeleteWaveInSDRecordDevice(key.get());
      } else {
        store->SetWaveInSDRecordDevice(key.get(), selected_);
      }
    }
  }
  ISettingsHost* host = Host();
  IPageFrame* frame = GetFrame();
  // The choice is stored by now; what follows only concerns a running picture on one of this
  // page's inputs.
  if (host == nullptr || frame == nullptr || !InputInGroup(host->GetCurrentInputSource())) return;
  IPagePlayer* player = frame->GetPlayer();
  if (frame->IsMultiView() && player != nullptr && !player->IsMultiChannelPreview()) {
    player->ToggleMultiView(nullptr, 0, 0);
  }
  if (frame->GetCurrentState() != 1) {
    // The next start builds its audio from the new choice.
    frame->StopCurrentState();
    SetVideoFrame(FALSE);
    RefreshStatus();
  }
}

BOOL CAudioSourcePageBase::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The selection change is noted here but not consumed: the base page still gets the message.
  if (msg == WM_COMMAND && LOWORD(wParam) == ids_.list && HIWORD(wParam) == CBN_SELCHANGE) OnDeviceSelChange();
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CAudioSourcePageBase::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control == ids_.ok) {
    ISettingsHost* host = Host();
    IPageFrame* frame = GetFrame();
    // Asks first only when the picture is in state 3 on one of the page's inputs. Answering Cancel
    // keeps the page open with nothing stored and the picture running.
    if (host != nullptr && frame != nullptr && InputInGroup(host->GetCurrentInputSource()) &&
        frame->GetCurrentState() == 3) {
      const CString caption = Text(150) + u"/" + Text(110);
      if (Box(Text(1031), caption, MB_OKCANCEL) == IDCANCEL) return;
    }
    StoreAudioSource();
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
    return;
  }
  if (control == ids_.cancel) {
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
    return;
  }
  CVylPage::OnCtrl(id);
}
