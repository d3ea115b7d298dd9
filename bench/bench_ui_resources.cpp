// What the skinned interface's resources cost: the largest shipped page read through the
// holder's XPath queries against one pugixml pass over the same elements; every string id
// through the holder against a hash map (first id wins, as in the holder); typing into the edit
// field with a long text against a short one.
// Run from the optimised build: build/release/bench/bench_ui_resources (the skin is the staged
// application folder, or $CORVEXA_APP_DIR).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"

namespace {

std::string AppFolder() {
  const char* env = getenv("CORVEXA_APP_DIR");
  return env != nullptr && *env != 0 ? env : SKIN_APP_FOLDER;
}

struct Skin {
  Skin() : holder(CString(Utf8ToUtf16(AppFolder() + "/Res/tenfoot")), CString(u"Resource.xml"), 0x409, 0) {
    if (!holder.Init()) {
      std::fprintf(stderr, "bench_ui_resources: the skin in %s does not load\n", AppFolder().c_str());
      std::exit(1);
    }
    for (int id = 1; id <= 177; ++id) {
      CUiCtrlList list;
      if (holder.LoadPageLayout(id, &list, false) && list.GetCount() > largestCount) {
        largestCount = list.GetCount();
        largestPage = id;
      }
    }
    const std::string pagesFile = AppFolder() + "/Res/tenfoot/Pages_5_4.xml";
    if (!pages.load_file(pagesFile.c_str())) {
      std::fprintf(stderr, "bench_ui_resources: %s does not load\n", pagesFile.c_str());
      std::exit(1);
    }
    int stringId = 0;
    CString text;
    for (unsigned i = 0; holder.GetStringByIndex(i, stringId, text); ++i) stringIds.push_back(stringId);
  }
  CResHolder holder;
  int largestPage = 0;
  int largestCount = 0;
  pugi::xml_document pages;
  std::vector<int> stringIds;
};

Skin& TheSkin() {
  static Skin skin;
  return skin;
}

pugi::xml_node LargestPageNode(Skin& skin) {
  for (pugi::xml_node language : skin.pages.child("resource").children("language")) {
    if (std::string(language.attribute("id").value()) != "0x0409" && std::string(language.attribute("id").value()) != "0x409") {
      continue;
    }
    for (pugi::xml_node page : language.children("page")) {
      if (page.attribute("id").as_int() == skin.largestPage) return page;
    }
  }
  return {};
}

// The XPath queries the holder evaluates for one page: three fonts (each read field by field),
// the control list, and per control its rectangle, caption and one query per state name.
int HolderQueries(pugi::xml_node page) {
  int queries = 3 + 1;
  for (const char* font : {"titlefont", "subtitlefont", "ctrlfont"}) {
    if (page.child(font)) queries += 14;
  }
  for (pugi::xml_node control : page.children("control")) {
    const std::string type = control.attribute("type").value();
    const bool caption = type != "combobox" && type != "editbox";
    queries += 1 + (caption ? 1 : 0) + kUiStateCount;
  }
  return queries;
}

void BM_HolderReadsLargestPage(benchmark::State& state) {
  Skin& skin = TheSkin();
  for (auto _ : state) {
    CUiCtrlList list;
    skin.holder.LoadPageLayout(skin.largestPage, &list, false);
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.counters["page"] = skin.largestPage;
  state.counters["controls"] = skin.largestCount;
  state.counters["xpath_evaluations"] = HolderQueries(LargestPageNode(skin));
}
BENCHMARK(BM_HolderReadsLargestPage)->Unit(benchmark::kMicrosecond);

// One walk over the page's elements, reading what the holder reads.
void BM_OnePassOverLargestPage(benchmark::State& state) {
  Skin& skin = TheSkin();
  for (auto _ : state) {
    const pugi::xml_node page = LargestPageNode(skin);
    int read = 0;
    for (pugi::xml_node control : page.children("control")) {
      read += control.attribute("id").as_int();
      for (pugi::xml_node child : control.children()) {
        if (std::string_view(child.name()) == "image") read += child.text().as_int() + (child.attribute("status") ? 1 : 0);
        else read += child.attribute("posx").as_int() + child.text().as_int();
      }
    }
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_OnePassOverLargestPage)->Unit(benchmark::kMicrosecond);

void BM_LoadStrByIdEveryId(benchmark::State& state) {
  Skin& skin = TheSkin();
  CString text;
  for (auto _ : state) {
    for (int id : skin.stringIds) benchmark::DoNotOptimize(skin.holder.LoadStrById(id, text));
  }
  state.counters["ids"] = static_cast<double>(skin.stringIds.size());
}
BENCHMARK(BM_LoadStrByIdEveryId)->Unit(benchmark::kMicrosecond);

void BM_HashMapEveryId(benchmark::State& state) {
  Skin& skin = TheSkin();
  std::unordered_map<int, CString> texts;
  int stringId = 0;
  CString text;
  for (unsigned i = 0; skin.holder.GetStringByIndex(i, stringId, text); ++i) texts.emplace(stringId, text);  // first wins
  for (auto _ : state) {
    for (int id : skin.stringIds) benchmark::DoNotOptimize(texts.find(id));
  }
}
BENCHMARK(BM_HashMapEveryId)->Unit(benchmark::kMicrosecond);

// A focused field on a shown window, as a page has it.
struct Field {
  Field() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchEditParent";
    RegisterClassExW(&wc);
    parent.CreateEx(0, u"BenchEditParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 200), nullptr, 0);
    font.CreatePointFont(220, u"Segoe UI");
    edit.SetDesignSize(560, 64);
    edit.SetFont(&font);
    edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(20, 20, 580, 84), &parent, 1);
    edit.SetFocus();
  }
  ~Field() {
    edit.DestroyWindow();
    parent.DestroyWindow();
  }
  // Types until the text holds `length` characters, the caret at its end.
  void Fill(int length) {
    edit.SetText(CString(u""));
    for (int i = 0; i < length; ++i) edit.SendMessage(WM_CHAR, static_cast<WPARAM>(u'a' + i % 26));
  }
  // One character typed and taken back: two keys, each a text change and a paint.
  void TypeOne() {
    edit.SendMessage(WM_CHAR, u'x');
    edit.SendMessage(WM_CHAR, 8);
  }
  CWnd parent;
  CFont font;
  CEditControl edit;
};

void BM_TypeCharacter(benchmark::State& state) {
  Field field;
  field.Fill(static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) field.TypeOne();
}
BENCHMARK(BM_TypeCharacter)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The 1,000th character against the 10th in one run; the ratio is to stay under 3.
void BM_TypingRatio1000To10(benchmark::State& state) {
  Field field;
  auto timeAt = [&](int length) {
    field.Fill(length - 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) field.TypeOne();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double ratio = 0;
  for (auto _ : state) ratio = timeAt(1000) / timeAt(10);
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_TypingRatio1000To10)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
