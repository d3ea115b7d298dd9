#include "tools/shellctl_wizard.h"

#include <chrono>
#include <cstdio>

#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/scan/wizard/register_wizard_pages.h"
#include "player/shell/main_frame.h"
#include "player/ui/pages/page_linker.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"

namespace {
void PumpFor(HWND frame, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  MSG msg;
  while (std::chrono::steady_clock::now() < end && ::IsWindow(frame)) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(frame, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    Sleep(10);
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
  if (command == "wizardstate") {
    *ok = true;
    if (linker == nullptr) return true;
    std::printf("wizardstate: %s", linker->IsWizardActive() ? "running" : "ended");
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
