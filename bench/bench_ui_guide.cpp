// The guide grid's synchronous paint at 1920 x 1080 scale with a current event: 500 channels of
// 40 events each against the same grid over 8 channels. "vs_8_channels" is the time of one paint
// of the large guide divided by one of the small (target at most 1.5: only the rows that can show
// are copied and drawn).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/data/epg_records.h"
#include "player/ui/controls/guide/tv_epg_list_ctl.h"

namespace {

constexpr int kDesignWidth = 1280, kDesignHeight = 540;
constexpr int kScreenWidth = 1920, kScreenHeight = 810;  // the design at 1920 x 1080's scale
constexpr int kEvents = 40;

struct Guide {
  explicit Guide(int channels) {
    const CTime now = CTime::GetCurrentTime();
    const CTime midnight(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
    for (int c = 0; c < channels; ++c) {
      auto list = std::make_unique<CEpgList>();
      for (int e = 0; e < kEvents; ++e) {
        CEpgEntry entry;
        entry.title = CString(u"Programme ") + CString(std::to_string(e + 1).c_str());
        entry.description = u"What the programme is about, in a sentence or two.";
        entry.start = midnight + CTimeSpan(static_cast<LONGLONG>(e) * 36 * 60);
        entry.end = entry.start + CTimeSpan(36 * 60);
        list->AddEntry(entry);
      }
      auto row = std::make_unique<CEpgCtrlData>();
      row->text1 = CString(u"Channel ") + CString(std::to_string(c + 1).c_str());
      row->epgList = list.get();
      channels_.AddTail(row.get());
      lists_.push_back(std::move(list));
      rows_.push_back(std::move(row));
    }
  }
  CEpgCtrlDataList channels_;
  std::vector<std::unique_ptr<CEpgList>> lists_;
  std::vector<std::unique_ptr<CEpgCtrlData>> rows_;
};

struct Screen {
  Screen() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GuideBenchParent";
    RegisterClassExW(&wc);
    parent.CreateEx(0, u"GuideBenchParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight), nullptr, 0);
  }
  ~Screen() { parent.DestroyWindow(); }
  CWnd parent;
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

// A grid on the guide with the second event of the third channel current, as after a few keys.
std::unique_ptr<CTvEpgListCtl> MakeGrid(Guide& guide) {
  auto grid = std::make_unique<CTvEpgListCtl>();
  grid->SetDesignSize(kDesignWidth, kDesignHeight);
  const CTime now = CTime::GetCurrentTime();
  grid->SetStartTime(CTime(now.GetYear(), now.GetMonth(), now.GetDay(), 12, 10, 0));
  grid->SetChannelList(&guide.channels_);
  grid->Create(WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight), &TheScreen().parent, 1);
  for (UINT key : {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN}) grid->SendMessage(WM_KEYDOWN, key, 0);
  return grid;
}

void Paint(CTvEpgListCtl& grid) {
  grid.Invalidate(FALSE);
  grid.UpdateWindow();
}

// Best of several timed paints, in seconds.
double PaintSeconds(CTvEpgListCtl& grid) {
  double best = 1e9;
  for (int run = 0; run < 30; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    Paint(grid);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  return best;
}

void BM_GuidePaint(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  Guide large(channels);
  Guide small(8);
  auto grid = MakeGrid(large);
  auto smallGrid = MakeGrid(small);
  const double smallSeconds = PaintSeconds(*smallGrid);
  for (auto _ : state) Paint(*grid);
  const double largeSeconds = PaintSeconds(*grid);
  state.counters["vs_8_channels"] = largeSeconds / smallSeconds;
  state.counters["cells"] = static_cast<double>(grid->OnScreenItems().size());
  grid->DestroyWindow();
  smallGrid->DestroyWindow();
}
BENCHMARK(BM_GuidePaint)->Arg(8)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
