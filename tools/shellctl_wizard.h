// shellctl's first-run wizard: the pages it walks registered, and "wizard", which starts it as a
// Yes to the player's first-run question would (the tool's frame asks no one).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CMainFrame;
class PageFactory;

void RegisterShellctlWizardPages(PageFactory& pages);
// "wizard": the device choice, then the devices' groups; "wizardstate": the sequence and place;
// "scanfound ROWS SECONDS": waits until the scan page lists that many rows (or its scan ends);
// "scanend SECONDS": waits for the scan page's scan to end; "lists": every device's stored
// program lists; "items ID": a combo box's items; "firstrun": whether the start would ask the
// first-run question.
bool RunWizardCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok);

class VirtualClock;

// "--fast-scans N": the one clock, driven here, runs at the real rate except while scanend or
// scanfound waits on a scan: then N times as fast, so the scans' lock and settle waits pass in a
// fraction of their time while the pages between them keep the real pace. Installed before the
// frame starts, removed after it is gone.
class ScanClock {
 public:
  explicit ScanClock(int times);
  ~ScanClock();
  ScanClock(const ScanClock&) = delete;
  ScanClock& operator=(const ScanClock&) = delete;

  void Fast(bool on) { rate_ = on ? times_ : 1; }

 private:
  const int times_;
  std::unique_ptr<VirtualClock> clock_;
  std::atomic<int> rate_{1};
  std::atomic<bool> stop_{false};
  std::thread runner_;
};
