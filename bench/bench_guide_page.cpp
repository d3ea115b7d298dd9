// The guide page (10) over 500 services of eight days, 50 events a day (200,000 events), at
// 1920 x 1080: its refresh with a full paint, and one Down and one Right key on the grid with the
// repaint each causes, against a memcpy of one 1920 x 1080 x 4 frame; opening an event (page 67
// painted) and a search over the eight days (page 66 painted) against one pass copying the same
// titles. Ratios print at exit; a key should cost at most 10 frame copies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/testing/process_home.h"
#include "platform/user/input.h"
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
#include "player/pages/tv/guide/tv_epg_search_page.h"
#include "player/pages/tv/guide/tv_epg_search_result_page.h"
#include "player/ui/controls/guide/tv_epg_list_ctl.h"
#include "player/ui/controls/guide/tv_epg_on_scr_item.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"

namespace {

// User actions on the guide page are timed against plain copies. Guide::Get() builds the whole
// setup once, from the configuration store through skin, frame and services to the page linker
// that opens page 10. The benchmarks drive that one instance through key messages and page calls
// and put their times into the shared ratios object. They also share the page stack, so those that
// use pages first return to the grid, and those that open further pages go back to it at the end.
constexpr int kServices = 500;
constexpr int kDays = 8;
constexpr int kEventsPerDay = 50;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kAspect16By9 = 2;
// One word in twenty titles carries the search's keyword.
constexpr const char* kTitleWords[] = {"News",    "Film",     "Sport",   "Weather", "Quiz",    "Series",    "Music",
                                       "Cooking", "Children", "Travel",  "Science", "History", "Comedy",    "Drama",
                                       "Nature",  "Opera",    "Gardens", "Cars",    "Talk",    "Animation"};
// Lower case where the titles have a capital, so hits depend on a match that ignores case.
constexpr const char16_t* kKeyword = u"opera";

// Each row names a numerator and a denominator; the names must equal those the benchmarks record
// under, such as "down" over "copy".
BenchRatios ratios({
    {"refresh with a full paint / memcpy of a 1920x1080x4 frame", "refresh", "copy"},
    {"Down key with its repaint / memcpy of the frame (target <= 10)", "down", "copy"},
    {"Right key with its repaint / memcpy of the frame (target <= 10)", "right", "copy"},
    {"opening an event / one pass copying every title", "open", "titles"},
    {"a search over eight days / one pass copying every title", "search", "titles"},
});

// Empties the message queue, then paints, so that work left over from opening a page is not
// charged to the next timed step.
void PumpPages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  PaintPending();
}

const PageFactory& Factory() {
  // First needed inside Guide's constructor, so it is destroyed after the Guide whose linker was
  // given its address.
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterTvGuidePages(f);
    return f;
  }();
  return factory;
}

// The configuration store, the program list and the guide cache of 500 services, and the frame
// with the guide page on it, built once for every benchmark.
class Guide {
 public:
  static Guide& Get() {
    static Guide guide;
    return guide;
  }

  CPageLinker& Linker() { return *linker_; }
  // Null when another kind of page is on top, so the benchmarks call BackToTheGrid before using
  // it.
  CTvEpgPage* Page() { return dynamic_cast<CTvEpgPage*>(linker_->GetActivePage()); }
  const std::vector<CString>& Titles() const { return titles_; }

  void FullPaint() {
    frame_->Host().Invalidate(TRUE);
    PaintPending();
  }
  // The guide page on top with the grid focused and its first event current.
  void BackToTheGrid() {
    // Leaves pages one by one until page 10 is on top or there is nothing to go back to.
    while (linker_->GetActivePageId() != 10 && linker_->ActivatePreviousPage()) {
    }
    PumpPages();
    CTvEpgListCtl* grid = Page() != nullptr ? Page()->GetGrid() : nullptr;
    if (grid == nullptr) Fail("the guide page has no grid");
    grid->SetFocus();
    // Down is sent only when nothing is selected; a selection left by an earlier benchmark stays.
    if (grid->GetCurrentItem() == nullptr) grid->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    if (grid->GetCurrentItem() == nullptr) Fail("the grid selects no event");
    PumpPages();
  }

