// Stepping the current window's device to its next input source, naming the current source, and
// stepping the caption and subtitle modes.
#include <map>

#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/device/tv_device.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/routing/resource_format.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/pages.h"
#include "skin/strings.h"

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::InputSourceEntry;

namespace {

// Tells which entries may be opened in audio mode: radio sources, and digital ones, which can be
// opened as either radio or TV.
bool RadioOrDigital(int type) { return IsRadioSource(type) || IsDigitalSource(type); }

// The active device's RemoveDigitalRadio value: digital radio leaves the ATSC entry out of the wrap.
bool RemovesDigitalRadio(CVylConfigure* configure) {
  // A missing configuration, a key that does not open or a value that is not filled in all count
  // as false, because remove starts at 0.
  if (configure == nullptr) return false;
  CString pnpId;
  configure->GetActiveDevicePnpID(pnpId);
  CVylRegKey* key = configure->OpenDeviceKey(pnpId);
  if (key == nullptr) return false;
  BOOL remove = 0;
  configure->GetRemoveDigitalRadio(key, remove);
  // Each key that was opened is closed here; the only earlier returns come before there is one.
  configure->CloseDeviceKey(key);
  return remove != 0;
}

// The call must succeed and also set the flag; success alone does not mean teletext is there.
bool SupportsTeletext(CVylControl* vyl, int device) {
  INT flag = 0;
  return vyl != nullptr && vyl->IsSupportTeletext(device, &flag) && flag != 0;
}

}  // namespace

// Returns the type of the source switched to, or 0 when nothing changed. Video entries come in
// list order, then the end of the list leads into audio mode, and audio mode leads back to the
// first entry that is not radio. With TV, composite and radio listed, TV goes to composite,
// composite to radio in audio mode, and radio to TV.
int CVylPage::SwitchToNextSource() {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  PageCurrentWindow video;
  if (frame == nullptr || player == nullptr || !CurrentVideo(&video)) return 0;
  // Only a window in preview (state 2) with a source can step; recording, time-shift and playback
  // are left alone.
  if (video.sourceType == 0 || video.state != 2) return 0;
  CVylControl* vyl = player->GetVylControl();
  if (vyl == nullptr) return 0;
  const std::vector<InputSourceEntry> list = vyl->GetInSources(video.device, video.comboSetting != 0);
  // An empty list has no next source: stepping on would read past it.
  if (list.empty()) return 0;
  const InputSourceEntry current = vyl->GetCurrentInSource(video.device);
  const size_t n = list.size();
  // n stands for "not found". In audio mode the forward search then has nothing to visit and the
  // first entry that is not radio is taken.
  size_t i = n;
  for (size_t k = 0; k < n; ++k) {
    if (list[k].type == current.type && list[k].index == current.index) {
      i = k;
      break;
    }
  }
  RECT rect = videoRect_;
  const int window = frame->GetCurrentWindowIndex();
  // In multi-view the new source goes into the window's own scaled cell; an index without a cell
  // keeps the whole video rectangle.
  if (frame->IsMultiView() && window >= 0 && window < static_cast<int>(multiViewRects_.size())) {
    ScaleMultiViewRect(&multiViewRects_[static_cast<size_t>(window)], &rect);
  }
  const auto change = [&](const InputSourceEntry& entry, int audioOnly) {
    frame->ChangeInputSource(rect, entry.type, entry.index, audioOnly != 0);
    return static_cast<int>(entry.type);
  };
  if (video.audioOnly) {
    // Audio mode looks only forward, without wrapping, so that it ends after the last radio or
    // digital entry.
    for (size_t k = i + 1; k < n; ++k) {
      if (RadioOrDigital(list[k].type)) return change(list[k], 1);
    }
    for (size_t k = 0; k < n; ++k) {
      // A digital entry qualifies here, so the source just heard as radio may come back as TV.
      if (!IsRadioSource(list[k].type)) return change(list[k], 0);
    }
    return 0;  // every entry is radio: nothing to leave the audio mode for
  }
  const bool skipAtsc = RemovesDigitalRadio(frame->GetConfigure());
  // One step on; at the end the first radio or digital entry takes over in audio mode.
  int wrapped = 0;
  // True means the source has already been changed and wrapped holds the return value; false means
  // i is a valid index to consider. With ATSC and composite listed, stepping past composite opens
  // ATSC in audio mode, or returns i to 0 when skipAtsc is set.
  const auto advance = [&]() -> bool {
    ++i;
    if (i < n) return false;
    for (size_t k = 0; k < n; ++k) {
      if (RadioOrDigital(list[k].type) && !(skipAtsc && list[k].type == kInputATSC)) {
        wrapped = change(list[k], 1);
        return true;
      }
    }
    i = 0;
    return false;
  };
  if (i == n) i = n - 1;  // the current source is not listed: start from the list's first entry
  if (advance()) return wrapped;
  // Radio entries are passed over in video mode, as they are opened only through the wrap. The
  // guard bounds the loop at n + 1 steps.
  for (size_t guard = 0; IsRadioSource(list[i].type) && guard <= n; ++guard) {
    if (advance()) return wrapped;
  }
  if (IsRadioSource(list[i].type)) return 0;
  return change(list[i], 0);
}

