// The guide page's refresh (its rows made again from the program list and the guide cache, then
// the grid painted) at 500 and at 5,000 services, one guide list a service, two days of events
// each. The grid shows eight rows whatever the count, so a refresh should grow with the services
// and no faster: the ratio printed at exit, the time at 5,000 over the time at 500, should stay
// at most 12 (10 is linear); a refresh that matched every program against every list gave 65.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/mfc/ctime.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/data/epg_records.h"
#include "player/data/program_collector.h"
#include "player/pages/tv/guide/register_tv_guide_pages.h"
#include "player/pages/tv/guide/testing/guide_frame.h"
#include "player/pages/tv/guide/tv_epg_page.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kSmall = 500, kLarge = 5000;
constexpr int kEventsPerService = 48;  // two days of hour-long events
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kAspect16By9 = 2;

BenchRatios ratios({
    {"refresh at 5,000 services / at 500 (goal <= 12)", "refresh5000", "refresh500"},
});

const PageFactory& Factory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterTvGuidePages(f);
    return f;
  }();
  return factory;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_guide_refresh: %s\n", what);
  std::exit(1);
}

// The store, skin and collector shared by both sizes; each size has a device of its own with its
// program list, and its own frame holding its guide lists with the guide page on top.
class Store {
 public:
  static Store& Get() {
    static Store store;
    return store;
  }
  CVylConfigure& Configure() { return *configure_; }
  CResHolder* Holder() { return holder_.get(); }
  KORVAN::PROGRAM::ProgramCollector& Collector() { return *collector_; }

 private:
  Store() {
    setenv("CORVEXA_HEADLESS", "1", 1);
    const std::filesystem::path home = MakeProcessHome("bench-guide-refresh");
    HKEY machine = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGuideProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr);
    RegCloseKey(machine);
    configure_ = std::make_unique<CVylConfigure>();
    if (!configure_->Init()) Fail("the configuration store does not open");
    configure_->SetUserPath(CString(home.c_str()));
    configure_->SetSavedPath(CString(home.c_str()));
    holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033,
                                           kAspect16By9);
    if (!holder_->Init()) Fail("the staged skin does not load");
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER),
                                                                     CString(home.c_str()) + u"/");
  }
  std::unique_ptr<CVylConfigure> configure_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
};

class Guide {
 public:
  explicit Guide(int services) : services_(services) {
    Store& store = Store::Get();
    device_ = Utf8ToUtf16("virtual:" + std::to_string(services) + ":Corvexa Virtual DVB-T");
    frame_ = std::make_unique<GuideFrame>(store.Holder(), kWidth, kHeight);
    frame_->aspectIndex = kAspect16By9;
    frame_->configure = &store.Configure();
    frame_->collector = &store.Collector();
    frame_->deviceName = device_.c_str();
    frame_->sourceType = 5;
    MakeServices();
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &Factory());
    frame_->SetLinker(linker_.get());
    if (!linker_->ActivatePage(10, nullptr)) Fail("the guide page does not open");
    if (Page() == nullptr || Page()->GetRowCount() != services) Fail("the guide page lacks its rows");
    PaintPending();
  }
  ~Guide() {
    frame_->SetLinker(nullptr);
    linker_.reset();
  }

  CTvEpgPage* Page() { return dynamic_cast<CTvEpgPage*>(linker_->GetActivePage()); }

 private:
  // Ten services a multiplex, the lists in the order the guide thread met the services, which is
  // not the program list's: each multiplex's services backwards.
  void MakeServices() {
    std::vector<TestProgram> programs;
    channels_.reserve(static_cast<size_t>(services_));
    names_.reserve(static_cast<size_t>(services_));
    for (int s = 0; s < services_; ++s) {
      channels_.push_back(Utf8ToUtf16(std::to_string(s + 1)));
      names_.push_back(Utf8ToUtf16("Service " + std::to_string(s + 1)));
      programs.push_back(TestProgram{s + 1, channels_.back().c_str(), names_.back().c_str(), u"Corvexa",
                                     474000 + (s / 10) * 8000, 0x100 + s % 10, true});
    }
    if (MakeGuideProgramList(Store::Get().Configure(), Store::Get().Collector(), device_.c_str(), 5, 0, programs)
            .IsEmpty()) {
      Fail("the device key does not open");
    }
    const CTime now = CTime::GetCurrentTime();
    const CTime midnight(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
    for (int m = 0; m < services_; m += 10) {
      for (int s = std::min(m + 9, services_ - 1); s >= m; --s) {
        auto list = std::make_unique<CEpgList>();
        list->frequency = programs[static_cast<size_t>(s)].frequency;
        list->serviceId = programs[static_cast<size_t>(s)].serviceId;
        for (int e = 0; e < kEventsPerService; ++e) {
          CEpgEntry entry;
          entry.title = CString(Utf8ToUtf16("Programme " + std::to_string(e + 1)).c_str());
          entry.start = midnight + CTimeSpan(LONGLONG{3600} * e);
          entry.end = entry.start + CTimeSpan(3600);
          list->AddEntry(entry);
        }
        frame_->lists.push_back(std::move(list));
      }
    }
  }

  int services_;
  std::u16string device_;
  std::vector<std::u16string> channels_;
  std::vector<std::u16string> names_;
  std::unique_ptr<GuideFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

void BM_Refresh(benchmark::State& state) {
  const int services = static_cast<int>(state.range(0));
  Guide guide(services);
  CTvEpgPage* page = guide.Page();
  BenchStopwatch watch;
  watch.Start();
  for (auto _ : state) page->Refresh();
  watch.Stop();
  if (page->GetRowCount() != services) state.SkipWithError("the refresh lost rows");
  watch.RecordInto(ratios, "refresh" + std::to_string(services), state.iterations());
  state.SetItemsProcessed(int64_t{services} * state.iterations());
}
BENCHMARK(BM_Refresh)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace
