// The video-window registry and the choice of a device, source and channel for the current
// window.
#include <stdexcept>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/comm_params.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video/busy_indicator.h"  // Video window painting
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"

using KORVAN::CONTROL::kInputAnalogTV;
using KORVAN::CONTROL::kInputATSC;
using KORVAN::CONTROL::kInputATSCQAM;
using KORVAN::CONTROL::kInputComponent;
using KORVAN::CONTROL::kInputComposite;
using KORVAN::CONTROL::kInputDMBTH;
using KORVAN::CONTROL::kInputDSub;
using KORVAN::CONTROL::kInputDVBC;
using KORVAN::CONTROL::kInputDVBS;
using KORVAN::CONTROL::kInputDVBT;
using KORVAN::CONTROL::kInputFM;
using KORVAN::CONTROL::kInputHDMI;
using KORVAN::CONTROL::kInputSVideo;

using KORVAN::DEVICE::CommParams;
using KORVAN::PROGRAM::BaseProgramInfo;
using video_sources::IsDigitalSource;
using video_sources::IsExternalSource;

namespace {

// A device key held for one operation.
class DeviceKey {
 public:
  // A null configuration or an empty name leaves the key null, which callers test through the bool
  // conversion.
  DeviceKey(CVylConfigure* configure, const CString& name)
      : configure_(configure), key_(configure != nullptr && !name.IsEmpty() ? configure->OpenDeviceKey(name) : nullptr) {}
  // A non-null key implies a non-null configuration, so the one test is enough.
  ~DeviceKey() {
    if (key_ != nullptr) configure_->CloseDeviceKey(key_);
  }
  // Not copyable, as two holders would close the same key twice.
  DeviceKey(const DeviceKey&) = delete;
  DeviceKey& operator=(const DeviceKey&) = delete;
  CVylRegKey* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  CVylConfigure* configure_;
  CVylRegKey* key_;
};

// Reads a flag through a member pointer. A missing key, a failed read and a value other than 1 all
// count as false, so callers that negate the result get per-program settings in those cases.
bool FlagIsOne(CVylConfigure* configure, CVylRegKey* key, LONG (CVylConfigure::*get)(CVylRegKey*, BOOL&)) {
  BOOL value = 0;
  return key != nullptr && (configure->*get)(key, value) == ERROR_SUCCESS && value == 1;
}
}  // namespace

// The index is taken unchecked. A half-typed channel entry is dropped first, so that it cannot act
// on the newly current window.
void CMainFrame::SetCurrentWindowIndex(const int* index) {
  DiscardChannelEntry();  // Events
  currentWnd_ = *index;
}

// A window that is not registered leaves the current index as it was, though the channel entry is
// still discarded.
void CMainFrame::SetCurrentVideoWnd(CVideoWnd* video) {
  DiscardChannelEntry();  // Events
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    if (videoWnds_[i] == video) {
      currentWnd_ = static_cast<int>(i);
      return;
    }
  }
}

// Gives -1 without a current window, unlike GetDeviceId, which gives 0 for an unknown index.
int CMainFrame::GetCurrentDeviceId() const {
  const CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr ? video->GetDeviceNumber() : -1;
}

int CMainFrame::GetDeviceId(const int* index) const {
  const CVideoWnd* video = GetVideoWindow(*index);
  return video != nullptr ? video->GetDeviceNumber() : 0;
}

// The states set in these sources start at 1 (stopped), so 0 stands for no such window.
int CMainFrame::GetWindowState(int index) {
  const CVideoWnd* video = GetVideoWindow(index);
  return video != nullptr ? video->GetState() : 0;
}

// 0 means no window or one without a chosen input, as after a stop.
int CMainFrame::GetCurrentSourceType() {
  const CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr ? video->GetInputSource() : 0;
}

int CMainFrame::GetCurrentSourceIndex() {
  const CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr ? video->GetInputIndex() : 0;
}

int CMainFrame::GetCurrentChannelUid() const {
  const CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr ? video->currentUid : 0;
}

