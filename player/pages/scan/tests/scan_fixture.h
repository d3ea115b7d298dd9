// What the scan page tests share: the staged skin on a test frame that is also the pages' scan
// host (a real configuration store and program collector over the shipped channel plans, the
// simulated tuner), a linker over the real page makers and a clock that runs fast and virtual
// while a scan waits.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/scan_host.h"
#include "player/pages/scan/tests/simulated_tuner.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/testing/page_test.h"

namespace scan_testing {

struct ShownBox {
  std::u16string text, caption;
  int type;
};

class ScanFrame : public CTestFrame, public IScanHost {
 public:
  using CTestFrame::CTestFrame;

  IScanHost* GetScanHost() override { return this; }
  KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() override { return collector; }
  IScanDevice* GetScanDevice() override { return tuner; }
  void SetCurrentChannelUid(LONG uid) override { channelUids.push_back(uid); }
  void SetFoundProgramsFlag(BOOL found) override { foundFlag = found; }
  void SetCurrentProgramList(KORVAN::PROGRAM::ProgramInfos* list) override {
    currentList = list;
    ++currentListSets;
  }
  bool HasCableChannelPlans(INT) override { return collector != nullptr && collector->HasCableChannelPlans(country); }
  int GetCurrentDeviceIndex() override { return currentDevice; }
  bool IsOnlyCaptureDevice() override { return captureOnly; }
  int ShowMessageBox(const CString& text, const CString& caption, int type, bool) override {
    boxes.push_back({text.GetString(), caption.GetString(), type});
    return answer;
  }

  KORVAN::PROGRAM::ProgramCollector* collector = nullptr;
  IScanDevice* tuner = nullptr;
  INT country = 0;
  int currentDevice = 0;
  bool captureOnly = false;
  std::vector<LONG> channelUids;
  BOOL foundFlag = FALSE;
  KORVAN::PROGRAM::ProgramInfos* currentList = nullptr;
  int currentListSets = 0;
  std::vector<ShownBox> boxes;
  int answer = 1;
};

const PageFactory& ScanFactory();

class ScanPageTest : public page_testing::PageTest {
 protected:
  ~ScanPageTest() override;
  void SetUp() override;
  void TearDown() override;
  // The skin, the frame and page `pageId` on top of the settings menu, for a device of that
  // country, in a language of the skin (1033, 1031); false when the page did not become active.
  bool Open(int pageId, DWORD country, int aspect = 0, int language = 1033);
  // A click, the messages it posts run (a bounded number: timers keep posting while time races).
  void Click(int id);
  // Clicks a scan button and runs the clock until the worker has ended and its messages arrived.
  void Scan(int button);
  static void Pump() { PumpBounded(); }
  // Runs the clock and the messages until `done` holds (or a real minute passed).
  template <class Done>
  bool RunUntil(Done done) {
    advancing_ = true;
    for (int i = 0; i < 600000 && !done(); ++i) {
      QuietTimers();
      Pump();
      ++looks_;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    advancing_ = false;
    Pump();
    return done();
  }
  // The clock runs while `run` holds (the calls that wait on it).
  void Advancing(bool run) { advancing_ = run; }
  // The clock and title timers repaint the page at every virtual second, the progress bar's
  // shimmer every tenth: off while time races (a scan starts the shimmer when it begins).
  void QuietTimers();
  CFreqScanPage* ScanPage() const { return dynamic_cast<CFreqScanPage*>(linker_->GetActivePage()); }
  std::vector<std::u16string> Rows() const;
  // The found list's channel texts, uids and enable flags in list order.
  std::vector<std::u16string> Channels(const KORVAN::PROGRAM::ProgramInfos* list) const;
  std::vector<LONG> Uids(const KORVAN::PROGRAM::ProgramInfos* list) const;
  KORVAN::PROGRAM::ProgramInfos* ListOf(int source, int radio) const;
  CString UserFolder() const;
  // Writes a snapshot of the frame to $CORVEXA_KEEP_PICTURES/<name>.png when that is set.
  void KeepPicture(const char* name);

  SimulatedTuner tuner_;
  // The device the pages get in place of the simulated tuner (the real layer's).
  IScanDevice* device_ = nullptr;
  std::unique_ptr<VirtualClock> clock_;
  std::thread clockDriver_;
  std::atomic<bool> driving_{false};
  std::atomic<bool> advancing_{false};
  // Virtual milliseconds per step of the clock while it runs.
  std::atomic<int> advanceMs_{20};
  // Real microseconds between two steps of the clock.
  std::atomic<int> advanceEveryUs_{50};
  // When set and answering false (no tuner is locked, so nothing streams and only waits on the
  // clock pass), the clock steps `unlockedAdvanceMs_` instead.
  std::atomic<bool (*)()> locked_{nullptr};
  std::atomic<int> unlockedAdvanceMs_{20};
  // When set, the clock steps once per look of RunUntil at the page: what a page shows for a
  // while (a countdown's text a virtual second) is seen whatever the load.
  std::atomic<bool> stepPerLook_{false};
  std::atomic<uint64_t> looks_{0};
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  std::unique_ptr<ScanFrame> frame_;
  int skinAspect_ = -1;
  int skinLanguage_ = 1033;
};

}  // namespace scan_testing