// Shows the source's name, adding its index only if the device lists several of that type: with
// two composite entries and index 2 the text ends in " 2", with one it has no number.
void CVylPage::ShowSourceOsd() {
  IPagePlayer* player = GetPlayer();
  CVylControl* vyl = player != nullptr ? player->GetVylControl() : nullptr;
  PageCurrentWindow video;
  CurrentVideo(&video);
  if (vyl == nullptr) return;
  std::map<int, int> counts;
  // Counted on the merged list whatever the window's own combo setting is.
  for (const InputSourceEntry& entry : vyl->GetInSources(video.device, true)) ++counts[entry.type];
  const InputSourceEntry current = vyl->GetCurrentInSource(video.device);
  const bool audio = video.audioOnly;
  int textId = 0;
  switch (current.type) {
    case kInputAnalogTV: textId = skin::str::kAnalogTV; break;
    case kInputComposite: textId = skin::str::kComposite; break;
    case kInputSVideo: textId = skin::str::kSVideo; break;
    case kInputFM: textId = skin::str::kFMRadio; break;
    case kInputDVBT:
    case kInputATSC:
    case kInputDMBTH: textId = audio ? skin::str::kDigitalRadio : skin::str::kDigitalTV; break;
    case kInputDVBS: textId = audio ? skin::str::kDigitalRadio : skin::str::kSatelliteTV; break;
    case kInputComponent: textId = skin::str::kComponent_520; break;
    case kInputHDMI: textId = skin::str::kHDMI_571; break;
    case kInputDSub: textId = skin::str::kDSub; break;
    default: return;  // DVB-C, ATSC QAM and anything else have no name shown
  }
  CString text;
  CResHolder* holder = GetResHolder();
  // The name from the device stands in when the string resource is missing or empty.
  if (holder == nullptr || !holder->LoadStrById(textId, text) || text.IsEmpty()) text = current.name;
  if (counts[current.type] > 1) text.AppendFormat(u" %d", static_cast<int>(current.index));
  ShowTextInfoOsd(text);
}

// Steps the captions and shows the outcome as text, or opens the teletext page instead. The index
// is handed on to RestoreSubtitleState, whose result picks the text.
void CVylPage::CycleCaptions(int index) {
  IPagePlayer* player = GetPlayer();
  if (player == nullptr) return;
  CVylControl* vyl = player->GetVylControl();
  PageCurrentWindow video;
  const bool haveWindow = CurrentVideo(&video);
  CResHolder* holder = GetResHolder();
  const auto load = [&](int stringId) {
    CString s;
    if (holder != nullptr) holder->LoadStrById(stringId, s);
    return s;
  };
  const int type = video.sourceType;
  const bool dvb = type == kInputDVBT || type == kInputDVBS || type == kInputDMBTH || type == kInputDVBC;
  // DVB television with index -1 is settled by teletext alone and leaves before the caption flag
  // is toggled. Other indexes, and radio, go through the subtitle state below.
  if (dvb && !video.audioOnly && index == -1) {
    if (SupportsTeletext(vyl, video.device)) ActivatePageOnce(skin::page::kTvTeletextPage);
    else ShowTextInfoOsd(load(skin::str::kNoCaptions));
    return;
  }
  player->ToggleCaptionFlag();
  // Without a device control the result is -1, which shows the "no captions" text.
  const int r = vyl != nullptr ? static_cast<int>(vyl->RestoreSubtitleState(video.device, index)) : -1;
  CString text;
  switch (r) {
    case 0: {
      text = load(skin::str::kCaptionsOn);
      // The text is still shown; only the device settings are skipped.
      if (!haveWindow || vyl == nullptr) break;
      CVylConfigure* configure = GetFrame()->GetConfigure();
      // Service type 0, which is also what a failed read leaves, becomes 1, so the device is never
      // given 0.
      const auto analogStyle = [&](DWORD serviceType) {
        vyl->SetCCServiceType(video.device, static_cast<INT>(serviceType == 0 ? 1 : serviceType));
        vyl->SetCCUsedMode(video.device, 1);
      };
      if (!IsDigitalSource(type)) {
        DWORD mode = 0;
        if (configure == nullptr || configure->GetClosedCaptionMode(mode) != ERROR_SUCCESS) mode = 0;
        analogStyle(mode);
      } else {
        DWORD ccMode = 0;
        // A digital source takes the analog style only if a nonzero caption mode could be read; a
        // zero or unreadable mode applies the digital settings.
        if (configure != nullptr && configure->GetCCMode(ccMode) == ERROR_SUCCESS && ccMode != 0) {
          DWORD serviceType = 0;
          if (configure->GetServiceType(serviceType) != ERROR_SUCCESS) serviceType = 0;
          analogStyle(serviceType);
        } else {
          ApplyDigitalCaptionSettings();
        }
      }
      break;
    }
    case 1: text = load(skin::str::kCaptionsOff); break;
    case -2:
      if (SupportsTeletext(vyl, video.device)) {
        ActivatePageOnce(skin::page::kTvTeletextPage);
        // The teletext page replaces the text, so nothing is shown over it.
        return;
      }
      text = load(skin::str::kNoCaptions);
      break;
    case -1: text = load(skin::str::kNoCaptions); break;
    // Results from 2 up number the services from 1: 2 shows as service 1, 3 as service 2.
    default: text = FormatResourceText(load(skin::str::kCaptionService), u"Caption service %d", r - 1); break;
  }
  ShowTextInfoOsd(text);
}