// Shifts the current channel into the previous one. Setting the same uid twice loses the older
// channel: from 5, setting 7 and again 7 leaves both at 7.
void CMainFrame::SetCurrentChannelUid(const int* uid) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return;
  video->previousUid = video->currentUid;
  video->currentUid = *uid;
}

// Counts the whole list, disabled programs included.
bool CMainFrame::CanChangeChannel() {
  const CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr && video->programList != nullptr && video->programList->GetCount() > 1;
}

// Multi-view means at least two windows with a handle. Call it after windows are created or
// destroyed, as the flag is not kept up by itself.
void CMainFrame::RecomputeMultiView() {
  int shown = 0;
  for (CVideoWnd* video : videoWnds_) {
    if (video->m_hWnd != nullptr && ++shown == 2) break;
  }
  multiView_ = shown >= 2 ? 1 : 0;
}

// Mode 0 takes the machine's stored renderer, or 3 when that cannot be read. Modes 1 to 4 are
// taken directly, and other values change nothing.
void CMainFrame::SetVideoRenderMode(const int* mode) {
  if (*mode == 0) {
    DWORD value = 3;
    if (configure_ == nullptr || configure_->GetMachineVideoRender(value) != ERROR_SUCCESS) value = 3;
    videoRenderMode_ = static_cast<int>(value);
  } else if (*mode >= 1 && *mode <= 4) {
    videoRenderMode_ = *mode;
  }
}

// Looks the setting up by the device's program list id, which SelectDeviceForSource fills with the
// country code, so that has to be set first.
int CMainFrame::IsAc3Enabled(const int* device) {
  if (programCollector_ == nullptr) return 0;
  return programCollector_->GetAc3(vylControl_->GetProgramListId(*device)) ? 1 : 0;
}

// Starts the timer, with a period in milliseconds, only when some window takes part. Window states
// and sources must therefore be set before the call.
void CMainFrame::StartHdInputWatch(int period) {
  bool needed = false;
  for (CVideoWnd* video : videoWnds_) {
    if (video_sources::TakesPartInHdWatch(video->GetState(), video->GetInputSource())) {
      needed = true;
      break;
    }
  }
  if (needed && m_hWnd != nullptr) hdWatchTimer_ = static_cast<int>(SetTimer(kHdWatchTimer, static_cast<UINT>(period)));
}

// The stored id is cleared even when no window is left to kill the timer on, so repeated calls do
// no harm.
void CMainFrame::StopHdInputWatch() {
  if (hdWatchTimer_ != 0 && m_hWnd != nullptr) KillTimer(kHdWatchTimer);
  hdWatchTimer_ = 0;
}

void CMainFrame::StartAudioModeTimer() {
  if (m_hWnd != nullptr) audioModeTimer_ = static_cast<int>(SetTimer(kAudioModeTimer, 1000));
}

// Like StopHdInputWatch, may be called when no timer runs.
void CMainFrame::StopAudioModeTimer() {
  if (audioModeTimer_ != 0 && m_hWnd != nullptr) KillTimer(kAudioModeTimer);
  audioModeTimer_ = 0;
}

int CMainFrame::ChangeInputSource(const RECT& rect, int type, int index, bool audioOnly) {
  return ChangeInputSource(&rect, type, index, audioOnly ? 1 : 0, 1);
}

// Selects the input, then sets the CAM standards, starts the common interface and begins
// time-shift, in that order. Rating tables and the parental timer follow even when the time-shift
// fails, whose result is what the caller gets.
int CMainFrame::ChangeInputSource(const RECT* rect, int source, int index, int radio, int offerScan) {
  // Set before the selection, because SelectInputSource clears it when the viewer accepts a scan;
  // the common interface is then not started here.
  startCiAfterSourceChange_ = 1;
  if (!SelectDeviceForSource(source, index, radio, offerScan)) return 0;
  const int dualCamStandard = 1;
  ApplyCamStandards(&dualCamStandard);  // Parental control: the dual-CAM card's slot standards
  if (startCiAfterSourceChange_ == 1) StartInitCICAEx();  // Common interface
  const int result = StartTimeshift(rect);
  RecomputeMultiView();
  DWORD country = 0;
  {
    // The inner scope closes the key before the parental steps run.
    DeviceKey key(configure_, GetCurrentDeviceName());
    if (key && configure_->GetCountryCode(key.get(), country) != ERROR_SUCCESS) country = 0;
  }
  const bool rated = source == kInputDVBT || source == kInputATSC || source == kInputATSCQAM;
  // Parental control: the device's rating tables taken up now and whenever a changed one is stored.
  if (rated && (country == 1 || country == 2)) FetchDeviceRatingTables();
  // Country 61 turns the timer on for a rated digital source but fetches no rating tables; for
  // analogue TV it does neither.
  if ((rated && (country == 1 || country == 2 || country == 61)) || (source == kInputAnalogTV && (country == 1 || country == 2)))
    EnableParentalTimer(1);
  return result;
}

