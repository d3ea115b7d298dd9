// The main window's side of an IEPG record request: the frame's devices and stores handed to
// the import, refusals shown in the message box.
#include "player/base/log_tracker.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/iepg_import.h"
#include "player/shell/parental/iepg_request.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"

void CMainFrame::ImportIepgFile(CString name) {
  if (configure_ == nullptr) return;
  parental::IepgImportContext context;
  context.store = configure_;
  context.collector = programCollector_;
  context.monitor = iepgMonitor_ != nullptr ? iepgMonitor_ : scheduleMonitor_;
  for (CVideoWnd* window : videoWnds_) {
    const int device = window != nullptr ? window->GetDeviceNumber() : -1;
    context.windows.emplace_back(vylControl_ ? vylControl_->GetDeviceDisplayName(device) : CString(), device);
  }
  context.current = currentWnd_;
  context.reportRefusal = [this](int code) {
    CString title, text(u"Unknown error!");
    if (resHolder_ != nullptr) {
      resHolder_->LoadStrById(261, title);
      if (const int id = parental::ScheduleErrorTextId(code); id != 0) resHolder_->LoadStrById(id, text, u"Unknown error!");
    }
    static_cast<IPageFrame*>(this)->ShowMessageBox(text, title, 0, false);  // OK only
  };
  context.logError = [this](const CString& line) {
    if (logger_ != nullptr) KORVAN::LOG::LogError(logger_, u"%s", line.GetString());
  };
  parental::ImportIepgFile(name, context);
}
