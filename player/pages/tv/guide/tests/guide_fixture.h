// The guide and schedule pages on the headless frame over the staged skin: a real configuration
// store, program lists and guide lists, and the scheduler service registered in this process.
// The frame answers the guide host's device questions as the test sets them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "outside/scheduler/schedule_service.h"
#include "platform/com/com.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/data/epg_records.h"
#include "player/data/program_collector.h"
#include "player/data/program_info.h"
#include "player/data/program_infos.h"
#include "player/pages/media/media_pages.h"
#include "player/pages/tv/guide/guide_host.h"
#include "player/pages/tv/guide/register_tv_guide_pages.h"
#include "player/pages/tv/guide/testing/guide_frame.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/pages/tv/watch/register_tv_watch_pages.h"
#include "player/ui/pages/tests/page_fixture.h"

inline const PageFactory& GuideFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterTvGuidePages(f);
    RegisterMediaPages(f);    // the text-entry and folder pages the form opens
    RegisterTvWatchPages(f);  // live TV and the recorded program, which lead to the guide's pages
    return f;
  }();
  return factory;
}

class GuidePageTest : public ::testing::Test {
 protected:
  template <class Service = ScheduleService>
  void Serve() {
    RegisterScheduleServiceMarshaller();
    hub_ = MakeComObject<ScheduleHub>();
    ScheduleHub::SetCurrent(hub_.Get());
    hub_->Start();
    auto factory = MakeComObject<ComClassFactory<Service>>();
    ASSERT_EQ(CoRegisterClassObject(CLSID_ZelkScheduleService, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
    monitor_ = std::make_unique<KORVAN::SCHEDULE::ScheduleMonitor>(frame_->Host().m_hWnd);
    ASSERT_TRUE(monitor_->InitScheduleServ());
    frame_->monitor = monitor_.get();
  }

  void SetUp() override {
    static int n = 0;
    home_ = MakeProcessHome("tv-guide" + std::to_string(++n));
    RegDeleteTreeW(HKEY_CURRENT_USER, kGuideProductKey);
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGuideProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(machine);
    store_ = std::make_unique<CVylConfigure>();
    ASSERT_TRUE(store_->Init());
    store_->SetUserPath(CString(home_.c_str()));
    store_->SetSavedPath(CString(home_.c_str()));
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER), CString(home_.c_str()) + u"/");
    ASSERT_NO_FATAL_FAILURE(OpenFrame(1033, 0, 1280, 1024));
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->SetLinker(nullptr);
    linker_.reset();
    monitor_.reset();
    if (cookie_ != 0) CoRevokeClassObject(cookie_);
    if (hub_) hub_->Stop();
    ScheduleHub::SetCurrent(nullptr);
    frame_.reset();
    holder_.reset();
    collector_.reset();
    store_.reset();
    PumpPages();
  }

  // The frame again in another language, aspect and client size, on page 1, with the same store and
  // program collector (the cards AddDevice made are not carried over).
  void Reopen(int language, int aspect, int width, int height) {
    frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    PumpPages();
    ASSERT_NO_FATAL_FAILURE(OpenFrame(language, aspect, width, height));
  }

  // The frame on page 1 over the store and program collector.
  void OpenFrame(int language, int aspect, int width, int height) {
    holder_ = OpenSkin(language, aspect);
    ASSERT_NE(holder_, nullptr);
    frame_ = std::make_unique<GuideFrame>(holder_.get(), width, height);
    frame_->language = language;
    frame_->aspectIndex = aspect;
    frame_->configure = store_.get();
    frame_->collector = collector_.get();
    frame_->deviceName = kGuideDevice;
    frame_->sourceType = 5;
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &GuideFactory());
    frame_->SetLinker(linker_.get());
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  }

  // A device key with its country, and the program list of a source under it.
  CString MakeList(const char16_t* device, int source, int subType, std::initializer_list<TestProgram> programs,
                   DWORD country = 49) {
    const CString listPath = MakeGuideProgramList(*store_, *collector_, device, source, subType,
                                                  std::span<const TestProgram>(programs.begin(), programs.size()), country);
    EXPECT_FALSE(listPath.IsEmpty()) << "the device key opens";
    return listPath;
  }

  // A card whose device is a window of that state.
  void AddDevice(const char16_t* display, std::vector<GuideInputSource> inputs, int state = 2) {
    GuideCardInfo card;
    card.deviceName = CString(display) + u" card";
    card.displayName = display;
    const int device = static_cast<int>(frame_->cards.size());
    frame_->cards.push_back(card);
    frame_->sources[device] = std::move(inputs);
    frame_->windowDevices.push_back(device);
    frame_->states.push_back(state);
    frame_->AddVideoWindow(state);
  }

  CEpgList* AddGuide(LONG frequency, LONG serviceId) {
    auto list = std::make_unique<CEpgList>();
    list->frequency = frequency;
    list->serviceId = serviceId;
    frame_->lists.push_back(std::move(list));
    return frame_->lists.back().get();
  }

  static CEpgEntry Event(const char16_t* title, CTime start, int minutes, int genre = 0, int rating = 0) {
    CEpgEntry e;
    e.title = title;
    e.description = CString(u"About ") + title;
    e.start = start;
    e.end = CTime(start.GetTime() + minutes * 60);
    e.genre = genre;
    e.rating = rating;
    return e;
  }

  template <class T>
  T* Active() const {
    return dynamic_cast<T*>(linker_->GetActivePage());
  }
  CWnd* Ctrl(int id) const { return frame_->Host().GetDlgItem(id); }
  bool Enabled(int id) const {
    CWnd* c = Ctrl(id);
    return c != nullptr && c->IsWindowEnabled();
  }
  std::string Label(int id) const {
    CWnd* c = Ctrl(id);
    if (c == nullptr) return "";
    CString text;
    c->GetWindowText(text);
    return text.ToUtf8();
  }
  void Click(int id) { linker_->GetActivePage()->OnCtrl(static_cast<UINT>(id)); }
  std::string LastMessage() const {
    return frame_->messageTexts.empty() ? "" : CString(frame_->messageTexts.back().c_str()).ToUtf8();
  }

  ScopedTimeZone zone_{"Europe/Berlin"};
  std::filesystem::path home_;
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<GuideFrame> frame_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  std::unique_ptr<CPageLinker> linker_;
  std::unique_ptr<KORVAN::SCHEDULE::ScheduleMonitor> monitor_;
  ComPtr<ScheduleHub> hub_;
  DWORD cookie_ = 0;
};