// Stops the current window, points its device at the input and tunes the channel, but starts no
// picture: callers follow with StartTimeshift or a preview. Returns 0 when there is no window, the
// code is out of range or the device refuses the input.
int CMainFrame::SelectDeviceForSource(int source, int index, int radio, int offerScan) {
  DiscardChannelEntry();  // Events
  if (currentWnd_ < 0) return 0;
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  if (source < 0 || source > 13) return 0;  // nothing half-started for a code no card knows
  LoadingScope loading(GetBusyIndicator());  // Video window painting
  StopHdInputWatch();
  if (GetCurrentState() != 1) StopCurrentStateResult();
  const CString keyName = GetCurrentDeviceName();
  CommParams params;
  // StopCurrentStateResult resets the source to 0, so a window stopped just above does not match a
  // real source and takes the full path below.
  if (source == video->GetInputSource() && index == video->GetInputIndex()) {
    BuildCommParams(source, &params);
    vylControl_->SetDeviceCommParams(video->GetDeviceNumber(), params);
    if (source == kInputAnalogTV) ApplyAnalogCountry(video->GetDeviceNumber());
  } else {
    BuildCommParams(source, &params);
    int device = video->GetDeviceNumber();
    // A combo card's half is kept when it offers this type and index; otherwise the window moves
    // to the paired half. Both values must match, not the type alone.
    if (video->GetComboSwitch() != 0 && vylControl_->IsComboDevice(device)) {
      bool found = false;
      for (const auto& entry : vylControl_->GetInSources(device, true))
        found = found || (entry.type == source && entry.index == index);
      if (!found) {
        device = vylControl_->GetComboPairIndex(device);
        video->SetDeviceNumber(device);
      }
    }
    DWORD country = 0;
    {
      DeviceKey key(configure_, keyName);
      if (!key || configure_->GetCountryCode(key.get(), country) != ERROR_SUCCESS) country = 0;
    }
    // The country doubles as the program list id, and a failed read gives 0. IsAc3Enabled depends
    // on it later.
    if (static_cast<INT>(country) != vylControl_->GetProgramListId(device))
      vylControl_->SetProgramListId(device, static_cast<INT>(country));
    // A refusal returns before the window's source and index are overwritten.
    if (!vylControl_->SetInSource(device, source, params, index)) return 0;
  }
  // Read again, since the combo switch may have given the window another device.
  const int device = video->GetDeviceNumber();
  DeviceKey key(configure_, keyName);
  video->SetAudioOnly(radio != 0);
  video->SetInputSource(source);
  video->SetInputIndex(index);
  // The time-shift mode is a parameter because digital radio passes 0 where the other cases pass
  // the configured mode.
  auto renderers = [&](int timeshiftMode) {
    vylControl_->SetTimeshiftMode(device, timeshiftMode);
    vylControl_->SetVideoRender(device, videoRenderMode_);
    vylControl_->SetOSDMode(device, IsRendererOsdMode());
    vylControl_->SetAudioRender(device, audioRenderMode_);
  };
  switch (source) {
    case kInputAnalogTV: {
      // Has to precede SelectInputSource, which picks the program list and last channel by this
      // flag.
      video->SetAudioOnly(false);
      DWORD analogType = 0;
      if (key) configure_->GetAnalogSourceType(key.get(), analogType);
      // A stored type of 0 becomes 1 and any other value becomes 2.
      vylControl_->SetTunerInputType(device, analogType == 0 ? 1 : 2, 1);
      // Per-program overscan and colour are the opposite of the global flags: a global setting of
      // 1 turns the per-program one off.
      vylControl_->m_bPerProgramOverscan = !FlagIsOne(configure_, key.get(), &CVylConfigure::GetGlobalAnalogOverscan);
      vylControl_->m_bPerProgramColor = !FlagIsOne(configure_, key.get(), &CVylConfigure::GetGlobalAnalogColor);
      SelectInputSource({keyName, kInputAnalogTV, offerScan == 1});
      renderers(timeshiftMode_);
      break;
    }
    case kInputComposite:
    case kInputSVideo:
    case kInputComponent:
    case kInputHDMI: {
      video->SetAudioOnly(false);
      // These inputs have no channels, and a null list makes CanChangeChannel say no.
      video->programList = nullptr;
      // Stays 0 when there is no key to read the format from.
      DWORD format = 0;
      if (key) {
        if (source == kInputComposite) configure_->GetCompositeFormat(key.get(), format);
        else if (source == kInputSVideo) configure_->GetSVideoFormat(key.get(), format);
        else if (source == kInputComponent) configure_->GetComponentFormat(key.get(), format);
        else configure_->GetHdmiFormat(key.get(), format);
      }
      vylControl_->SetDecoderTVFormat(device, static_cast<INT>(format));
      vylControl_->m_bPerProgramOverscan = false;
      vylControl_->m_bPerProgramColor = false;
      renderers(timeshiftMode_);
      break;
    }
    case kInputDSub:
      video->SetAudioOnly(false);
      video->programList = nullptr;
      vylControl_->m_bPerProgramOverscan = false;
      vylControl_->m_bPerProgramColor = false;
      renderers(timeshiftMode_);
      break;
    case kInputFM:
      // FM is audio only whatever the radio argument says, and the flag must stand before the list
      // is chosen.
      video->SetAudioOnly(true);
      vylControl_->m_bPerProgramOverscan = false;
      vylControl_->m_bPerProgramColor = false;
      SelectInputSource({keyName, kInputFM, offerScan == 1});
      renderers(timeshiftMode_);
      break;
    case kInputDVBT:
    case kInputDVBS:
    case kInputDVBC:
    case kInputATSC:
    case kInputDMBTH: {
      video->SetAudioOnly(radio == 1);
      vylControl_->m_bPerProgramOverscan = !FlagIsOne(configure_, key.get(), &CVylConfigure::GetGlobalDigitalOverscan);
      vylControl_->m_bPerProgramColor = !FlagIsOne(configure_, key.get(), &CVylConfigure::GetGlobalDigitalColor);
      SelectInputSource({keyName, source, offerScan == 1});
      // Radio runs without time-shift mode.
      renderers(radio == 1 ? 0 : timeshiftMode_);
      int d = device;
      vylControl_->EnableAC3Support(device, IsAc3Enabled(&d));
      break;
    }
    default:
      break;
  }
  // A combo device's input is written to the key only when the window asks for it; other devices
  // store it each time.
  if ((!vylControl_->IsComboDevice(device) || video->GetWriteInputToKey()) && key) {
    configure_->SetInputSource(key.get(), static_cast<DWORD>(source));
    configure_->SetInputSourceIdx(key.get(), static_cast<DWORD>(index));
  }
  if (video->hideHdVideo == 1) video->hideHdVideo = 0;
  // Comes last, because the timer's test reads the source set above.
  StartHdInputWatch(1000);
  return 1;
}

