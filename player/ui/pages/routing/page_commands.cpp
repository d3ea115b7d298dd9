// The page base's answers to function-bar controls (3005-4999) and to menu, accelerator and
// remote commands (32771-32835).
#include <memory>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/win32/launcher.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/osd/dvd_navigator.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/vyl_page.h"

using KORVAN::CONTROL::CVylControl;

namespace {

bool CannotKeepMultiView(int identCode) { return identCode == 149 || identCode == 600; }

bool CannotKeepMultiView(IPageFrame* frame) {
  return frame->IsCurrentIdentCode(149) || frame->IsCurrentIdentCode(600);
}

bool ShowStatusOsd(IPageFrame* frame) {
  CVylConfigure* configure = frame->GetConfigure();
  BOOL value = 0;
  return configure != nullptr && configure->GetShowStatusOsd(value) == ERROR_SUCCESS && value == 1;
}

// Shows a mark on the current video window and drops the one it replaces.
void ShowMark(IPagePlayer* player, CBitmap* image, BOOL imageFlag) {
  CBitmap* previous = image != nullptr ? player->ShowMarkOsd(1, image, imageFlag) : player->ShowMarkOsd(0, nullptr, 1);
  delete previous;
}

bool InLiveState(int state) { return state == 2 || state == 6 || state == 7 || state == 3 || state == 4; }

}  // namespace

IPagePlayer* CVylPage::GetPlayer() const {
  IPageFrame* frame = GetFrame();
  return frame != nullptr ? frame->GetPlayer() : nullptr;
}

bool CVylPage::CurrentVideo(PageCurrentWindow* info) {
  *info = PageCurrentWindow{};
  IPageFrame* frame = GetFrame();
  if (frame == nullptr || frame->GetCurrentVideoWnd() == nullptr) return false;
  if (IPagePlayer* player = GetPlayer()) player->GetVideoInfo(-1, info);
  info->state = frame->GetCurrentState();
  info->audioOnly = frame->IsAudioOnly();
  info->sourceType = frame->GetCurrentSourceType();
  info->sourceIndex = frame->GetCurrentSourceIndex();
  info->device = frame->GetCurrentDeviceIndex();
  info->blocked = frame->IsParentalBlocked();
  return true;
}

bool CVylPage::IsSleepOsdShown() {
  return !osdItems_.empty() && dynamic_cast<const CTextNumOsd*>(osdItems_[0].get()) != nullptr;
}

bool CVylPage::IsButtonEnabled(int controlId) {
  IPageFrame* frame = GetFrame();
  return frame != nullptr && (frame->GetToolButtonState(controlId) & 2) != 0;
}

void CVylPage::PressButton(int controlId) {
  if (IsButtonEnabled(controlId)) OnCtrl(static_cast<UINT>(controlId));
}

void CVylPage::ActivatePageOnce(int pageId) {
  if (linker_ != nullptr && linker_->GetActivePageId() != pageId) linker_->ActivatePage(pageId, nullptr);
}

RECT CVylPage::SwitchRect(bool identTest) {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (frame == nullptr || player == nullptr) return videoRect_;
  if (frame->IsMultiView() && identTest && CannotKeepMultiView(frame)) {
    bool other = false;
    if (CVylControl* vyl = player->GetVylControl()) {
      for (int i = 0; i < vyl->GetDeviceCount() && !other; ++i) {
        KORVAN::DEVICE::CardInfo card;
        other = vyl->GetCardInfo(i, &card, true) && !CannotKeepMultiView(card.GetIdentCode());
      }
    }
    if (!other) {
      player->ToggleMultiView(nullptr, 0, 1);
      UpdateVideoRect();
      RefreshStatus();
    }
  }
  const int window = frame->GetCurrentWindowIndex();
  if (frame->IsMultiView() && window >= 0 && window < static_cast<int>(multiViewRects_.size())) {
    RECT rect;
    ScaleRect(&multiViewRects_[static_cast<size_t>(window)], &rect);
    return rect;
  }
  return videoRect_;
}

