// What the page tests share: the staged skin opened in a language and aspect, a scratch
// configuration folder, the message pump, and recording pages whose activation a test scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/message.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

inline void PumpPages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline std::unique_ptr<CResHolder> OpenSkin(int language = 1033, int aspect = 0) {
  auto holder = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"),
                                             language, aspect);
  if (!holder->Init()) return nullptr;
  return holder;
}

// What the recording pages did, in order ("E2" entered, "A2" activated, "D2" deactivated,
// "P2:7" parameter 7, "X2" deleted), and the results their next activations give.
struct PageLog {
  static std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
  }
  static std::map<int, int>& Deleted() {
    static std::map<int, int> deleted;
    return deleted;
  }
  // Per built id: the results of the coming activations (true once the queue is empty).
  static std::map<int, std::deque<bool>>& Results() {
    static std::map<int, std::deque<bool>> results;
    return results;
  }
  static void Clear() {
    Events().clear();
    Deleted().clear();
    Results().clear();
  }
  static std::string Joined() {
    std::string out;
    for (const std::string& e : Events()) out += (out.empty() ? "" : " ") + e;
    return out;
  }
};

class CRecordingPage : public CVylPage {
 public:
  CRecordingPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
  ~CRecordingPage() override {
    PageLog::Events().push_back("X" + std::to_string(GetPageId()));
    ++PageLog::Deleted()[GetPageId()];
  }
  void OnEnter() override { PageLog::Events().push_back("E" + std::to_string(GetPageId())); }
  void SetParam(int param) override {
    PageLog::Events().push_back("P" + std::to_string(GetPageId()) + ":" + std::to_string(param));
  }
  BOOL Activate() override {
    PageLog::Events().push_back("A" + std::to_string(GetPageId()));
    auto& queue = PageLog::Results()[GetPageId()];
    if (queue.empty()) return TRUE;
    const bool result = queue.front();
    queue.pop_front();
    return result ? TRUE : FALSE;
  }
  void Deactivate() override { PageLog::Events().push_back("D" + std::to_string(GetPageId())); }
  bool wizard() const { return wizardStep_; }
};

inline CVylPage* MakeRecordingPage(const PageMakeArgs& args) { return new CRecordingPage(args.pageId, args.linker); }

// A factory whose every class is a recording page.
inline const PageFactory& RecordingFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    for (const PageTableRow& row : PageFactory::Table()) f.Register(row.className, MakeRecordingPage);
    return f;
  }();
  return factory;
}

// A plain page on the skin that tells what it drew and lets a test reach the base's state.
class CProbePage : public CVylPage {
 public:
  using CVylPage::CVylPage;
  void OnDraw(CDC*, const RECT* paint) override { draws.push_back(*paint); }
  std::vector<RECT> draws;
  std::vector<PageCtrl>& Controls() { return controls_; }
  void SetBackgroundShown(BOOL shown) { backgroundShown_ = shown; }
  UINT_PTR TopBarTimer() const { return topBarTimer_; }
  UINT_PTR ClockTimer() const { return clockTimer_; }
  // Takes a layout made by the test and makes its controls as an activation would.
  BOOL AdoptLayout(std::unique_ptr<CUiCtrlList> layout) {
    DestroyCtrls();
    layout_ = std::move(layout);
    if (ctrlFont_ == nullptr) {
      LOGFONT font{};
      layout_->GetCtrlFont(font);
      ctrlFont_ = std::make_unique<CFont>();
      ctrlFont_->CreateFontIndirect(&font);
    }
    return CreateCtrls(layout_.get(), &controls_);
  }
};

inline CVylPage* MakeProbePage(const PageMakeArgs& args) { return new CProbePage(args.pageId, args.linker); }

// A factory whose every class is a probe page.
inline const PageFactory& ProbeFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    for (const PageTableRow& row : PageFactory::Table()) f.Register(row.className, MakeProbePage);
    return f;
  }();
  return factory;
}

// The staged skin on a test frame of a given client size, with a linker over probe pages (or
// another factory).
class SkinPageTest : public ::testing::Test {
 protected:
  void Open(int width, int height, int language = 1033, int aspect = 0, const PageFactory* factory = nullptr) {
    PageLog::Clear();
    holder_ = OpenSkin(language == 1031 ? 1031 : 1033, aspect);
    ASSERT_NE(holder_, nullptr);
    frame_ = std::make_unique<CTestFrame>(holder_.get(), width, height);
    frame_->language = language;
    frame_->aspectIndex = aspect;
    linker_ = std::make_unique<CPageLinker>(frame_.get(), factory != nullptr ? factory : &ProbeFactory());
    frame_->SetLinker(linker_.get());
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    holder_.reset();
    PumpPages();
  }
  CProbePage* Probe() { return dynamic_cast<CProbePage*>(linker_->GetActivePage()); }
  CWnd* Main() { return &frame_->Host(); }

  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CTestFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};
