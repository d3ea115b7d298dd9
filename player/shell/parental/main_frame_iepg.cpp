// The main window's side of the IEPG requests: a record request imported with the frame's devices
// and stores, a watch request tuned on the current window; refusals shown in the message box.
#include <stdexcept>

#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/iepg_import.h"
#include "player/shell/parental/iepg_request.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"
#include "skin/pages.h"

void CMainFrame::ImportIepgFile(CString name) {
  if (configure_ == nullptr) return;
  parental::IepgImportContext context;
  context.store = configure_;
  context.collector = programCollector_;
  // The IEPG monitor is preferred; the schedule monitor takes its place when there is none.
  context.monitor = iepgMonitor_ != nullptr ? iepgMonitor_ : scheduleMonitor_;
  for (CVideoWnd* window : videoWnds_) {
    // A null window still takes an entry, with device -1, so the positions in context.windows stay
    // those of videoWnds_ and currentWnd_ can be handed over as an index.
    const int device = window != nullptr ? window->GetDeviceNumber() : -1;
    context.windows.emplace_back(vylControl_ ? vylControl_->GetDeviceDisplayName(device) : CString(), device);
  }
  context.current = currentWnd_;
  context.reportRefusal = [this](int code) {
    CString title, text(u"Unknown error!");
    if (resHolder_ != nullptr) {
      resHolder_->LoadStrById(261, title);
      // Id 0 skips the load, so a code without a text of its own keeps the "Unknown error!" set
      // above.
      if (const int id = parental::ScheduleErrorTextId(code); id != 0) resHolder_->LoadStrById(id, text, u"Unknown error!");
    }
    static_cast<IPageFrame*>(this)->ShowMessageBox(text, title, 0, false);  // OK only
  };
  context.logError = [this](const CString& line) {
    if (logger_ != nullptr) KORVAN::LOG::LogError(logger_, u"%s", line.GetString());
  };
  parental::ImportIepgFile(name, context);
}

// wParam 1 means an analog channel, anything else a digital one. The high word of lParam is the RF
// or major channel, the low word the minor: 0x00070002 gives "7" for analog and "7.2" for digital.
BOOL CMainFrame::WatchIepgChannel(WPARAM wParam, LPARAM lParam) {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  if (window == nullptr || pageLinker_ == nullptr || !vylControl_ || configure_ == nullptr) return FALSE;
  if (!pageLinker_->ActivatePage(skin::page::kTvMainPage, nullptr)) return FALSE;
  // From here the key is open and must be closed on each way out; the page was activated first so
  // that its refusal has nothing to release.
  CVylRegKey* key = configure_->OpenDeviceKey(GetCurrentDeviceName());
  if (key == nullptr) return FALSE;
  if (Is1TMPActive() || window->pipWindow != nullptr) StopCurrentState();
  const bool analog = wParam == 1;
  const int source = analog ? 1 : 8;
  // Fetched again after the stop, and tested for null again, instead of trusting the earlier
  // pointer. The device selection runs only when the state is 1 or the input is not the wanted
  // one.
  window = GetVideoWindow(currentWnd_);
  if (window == nullptr || ((GetCurrentState() == 1 || window->GetInputSource() != source) &&
                            !SelectDeviceForSource(source, 1, 0, 0))) {
    configure_->CloseDeviceKey(key);
    return FALSE;
  }
  CString channel;
  if (analog) {
    channel.Format(u"%d", static_cast<int>(HIWORD(lParam)));
  } else {
    channel.Format(u"%d.%d", static_cast<int>(HIWORD(lParam)), static_cast<int>(LOWORD(lParam)));
  }
  CString listFile;
  // The key is needed only for the list's file name, and closing it before the try keeps a
  // throwing lookup from leaving it open.
  configure_->GetProgramListFileName(key, source, listFile, 0);
  configure_->CloseDeviceKey(key);
  try {
    // Thrown so that a missing collector ends in the same message and FALSE as a channel the list
    // does not have.
    if (programCollector_ == nullptr) throw std::invalid_argument("no program collector");
    KORVAN::PROGRAM::BaseProgramInfo* program = programCollector_->GetProgramInfos(listFile)->Find(channel, 0, showScrambled_);
    window = GetVideoWindow(currentWnd_);
    vylControl_->SetProgram(window->GetDeviceNumber(), *program, 1, 2, 0);
    const int uid = static_cast<int>(program->uid);
    SetCurrentChannelUid(&uid);
  } catch (const std::invalid_argument&) {
    CString text, caption;
    if (resHolder_ != nullptr) {
      resHolder_->LoadStrById(1005, text);
      resHolder_->LoadStrById(261, caption);
    }
    static_cast<IPageFrame*>(this)->ShowMessageBox(text, caption, 0, false);
    return FALSE;
  }
  return pageLinker_->ActivatePage(skin::page::kTvLivePage, nullptr);
}