std::vector<std::u16string> CVylPage::MediaCentreCommand() const {
  return {u"C:\\Windows\\ehome\\ehshell.exe"};
}

void CVylPage::OnCtrl(UINT controlId) {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  const int id = static_cast<int>(controlId);
  if (id == 3005) {
    Save();
    if (linker_ != nullptr) linker_->ActivatePage(1, nullptr);
    return;
  }
  if (id == 3006) {
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
    return;
  }
  if (id >= 3811 && id <= 3839) {
    if (linker_ == nullptr) return;
    if (id == 3811) linker_->WizardPrevious();
    else if (id == 3812) linker_->WizardNext(0);
    else if (id == 3813) linker_->WizardNextGroup(0);
    else if (id == 3814 || id == 3839) linker_->EndWizard();
    return;
  }
  if (frame == nullptr || player == nullptr) return;
  PageCurrentWindow video;
  CurrentVideo(&video);
  CVylControl* vyl = player->GetVylControl();
  const auto volume = [&] { return vyl != nullptr ? static_cast<int>(vyl->GetAudioVolume()) : 0; };
  switch (id) {
    case 3007:
      if (player->ChannelDown()) ShowChannelOsd();
      break;
    case 3008:
      if (player->ChannelUp()) ShowChannelOsd();
      break;
    case 3009: {  // play
      if (video.state == 8 && (!video.dvdForward || video.dvdRate != 1.0)) {
        if (IDvdControl2* dvd = frame->GetDvdControl()) dvd->PlayForwards(1.0, 0, nullptr);
        frame->SetDvdRate(1.0, true);
      }
      if (vyl == nullptr || !vyl->ChangeAction(video.device, 2)) return;
      if (ShowStatusOsd(frame) && (video.state == 5 || video.state == 4)) {
        ShowMark(player, video.state == 5 ? LoadBitmap(2441) : nullptr, 1);
      }
      RefreshStatus();
      break;
    }
    case 3010:  // pause
      if (vyl == nullptr || !vyl->ChangeAction(video.device, 1)) return;
      frame->SetToolButtonState(3009, 3);
      frame->SetToolButtonState(3010, 0);
      frame->SetToolButtonState(3021, 1);
      if (ShowStatusOsd(frame)) ShowMark(player, LoadBitmap(2442), 1);
      break;
    case 3011: {  // record
      const RECT rect = SwitchRect(true);
      if (player->StartRecord(rect, 0, 0, -1)) {
        RefreshStatus();
      } else if (frame->GetCurrentState() != 4 && frame->GetCurrentState() != 2) {
        player->StartTimeshift(rect);
      }
      break;
    }
    case 3012:
      player->PlayPrevious();
      RefreshStatus();
      break;
    case 3013:
      player->PlayNext();
      RefreshStatus();
      break;
    case 3014:  // mute on
      if (player->SetMainMute(frame->GetCurrentWindowIndex(), 1) == 1) {
        ShowVolumeOsd(volume(), 1);
        frame->SetToolButtonState(3014, 0);
        frame->SetToolButtonState(3026, 3);
      }
      break;
    case 3026:  // mute off
      if (player->SetMainMute(frame->GetCurrentWindowIndex(), 0) == 1) {
        ShowVolumeOsd(volume(), 0);
        frame->SetToolButtonState(3026, 0);
        frame->SetToolButtonState(3014, 3);
      }
      break;
    case 3015:
    case 3016: {
      const bool down = id == 3015;
      const int v = down ? player->VolumeDown() : player->VolumeUp();
      if (v == (down ? 0 : 100)) frame->SetToolButtonState(id, 1);
      else if (v != (down ? 100 : 0)) frame->SetToolButtonState(down ? 3016 : 3015, 3);
      frame->SetToolButtonState(3014, 3);
      frame->SetToolButtonState(3026, 0);
      ShowVolumeOsd(v, 0);
      break;
    }
    case 3017: {  // stop
      if (video.state == 5 || video.state == 8) {
        if (vyl != nullptr) vyl->ChangeAction(video.device, 0);
        CBitmap* image = LoadBitmap(2473);
        if (image != nullptr) delete player->ShowMarkOsd(1, image, 0);
        else delete player->ShowMarkOsd(0, nullptr, 1);
      } else {
        if (video.state == 3 && player->IsSaveClosedCaption() && vyl != nullptr) vyl->SetCCDumpState(video.device, 0);
        const RECT rect = SwitchRect(false);
        player->SetActivityFlag(3, 0);
        player->SetActivityFlag(4, 0);
        player->StartPreview(rect);
      }
      RefreshStatus();
      player->UpdateExecutionState();
      break;
    }
    case 3018: {  // time-shift
      const RECT rect = SwitchRect(true);
      if (player->StartTimeshift(rect) == 1) RefreshStatus();
      else player->StartPreview(rect);
      break;
    }
    case 3019: player->FastForward(); break;
    case 3020: player->Rewind(); break;
    case 3025:
      player->NextAudio();
      ShowAudioModeOsd();
      break;
    case 3027: {  // multi-view
      if (frame->IsMultiView()) {
        player->ToggleMultiView(nullptr, 0, 0);
        UpdateVideoRect();
      } else {
        const int state = frame->GetCurrentState();
        if (!(CannotKeepMultiView(frame) && (state == 3 || state == 4))) {
          std::vector<RECT> rects;
          for (const RECT& design : multiViewRects_) {
            RECT scaled;
            ScaleRect(&design, &scaled);
            rects.push_back(scaled);
          }
          if (rects.size() == 1) rects.push_back(videoRect_);
          player->ToggleMultiView(&rects, 0, 0);
          if (CWnd* wnd = frame->GetCurrentVideoWnd()) {
            wnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          }
          UpdateVideoRect();
        }
      }
      RefreshStatus();
      break;
    }
    case 3029:
      frame->SetAspectMode(-1);
      ShowAspectOsd();
      break;
    default:  // 3021 to 3024 and 3028 are inert
      break;
  }
}

