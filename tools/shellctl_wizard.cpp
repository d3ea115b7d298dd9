#include "tools/shellctl_wizard.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/device/tv_device.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/scan/wizard/register_wizard_pages.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_linker.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "tools/shellctl_clock.h"
#include "tools/tool_args.h"

namespace {
void PumpFor(HWND frame, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  MSG msg;
  while (std::chrono::steady_clock::now() < end && ::IsWindow(frame)) {
    // The time is looked at between messages: on the fast clock the page timers come faster than
    // the pages paint, and a queue that never empties would keep the wait from ending.
    while (std::chrono::steady_clock::now() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(frame, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    Sleep(10);
  }
}

// The rows the scan page's counter shows ("3 / 12" gives 12).
int ScanRows(CMainFrame& frame) {
  CString text;
  if (CWnd* counter = frame.GetDlgItem(3535)) counter->GetWindowText(text);
  const std::string rows = text.ToUtf8();
  const size_t slash = rows.find('/');
  return slash == std::string::npos ? 0 : std::atoi(rows.c_str() + slash + 1);
}

// The active page as a scan page, or nothing.
CFreqScanPage* ActiveScanPage(CPageLinker* linker) {
  return linker != nullptr ? dynamic_cast<CFreqScanPage*>(linker->GetActivePage()) : nullptr;
}

// Every device's TV and radio lists as the player holds them (as stored when it holds none), a
// program a line, so a script can hold them
// against the catalogue: the list file of each input source the card offers.
void PrintLists(CMainFrame& frame) {
  CVylControl& vyl = frame.GetDeviceWrapper();
  CVylConfigure configure;
  configure.Init();
  for (int device = 0; device < vyl.GetDeviceCount(); ++device) {
    const CString name = vyl.GetDeviceDisplayName(device);
    CVylRegKey* key = configure.OpenDeviceKey(name);
    if (key == nullptr) continue;
    std::set<int> types;
    for (const auto& entry : vyl.GetInSources(device, false)) types.insert(entry.type);
    for (int type : types) {
      for (int radio = 0; radio < 2; ++radio) {
        CString path;
        if (configure.GetProgramListFileName(key, type, path, radio) != ERROR_SUCCESS) continue;
        // The list the player holds (a scan's list may not be on disk yet), else the file's.
        KORVAN::PROGRAM::ProgramInfos loaded(path);
        const KORVAN::PROGRAM::ProgramInfos* held = nullptr;
        try {
          if (frame.GetProgramCollector() != nullptr) held = frame.GetProgramCollector()->GetProgramInfos(path);
        } catch (const std::invalid_argument&) {
        }
        if (held == nullptr) {
          if (!std::filesystem::exists(path.ToUtf8())) continue;
          loaded.Load();
        }
        const KORVAN::PROGRAM::ProgramInfos& list = held != nullptr ? *held : loaded;
        std::printf("list \"%s\" source %d %s: %d programs\n", name.ToUtf8().c_str(), type, radio ? "radio" : "tv",
                    list.GetCount());
        for (int i = 0; i < list.GetCount(); ++i) {
          const auto* program = list.GetProgram(i);
          std::printf("  program sid %ld khz %ld enabled %d \"%s\"\n", static_cast<long>(program->GetServiceId()),
                      static_cast<long>(program->tuning.frequency), program->enable != 0 ? 1 : 0,
                      program->GetDisplayName().ToUtf8().c_str());
        }
      }
    }
    configure.CloseDeviceKey(key);
  }
}
}  // namespace

void RegisterShellctlWizardPages(PageFactory& pages) {
  RegisterScanPages(pages);
  RegisterWizardPages(pages);
}

bool RunWizardCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok) {
  const std::string& command = args[*i];
  CPageLinker* linker = frame.GetPageLinker();
  if (command == "wizard") {
    frame.StartDeviceChoiceWizard(FALSE);
    PumpFor(frame.m_hWnd, 0.5);
    *ok = linker != nullptr && linker->IsWizardActive();
    if (linker != nullptr) std::printf("wizard: active page %d\n", linker->GetActivePageId());
    return true;
  }
  if (command == "scanfound") {
    // As a person watches the list fill: on until it holds that many rows, or the scan ends.
    if (*i + 2 >= args.size()) RefuseArguments("scanfound takes rows and seconds");
    const int rows = static_cast<int>(ArgNumber("scanfound", args[++*i].c_str(), 1, 1000));
    ScanWait fast;
    const double limit = static_cast<double>(ArgNumber("scanfound", args[++*i].c_str(), 1, 600));
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limit) {
      CFreqScanPage* page = ActiveScanPage(linker);
      if (page == nullptr || !page->IsScanning() || ScanRows(frame) >= rows) break;
      PumpFor(frame.m_hWnd, 0.05);
    }
    CFreqScanPage* page = ActiveScanPage(linker);
    *ok = page != nullptr && ScanRows(frame) >= rows;
    std::printf("scanfound: %d rows, %s\n", ScanRows(frame), page != nullptr && page->IsScanning() ? "scanning" : "not scanning");
    return true;
  }
  if (command == "scanend") {
    // As a person watches the progress bar: on until the scan page's scan has ended.
    if (*i + 1 >= args.size()) RefuseArguments("scanend takes seconds");
    const double limit = static_cast<double>(ArgNumber("scanend", args[++*i].c_str(), 1, 600));
    ScanWait fast;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (seconds() < limit) {
      CFreqScanPage* page = ActiveScanPage(linker);
      if (page == nullptr || !page->IsScanning()) break;
      PumpFor(frame.m_hWnd, 0.1);
    }
    PumpFor(frame.m_hWnd, 0.3);
    CFreqScanPage* page = ActiveScanPage(linker);
    *ok = page != nullptr && !page->IsScanning();
    CString rows;
    if (CWnd* counter = frame.GetDlgItem(3535)) counter->GetWindowText(rows);
    std::printf("scanend: page %d %s after %.0f s, rows %s\n", linker != nullptr ? linker->GetActivePageId() : 0,
                page == nullptr ? "is no scan" : page->IsScanning() ? "still scanning" : "done", seconds(),
                rows.ToUtf8().c_str());
    return true;
  }
  if (command == "items") {
    // A combo box's items as the open list shows them, the chosen one marked: what a person reads
    // before stepping to an item with the arrow keys.
    if (*i + 1 >= args.size()) RefuseArguments("items takes a combo box id");
    const int id = static_cast<int>(ArgNumber("items", args[++*i].c_str(), 1, 65535));
    auto* combo = dynamic_cast<CBitmapComboBox*>(frame.GetDlgItem(id));
    *ok = combo != nullptr;
    for (int k = 0; combo != nullptr && k < combo->GetCount(); ++k) {
      CString text;
      combo->GetLBText(k, text);
      std::printf("item %d%s %s\n", k, k == combo->GetCurSel() ? "*" : "", text.ToUtf8().c_str());
    }
    return true;
  }
  if (command == "lists") {
    PrintLists(frame);
    *ok = true;
    return true;
  }
  if (command == "firstrun") {
    // The start-up look at the devices' flags ends soon after the pages are up.
    PumpFor(frame.m_hWnd, 2);
    *ok = true;
    std::printf("firstrun: %s\n", frame.IsFirstRunPending() ? "asks" : "asks nothing");
    return true;
  }
  if (command == "wizardstate") {
    *ok = true;
    if (linker == nullptr) return true;
    std::printf("wizardstate: %s", linker->IsWizardActive() ? "running" : "ended");
    if (CWnd* focus = CWnd::GetFocus(); focus != nullptr) {
      bool video = false;
      for (int w = 0; w < frame.GetVideoWindowCount(); ++w) video = video || frame.GetVideoWindow(w) == focus;
      std::printf(", focus on %s %d", video ? "video window" : "control", ::GetDlgCtrlID(focus->m_hWnd));
    }
    if (linker->IsWizardActive()) {
      std::printf(" at page %d, group %d, step %d:", linker->GetActivePageId(), linker->GetWizardGroup(),
                  linker->GetWizardStep());
      for (const auto& group : linker->GetWizardSequence()) {
        std::printf(" [");
        for (size_t k = 0; k < group.size(); ++k) std::printf(k == 0 ? "%d" : " %d", group[k]);
        std::printf("]");
      }
    }
    std::printf("\n");
    return true;
  }
  return false;
}