// Loads the source's program list and last channel, tunes, and may offer a scan. It returns 1 even
// when no list was found; 0 means no window, an external input or no device key.
int CMainFrame::SelectInputSource(SourceSelection selection) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  auto reset = [video] {
    video->previousUid = 0;
    video->currentUid = 0;
    video->programList = nullptr;
  };
  if (IsExternalSource(selection.source)) {
    reset();
    return 0;
  }
  DeviceKey key(configure_, selection.keyName);
  if (!key) {
    reset();
    return 0;
  }
  const int device = video->GetDeviceNumber();
  try {
    video->listHasPrograms = 0;
    CString path;
    configure_->GetProgramListFileName(key.get(), selection.source, path, video->IsAudioOnly() ? 1 : 0);
    DWORD uid = 0;
    // A failed read leaves the window's current uid as it was.
    if (configure_->GetLastChannel(key.get(), selection.source, uid, video->IsAudioOnly() ? 1 : 0) == ERROR_SUCCESS)
      video->currentUid = static_cast<int>(uid);
    video->SetInputSource(selection.source);
    video->programList = programCollector_ != nullptr ? programCollector_->GetProgramInfos(path) : nullptr;
    if (video->programList != nullptr) {
      for (int i = 0; i < video->programList->GetCount(); ++i) {
        // One enabled program is enough to hold back the scan offer.
        if (video->programList->GetProgram(i)->enable != 0) {
          video->listHasPrograms = 1;
          break;
        }
      }
      try {
        // Find throws when the uid is not in the list, which leads to the channel step in the
        // handler below. The DiSEqC command goes out before tuning, so the dish is switched first.
        BaseProgramInfo* program = video->programList->Find(static_cast<LONG>(video->currentUid), showScrambled_);
        SendDiseqcCommand(*program);
        const INT state = video->GetState();
        TuneProgram(device, *program, state, 1);
      } catch (const std::invalid_argument&) {
        // A uid missing from the list is replaced by a neighbour: 7 steps down, while 0 or 1 steps
        // up, having nothing below.
        if (video->currentUid > 1) ChannelDown();
        else ChannelUp();
      }
    }
  } catch (const std::exception&) {
    // Without a list the offer below applies, as it does for an empty one.
    video->programList = nullptr;
  }
  if (selection.offerScan && (video->programList == nullptr || video->listHasPrograms == 0)) {
    DWORD connect = 0;
    // Only type 2 counts as a motor; a failed read counts as none.
    const bool motor = configure_->GetConnectType(key.get(), connect) == ERROR_SUCCESS && connect == 2;
    const video_sources::ScanOffer offer =
        video_sources::ScanOfferFor(selection.source, video->IsAudioOnly(), motor);
    // On a scan page the user scans already: its own source change asks nothing.
    const int onPage = pageLinker_ != nullptr ? pageLinker_->GetActivePageId() : 0;
    if (offer.page != 0 && !video_sources::IsScanOfferPage(onPage) &&
        ShowMessageBox(video_sources::ResourceText(resHolder_, 1000), video_sources::ResourceText(resHolder_, 155), 36, 0,
                       0) == 6) {
      // Keeps ChangeInputSource from starting the common interface. The page change is posted, not
      // sent, so it is handled after this source change has returned to the message loop.
      startCiAfterSourceChange_ = 0;
      ::PostMessageW(m_hWnd, WM_ACTIVATE_PAGE, static_cast<WPARAM>(offer.page), static_cast<LPARAM>(offer.control));
    }
  }
  return 1;
}

// Gives the analogue tuner its country, default audio and TV standard, the latter from the
// country's first TV output. Returns 0 without touching the device when any of the lookups before
// it fails.
int CMainFrame::ApplyAnalogCountry(int device) {
  DWORD country = 0;
  {
    DeviceKey key(configure_, vylControl_->GetDeviceDisplayName(device));
    if (!key || configure_->GetCountryCode(key.get(), country) != ERROR_SUCCESS) return 0;
  }
  if (programCollector_ == nullptr) return 0;
  const std::vector<CString> outs = programCollector_->GetTvOuts(static_cast<INT>(country));
  if (outs.empty()) return 0;
  const DWORD standard = CVylConfigure::TvStandardFromName(outs.front());
  // 0 means the output's name gave no standard.
  if (standard == 0) return 0;
  return vylControl_->SetCountry(device, static_cast<INT>(country),
                                 programCollector_->GetDefaultAudio(static_cast<INT>(country)),
                                 static_cast<INT>(standard));
}