void CVylPage::OnCommand(UINT commandId) {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (frame == nullptr || linker_ == nullptr) return;
  const int id = static_cast<int>(commandId);
  // Page switches need nothing of the player.
  switch (id) {
    case 32771:
      if (player == nullptr || !player->IsCamMenuOpen()) {
        ActivatePageOnce(1);
      } else if (CWnd* main = GetMainWnd()) {
        main->PostMessage(3024, 3031, 0);
      }
      return;
    case 32775:
      if (!wizardStep_) ActivatePageOnce(2);
      return;
    case 32777:
      ActivatePageOnce(5);
      return;
    case 32779:
      if (!wizardStep_) ActivatePageOnce(21);
      return;
    // Ctrl+M and Ctrl+I, and the remote's music and picture keys: the music player and the
    // picture library, kept from a wizard as the video library is.
    case 32776:
      if (!wizardStep_) ActivatePageOnce(25);
      return;
    case 32778:
      if (!wizardStep_) ActivatePageOnce(28);
      return;
    case 32800:
      linker_->ActivatePreviousPage();
      return;
    default:
      break;
  }
  if (player == nullptr) return;
  PageCurrentWindow video;
  CurrentVideo(&video);
  CResHolder* holder = GetResHolder();
  const auto text = [&](int stringId, const char16_t* fallback = nullptr) {
    CString s;
    if (holder == nullptr || !holder->LoadStrById(stringId, s, fallback)) s = fallback != nullptr ? fallback : u"";
    return s;
  };
  const auto activePageCommand = [&](UINT command) {
    if (CVylPage* active = linker_->GetActivePage()) active->OnCommand(command);
  };
  if (id >= 32801 && id <= 32810) {  // digits
    const int digit = id - 32801;
    if (IsSleepOsdShown()) {
      ShowSleepOsd(player->AddSleepDigit(digit));
    } else if (InLiveState(video.state)) {
      player->OnChannelDigit(static_cast<char16_t>(u'0' + digit));
      ShowChannelOsd();
    }
    return;
  }
  switch (id) {
    case 32772: {
      const int active = linker_->GetActivePageId();
      if (active == 28 || active == 29 || video.state == 5) break;
      if (KORVAN::CONTROL::IsExternalSource(video.sourceType)) ShowSourceOsd();
      else ShowChannelOsd();
      break;
    }
    case 32773:
      if (linker_->GetActivePageId() != 10 && KORVAN::CONTROL::IsDigitalSource(video.sourceType)) ActivatePageOnce(10);
      break;
    case 32774: {  // live TV
      if (wizardStep_) break;
      if (video.sourceType == 0) {
        CVylConfigure* configure = frame->GetConfigure();
        CVylRegKey* key = configure != nullptr ? configure->OpenDeviceKey(frame->GetCurrentDeviceName()) : nullptr;
        if (key == nullptr) break;
        DWORD source = 0, index = 0;
        configure->GetInputSource(key, source);
        configure->GetInputSourceIdx(key, index);
        frame->ChangeInputSource(RECT{}, static_cast<int>(source), static_cast<int>(index), false);
        configure->CloseDeviceKey(key);
      } else if (video.audioOnly) {
        const int source = video.sourceType == KORVAN::CONTROL::kInputFM ? KORVAN::CONTROL::kInputAnalogTV
                                                                          : video.sourceType;
        frame->ChangeInputSource(RECT{}, source, 1, false);
        UpdateVideoRect();
      }
      ActivatePageOnce(frame->GetCurrentState() == 4 ? 4 : 3);
      break;
    }
    case 32780: PressButton(3009); break;
    case 32781: {
      if (IsButtonEnabled(3010)) {
        PressButton(3010);
        break;
      }
      // Pausing live TV starts time-shift and then pauses it, so the picture stops where the
      // viewer paused and play goes on from there. The time-shift button may replace this page.
      CPageLinker* linker = linker_;
      PressButton(3018);
      if (CVylPage* active = linker->GetActivePage(); active != nullptr && active->IsButtonEnabled(3010))
        active->OnCommand(32781);
      return;
    }
    case 32782: PressButton(3017); break;
    case 32783: PressButton(3011); break;
    case 32784: PressButton(3019); break;
    case 32785: PressButton(3020); break;
    case 32786: {  // radio
      bool offered = true;
      CVylConfigure* configure = frame->GetConfigure();
      if (configure != nullptr) {
        CString pnpId;
        configure->GetActiveDevicePnpID(pnpId);
        if (CVylRegKey* key = configure->OpenDeviceKey(pnpId)) {
          BOOL fm = 1, removeDigital = 0;
          configure->GetIsFmRadio(key, fm);
          configure->GetRemoveDigitalRadio(key, removeDigital);
          offered = !(fm == 0 && removeDigital == 1);
          configure->CloseDeviceKey(key);
        } else {
          DWORD language = 0;
          offered = !(configure->GetMachineCurrentLanguage(language) == ERROR_SUCCESS && language == 0x409);
        }
      }
      KORVAN::DEVICE::CardInfo card;
      CVylControl* vyl = player->GetVylControl();
      // The current device's card, also while no window plays yet (the main menu at the start).
      const bool read = vyl != nullptr && vyl->GetCardInfo(frame->GetCurrentDeviceIndex(), &card, true);
      // The store answers "FM off, digital radio removed" for every device, which would keep the
      // radio from a card with its own FM tuner too: such a card always offers it.
      if (read && card.HasRadio()) offered = true;
      if (!offered) break;
      if (!read || !(card.HasFMRadio() || card.HasDVBT() || card.HasATSC() || card.HasDVBS() || card.HasDMBTH())) {
        frame->ShowMessageBox(text(1011), text(313), 0, false);
        break;
      }
      const int type = video.sourceType;
      if (video.state == 3 && (KORVAN::CONTROL::IsAnalogTVSource(type) || KORVAN::CONTROL::IsExternalSource(type) ||
                               (KORVAN::CONTROL::IsDigitalSource(type) && !video.audioOnly))) {
        CString question = text(150);
        question += u"/";
        question += text(110);
        if (frame->ShowMessageBox(question, text(1031), 1, false) == 2) break;
      }
      if (!wizardStep_) ActivatePageOnce(13);
      break;
    }
    case 32787: PressButton(3012); break;
    case 32788: PressButton(3013); break;
    case 32790: PressButton(3018); break;
    case 32791: frame->RecallLastChannel(); break;
    case 32792: PressButton(3029); break;
    case 32793: PressButton(3025); break;
    case 32797: PressButton(3027); break;
    case 32798: CycleCaptions(-1); break;
    case 32799: {  // sleep timer
      if (IsSleepOsdShown()) {
        ShowSleepOsd(player->StepSleepTimer());
      } else {
        int seconds = 0;
        ShowSleepOsd(player->GetSleepTime(&seconds) ? (seconds + 59) / 60 : 0);
      }
      break;
    }
    case 32811: case 32821: case 32833: PressButton(3008); break;
    case 32812: case 32822: case 32834: PressButton(3007); break;
    case 32813: PressButton(3016); break;
    case 32814: PressButton(3015); break;
    case 32815:
      if (!player->IsMultiChannelPreview() && video.sourceType != 0 && video.state == 2) {
        DestroyOsds();
        SwitchToNextSource();
        ShowSourceOsd();
        RefreshStatus();
      }
      break;
    case 32820:
      PressButton(player->IsMuted() ? 3026 : 3014);
      break;
    case 32823:
    case 32827:
      if (InLiveState(video.state) && video.sourceType == KORVAN::CONTROL::kInputATSC) {
        player->OnChannelDigit(u'.');
        ShowChannelOsd();
      }
      break;
    case 32828:
      if (!frame->IsWindowMaximized()) player->ShowMaximized();
      else player->ShowRestored();
      break;
    case 32829: {  // the media-centre shell
      const CString question = text(1059, u"Do you want to close application and run MCE ?*");
      if (frame->ShowMessageBox(question, CString(u"Corvexa TV Player"), 1, false) != 1) break;
      // Closing without the shell running would leave the user with nothing: close only once it started.
      if (!LaunchProgram(MediaCentreCommand())) {
        KORVAN::LOG::LogWarn(logger_, u"the media-centre shell did not start; the player stays open");
        break;
      }
      if (CWnd* main = GetMainWnd()) main->PostMessage(WM_CLOSE, 0, 0);
      break;
    }
    case 32830: {  // pause live
      if (IsButtonEnabled(3018)) {
        if (frame->IsMultiView() && CannotKeepMultiView(frame)) {
          player->ToggleMultiView(nullptr, 0, 1);
          UpdateVideoRect();
          RefreshStatus();
        }
        const RECT rect = SwitchRect(false);
        if (player->StartTimeshift(rect) == 1) {
          RefreshStatus();
          activePageCommand(32781);
        } else {
          player->StartPreview(rect);
        }
      } else if (IsButtonEnabled(3010)) {
        activePageCommand(32781);
      }
      break;
    }
    case 32831:
      if (IsButtonEnabled(3020)) PressButton(3020);
      else PressButton(3018);
      break;
    case 32832:
      if (IsButtonEnabled(3019)) PressButton(3019);
      else PressButton(3018);
      break;
    default:
      break;
  }
}