 private:
  Guide() {
    setenv("CORVEXA_HEADLESS", "1", 1);
    const std::filesystem::path home = MakeProcessHome("bench-guide-page");
    HKEY machine = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGuideProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr);
    RegCloseKey(machine);
    store_ = std::make_unique<CVylConfigure>();
    if (!store_->Init()) Fail("the configuration store does not open");
    store_->SetUserPath(CString(home.c_str()));
    store_->SetSavedPath(CString(home.c_str()));
    // The u prefix of the first literal applies to all the joined literals, so the whole path is
    // UTF-16.
    holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033,
                                           kAspect16By9);
    if (!holder_->Init()) Fail("the staged skin does not load");
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER),
                                                                     CString(home.c_str()) + u"/");
    frame_ = std::make_unique<GuideFrame>(holder_.get(), kWidth, kHeight);
    frame_->aspectIndex = kAspect16By9;
    frame_->configure = store_.get();
    frame_->collector = collector_.get();
    frame_->deviceName = kGuideDevice;
    frame_->sourceType = 5;
    // Needs store_, collector_ and frame_, and must run before the page opens, whose row count is
    // checked below against kServices.
    MakeServices();
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &Factory());
    frame_->SetLinker(linker_.get());
    if (!linker_->ActivatePage(10, nullptr)) Fail("the guide page does not open");
    if (Page() == nullptr || Page()->GetRowCount() != kServices) Fail("the guide page lacks its rows");
    BackToTheGrid();
  }

  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "bench_guide_page: %s\n", what);
    std::exit(1);
  }

  // Ten services a multiplex; each service's events start at today's midnight, one after another.
  void MakeServices() {
    // Each TestProgram is built from c_str() pointers into these strings. With the room reserved,
    // no push_back moves a string, so the pointers stay valid while programs is in use.
    channels_.reserve(kServices);
    names_.reserve(kServices);
    std::vector<TestProgram> programs;
    for (int s = 0; s < kServices; ++s) {
      channels_.push_back(Utf8ToUtf16(std::to_string(s + 1)));
      names_.push_back(Utf8ToUtf16("Service " + std::to_string(s + 1)));
      // For s = 23 this is channel 24 on 474000 + 2 * 8000 = 490000 with id 0x103. Ids repeat from
      // one multiplex to the next, so only frequency and id together tell services apart.
      programs.push_back(TestProgram{s + 1, channels_.back().c_str(), names_.back().c_str(), u"Corvexa",
                                     474000 + (s / 10) * 8000, 0x100 + s % 10, true});
    }
    if (MakeGuideProgramList(*store_, *collector_, kGuideDevice, 5, 0, programs).IsEmpty()) {
      Fail("the device key does not open");
    }
    const CTime now = CTime::GetCurrentTime();
    const CTime midnight(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
    // 86400 / 50 = 1728 seconds with no remainder, so event 50 starts exactly one day after event
    // 0; a different count per day must also divide 86400.
    constexpr LONGLONG kLength = 24 * 3600 / kEventsPerDay;
    constexpr size_t kWords = sizeof(kTitleWords) / sizeof(kTitleWords[0]);
    for (int s = 0; s < kServices; ++s) {
      auto list = std::make_unique<CEpgList>();
      list->frequency = programs[static_cast<size_t>(s)].frequency;
      list->serviceId = programs[static_cast<size_t>(s)].serviceId;
      for (int e = 0; e < kDays * kEventsPerDay; ++e) {
        CEpgEntry entry;
        // For s = 1 and e = 8 the word is (7 + 8) % 20 = 15, which gives "Opera 9". The 400 events
        // of a service go twenty times round the words, so there are 20 such titles per service
        // and 10,000 in all.
        const std::string title = std::string(kTitleWords[static_cast<size_t>(s * 7 + e) % kWords]) + " " +
                                  std::to_string(e % kEventsPerDay + 1);
        entry.title = CString(Utf8ToUtf16(title).c_str());
        entry.description = u"What the programme is about, in a sentence or two.";
        entry.start = midnight + CTimeSpan(kLength * e);
        entry.end = entry.start + CTimeSpan(kLength);
        entry.genre = e % 11;
        list->AddEntry(entry);
        titles_.push_back(entry.title);
      }
      frame_->lists.push_back(std::move(list));
    }
  }

  std::vector<std::u16string> channels_;
  std::vector<std::u16string> names_;
  std::vector<CString> titles_;
  // The order of these members matters: they are destroyed in reverse, so linker_ goes before
  // frame_, and frame_ before the collector_, holder_ and store_ whose raw pointers it was given.
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  std::unique_ptr<GuideFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

void BM_FrameCopy(benchmark::State& state) { CopyFrames(state, ratios, kWidth, kHeight, "copy"); }
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

void BM_TitlePass(benchmark::State& state) {
  const std::vector<CString>& titles = Guide::Get().Titles();
  BenchStopwatch watch;
  // Get() has built all the data before the watch starts; the timed loop includes allocating and
  // freeing the vector of copies.
  watch.Start();
  for (auto _ : state) {
    std::vector<CString> copies;
    copies.reserve(titles.size());
    for (const CString& title : titles) copies.push_back(title);
    benchmark::DoNotOptimize(copies.data());
  }
  watch.Stop();
  watch.RecordInto(ratios, "titles", state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(titles.size()) * state.iterations());
}
BENCHMARK(BM_TitlePass)->Unit(benchmark::kMillisecond);

void BM_RefreshAndFullPaint(benchmark::State& state) {
  Guide& guide = Guide::Get();
  guide.BackToTheGrid();
  BenchStopwatch watch;
  watch.Start();
  for (auto _ : state) {
    guide.Page()->Refresh();
    guide.FullPaint();
  }
  watch.Stop();
  watch.RecordInto(ratios, "refresh", state.iterations());
}
BENCHMARK(BM_RefreshAndFullPaint)->Unit(benchmark::kMillisecond);

// One key on the grid and the repaint it causes, timed; the opposite key puts the event back,
// untimed, so every timed key starts from the same place.
void KeyWithRepaint(benchmark::State& state, UINT key, UINT back, const char* name) {
  Guide& guide = Guide::Get();
  guide.BackToTheGrid();
  CTvEpgListCtl* grid = guide.Page()->GetGrid();
  // Kept as plain numbers, so the check after the loop does not rely on this item still existing.
  const int row = grid->GetCurrentItem()->row, index = grid->GetCurrentItem()->eventIndex;
  BenchStopwatch watch;
  for (auto _ : state) {
    watch.Start();
    // SendMessage returns once the key is handled, so the handling and the repaint both fall
    // between Start and Stop.
    grid->SendMessage(WM_KEYDOWN, key, 0);
    PaintPending();
    state.SetIterationTime(watch.Stop());
    grid->SendMessage(WM_KEYDOWN, back, 0);
    PaintPending();
  }
  const CTvEpgOnScrItem* after = grid->GetCurrentItem();
  // A key that stops at an edge of the grid would not be undone by its opposite, and later
  // iterations would start elsewhere; a run that ends on another event is marked as failed.
  if (after == nullptr || after->row != row || after->eventIndex != index) {
    state.SkipWithError("the key and its opposite did not return to the same event");
  }
  watch.RecordInto(ratios, name, state.iterations());
}

void BM_DownKey(benchmark::State& state) { KeyWithRepaint(state, VK_DOWN, VK_UP, "down"); }
// With manual time the library counts what SetIterationTime reports, which leaves out the key that
// goes back.
BENCHMARK(BM_DownKey)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RightKey(benchmark::State& state) { KeyWithRepaint(state, VK_RIGHT, VK_LEFT, "right"); }
BENCHMARK(BM_RightKey)->UseManualTime()->Unit(benchmark::kMillisecond);

// The grid's current event opened on page 67 and painted; back to the grid untimed.
void BM_OpenEvent(benchmark::State& state) {
  Guide& guide = Guide::Get();
  BenchStopwatch watch;
  for (auto _ : state) {
    // Opening an event leaves another page on top, where Page() would be null, so every iteration
    // goes back first, before the watch starts.
    guide.BackToTheGrid();
    watch.Start();
    const bool opened = guide.Page()->OpenCurrentEvent();
    PaintPending();
    const double took = watch.Stop();
    if (!opened) {
      state.SkipWithError("the event does not open");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    state.SetIterationTime(took);
  }
  watch.RecordInto(ratios, "open", state.iterations());
  guide.BackToTheGrid();
}
BENCHMARK(BM_OpenEvent)->UseManualTime()->Unit(benchmark::kMillisecond);

// The keyword over the eight days from the search page (65) to the painted results (66).
void BM_Search(benchmark::State& state) {
  Guide& guide = Guide::Get();
  guide.BackToTheGrid();
  BenchStopwatch watch;
  size_t hits = 0;
  for (auto _ : state) {
    // Opens page 65 on the first iteration; later ones find it on top, because the loop body ends
    // by leaving the results page.
    if (guide.Linker().GetActivePageId() != 65 && !guide.Linker().ActivatePage(65, nullptr)) {
      state.SkipWithError("the search page does not open");
      break;
    }
    auto* search = dynamic_cast<CTvEpgSearchPage*>(guide.Linker().GetActivePage());
    search->Criteria().keyword = kKeyword;
    // Day 0, hour 0 to day 7, hour 24 takes in all eight days.
    search->Criteria().fromDay = 0;
    search->Criteria().fromHour = 0;
    search->Criteria().toDay = kDays - 1;
    search->Criteria().toHour = 24;
    // Finishes the opening and painting of the search page outside the timed part.
    PumpPages();
    watch.Start();
    const bool found = search->Search();
    PaintPending();
    const double took = watch.Stop();
    auto* results = dynamic_cast<CTvEpgSearchResultPage*>(guide.Linker().GetActivePage());
    if (!found || results == nullptr) {
      state.SkipWithError("the search finds nothing");
      break;
    }
    // Read before ActivatePreviousPage, after which the results page may be gone.
    hits = results->GetResults().size();
    state.SetIterationTime(took);
    guide.Linker().ActivatePreviousPage();
  }
  state.counters["hits"] = static_cast<double>(hits);
  ratios.Count("search hits", static_cast<double>(hits));
  watch.RecordInto(ratios, "search", state.iterations());
  guide.BackToTheGrid();
}
BENCHMARK(BM_Search)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
