#include "tools/shellctl_pages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include "platform/dshow/mediadet/media_det.h"
#include "platform/user/message.h"
#include "platform/win32/sync.h"
#include "player/shell/program/player_pages.h"
#include "player/pages/media/video/video_live_page.h"
#include "player/ui/controls/basic/time_slider.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "tools/tool_args.h"

namespace {

struct KeyName {
  const char* name;
  int code;
};

// The remote's key codes by the names printed on its keys.
constexpr KeyName kKeyNames[] = {
    {"close", 1},      {"sleep", 2},      {"record", 4},     {"stop", 5},       {"rewind", 6},
    {"forward", 7},    {"play", 8},       {"previous", 9},   {"next", 10},      {"pause", 11},
    {"home", 12},      {"back", 13},      {"guide", 14},     {"up", 15},        {"down", 16},
    {"right", 17},     {"left", 18},      {"space", 19},     {"live", 20},      {"tv", 24},
    {"mute", 26},      {"volup", 27},     {"voldown", 28},   {"chup", 29},      {"chdown", 30},
    {"info", 41},      {"ok", 42},        {"audio", 43},     {"teletext", 44},  {"red", 45},
    {"green", 46},     {"yellow", 47},    {"blue", 48},      {"recall", 52},    {"source", 55},
    {"timeshift", 58}, {"multiview", 59}, {"move", 60},      {"resize", 61},    {"aspect", 62},
    {"recorded", 65},  {"radio", 93},
};

bool PagesPump(HWND frame) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    if (!CWnd::WalkPreTranslateTree(frame, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

void PagesPumpFor(HWND frame, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && PagesPump(frame)) Sleep(10);
}

// The process's threads by id.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ids.insert(it->path().filename().string());
  return ids;
}


// The remote's pace: what a key starts on the UI thread within it is taken before the next key.
constexpr std::chrono::milliseconds kKeyPace{300};

std::vector<ThreadTimerInfo> TimersNow() {
  std::vector<ThreadTimerInfo> timers(GetThreadTimers(nullptr, 0) + 8);
  timers.resize(std::min<size_t>(timers.size(), GetThreadTimers(timers.data(), static_cast<UINT>(timers.size()))));
  return timers;
}

// After one key: at most the remote's pace, less when the key has settled, which is known, not
// guessed from a quiet moment: everything it posted or sent to this thread has been handled, no
// timer of this thread that comes within the pace and that it started still runs (one it set
// again has come since), it started no thread that still runs, and the page is the one it was
// pressed on; checked again after the paints that follow. A key that
// brought another page, or whose work goes on, keeps the whole pace.
void AfterKey(CMainFrame& frame, int pageBefore, const std::set<std::string>& threadsBefore,
              const std::vector<ThreadTimerInfo>& timersBefore) {
  CPageLinker* linker = frame.GetPageLinker();
  const auto start = std::chrono::steady_clock::now(), end = start + kKeyPace;
  const char* why = "pace";
  bool newPage = false, painted = false;
  // Timers that came after the key's own messages (posted messages come before timers).
  std::set<std::pair<HWND, UINT_PTR>> came;
  // A short timer the key started (or started again with another period) may run a chain of
  // steps, each setting it again (a page's scroll moves the focus at its last step): it counts
  // until it is killed. One it set again with its period counts until it has come.
  auto setByKey = [&](const ThreadTimerInfo& t) {
    if (t.elapse > kKeyPace.count()) return false;
    for (const ThreadTimerInfo& b : timersBefore)
      if (b.hwnd == t.hwnd && b.id == t.id)
        return b.elapse != t.elapse || (b.due != t.due && came.count({t.hwnd, t.id}) == 0);
    return true;
  };
  // Handles what is queued, paints and due timers too (bounded: until the pace ends), noting the
  // timers that came.
  auto drain = [&](bool bounded) {
    MSG msg;
    while ((!bounded || std::chrono::steady_clock::now() < end) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      if (msg.message == WM_TIMER) came.insert({msg.hwnd, msg.wParam});
      if (!CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return true;
  };
  while (std::chrono::steady_clock::now() < end && ::IsWindow(frame.m_hWnd)) {
    if (!drain(true)) return;
    // A new page keeps the pace. Then in this order: a thread that has ended posted what it
    // posts before it ended, and the queue is looked at last.
    if (linker != nullptr && linker->GetActivePageId() != pageBefore) newPage = true;
    const std::vector<ThreadTimerInfo> timers = newPage ? std::vector<ThreadTimerInfo>() : TimersNow();
    if (newPage) {
      why = "pace-page";
    } else if (const std::set<std::string> now = Threads();
               !std::includes(threadsBefore.begin(), threadsBefore.end(), now.begin(), now.end())) {
      why = "pace-thread";
    } else if (std::any_of(timers.begin(), timers.end(), setByKey)) {
      why = "pace-timer";
    } else if (GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE) == 0) {
      // Its paints, which may start more; looked at again after them.
      if (!painted) {
        if (!drain(false)) return;
        painted = true;
        continue;
      }
      NoteTime("key:settled", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      return;
    }
    Sleep(5);
  }
  // As at the remote's pace: what is queued at its end, paints and due timers too, is handled
  // before the next key (a list scrolled by a key lays out its rows as it paints).
  drain(false);
  NoteTime(std::string("key:") + why, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

void NoteTime(const std::string& what, double seconds) {
  static FILE* times = std::getenv("SHELLCTL_TIMES") != nullptr ? std::fopen(std::getenv("SHELLCTL_TIMES"), "a") : nullptr;
  if (times == nullptr) return;
  std::fprintf(times, "%d %s %.3f\n", static_cast<int>(getpid()), what.c_str(), seconds);
  std::fflush(times);
}

void RegisterShellctlPages(PageFactory& pages) {
  // Every page the player builds: a page left out here showed its stub, as the guide did.
  RegisterPlayerPages(pages);
  RegisterMediaDetClass();    // video: the still pictures of the video pages, as the player has them
}

int RemoteKeyCode(const std::string& name) {
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return 31 + (name[0] - '0');
  for (const KeyName& key : kKeyNames) {
    if (name == key.name) return key.code;
  }
  return 0;
}

bool RunPageCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok) {
  const std::string& command = args[*i];
  if (command == "page") {
    if (*i + 1 >= args.size()) RefuseArguments("page takes a page id");
    const int id = static_cast<int>(ArgNumber("page", args[++*i].c_str(), 1, 200));
    CPageLinker* linker = frame.GetPageLinker();
    *ok = linker != nullptr && linker->ActivatePage(id, nullptr);
    PagesPumpFor(frame.m_hWnd, 0.5);
    if (linker != nullptr) std::printf("page %d: active %d\n", id, linker->GetActivePageId());
    return true;
  }
  if (command == "wait") {
    if (*i + 1 >= args.size()) RefuseArguments("wait takes seconds");
    PagesPumpFor(frame.m_hWnd, static_cast<double>(ArgNumber("wait", args[++*i].c_str(), 0, 600)));
    *ok = true;
    return true;
  }
  if (command == "statewait") {
    // A disc is read before it plays: the window runs until the current video window is in STATE
    // (at most 30 s), then SECONDS more for its first pictures.
    if (*i + 2 >= args.size()) RefuseArguments("statewait takes a state and seconds");
    const int state = static_cast<int>(ArgNumber("statewait", args[++*i].c_str(), 0, 20));
    const double after = static_cast<double>(ArgNumber("statewait", args[++*i].c_str(), 0, 600));
    const auto reached = [&] {
      CVideoWnd* video = frame.GetCurrentVideoWndObject();
      return video != nullptr && video->GetState() == state;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached() && std::chrono::steady_clock::now() < end && PagesPump(frame.m_hWnd)) Sleep(10);
    *ok = reached();
    PagesPumpFor(frame.m_hWnd, after);
    return true;
  }
  if (command == "pointer") {
    // A pointer move over the window brings the title and function bars (and the pages' sliders).
    RECT client{};
    ::GetClientRect(frame.m_hWnd, &client);
    for (int step = 0; step < 2; ++step) {
      ::PostMessageW(frame.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2 + step * 8, client.bottom / 2));
      PagesPumpFor(frame.m_hWnd, 0.3);
    }
    *ok = true;
    return true;
  }
  if (command == "enabled") {
    // Whether each control of the page takes input (a page's rules enable and disable them).
    if (*i + 1 >= args.size()) RefuseArguments("enabled takes control ids joined by commas (3683,3684)");
    *ok = true;
    for (long id : ArgNumberList("enabled", args[++*i], 1, 65535)) {
      CWnd* control = frame.GetDlgItem(static_cast<int>(id));
      if (control == nullptr) *ok = false;
      std::printf("enabled %ld: %s\n", id, control == nullptr ? "none" : control->IsWindowEnabled() ? "yes" : "no");
    }
    return true;
  }
  if (command == "slide") {
    // The playback page's time slider dragged with the mouse from its thumb to SECONDS and let go,
    // as a person does; the slider's length label and the time the thumb showed are printed.
    if (*i + 1 >= args.size()) RefuseArguments("slide takes seconds");
    const double seconds = ArgDecimal("slide", args[++*i].c_str(), 0, 86400);
    CPageLinker* linker = frame.GetPageLinker();
    auto* page = linker != nullptr ? dynamic_cast<CVideoLivePage*>(linker->GetActivePage()) : nullptr;
    CTimeSlider* slider = page != nullptr ? page->GetSlider() : nullptr;
    *ok = slider != nullptr && slider->m_hWnd != nullptr && slider->IsWindowVisible() && slider->GetRangeMax() > 0;
    if (!*ok) {
      std::printf("slide: no time slider shown\n");
      return true;
    }
    const RECT thumb = slider->GetThumbRect(), channel = slider->GetChannelRect();
    const auto at = [&](LONG x, LONG y) {
      return MAKELPARAM(static_cast<int>(static_cast<float>(x) * slider->GetScaleX()),
                        static_cast<int>(static_cast<float>(y) * slider->GetScaleY()));
    };
    const LONG y = (thumb.top + thumb.bottom) / 2;
    const double share = std::min(1.0, seconds / slider->GetRangeMax());
    const LONG to = channel.left + static_cast<LONG>(static_cast<double>(channel.right - channel.left) * share);
    slider->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at((thumb.left + thumb.right) / 2, y));
    slider->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(to, y));
    PagesPumpFor(frame.m_hWnd, 0.3);
    const CString shown = slider->ThumbLabel();
    slider->SendMessage(WM_LBUTTONUP, 0, at(to, y));
    PagesPumpFor(frame.m_hWnd, 0.5);
    std::printf("slide %s: length %s, thumb showed %s\n", args[*i].c_str(), slider->RightLabel().ToUtf8().c_str(),
                shown.ToUtf8().c_str());
    return true;
  }
  if (command == "keys") {
    // One operand of names joined by commas, so key names never swallow the next command.
    if (*i + 1 >= args.size()) RefuseArguments("keys takes remote key names joined by commas (right,down,ok)");
    const std::string list = args[++*i];
    std::vector<int> codes;
    for (size_t start = 0; start <= list.size();) {
      const size_t end = std::min(list.find(',', start), list.size());
      const std::string name = list.substr(start, end - start);
      const int code = RemoteKeyCode(name);
      if (code == 0) RefuseArguments("no remote key \"" + name + "\" (ok, up, down, left, right, 0-9, teletext, red ...)");
      codes.push_back(code);
      start = end + 1;
    }
    CPageLinker* linker = frame.GetPageLinker();
    for (int code : codes) {
      const int page = linker != nullptr ? linker->GetActivePageId() : 0;
      const std::set<std::string> threads = Threads();
      const std::vector<ThreadTimerInfo> timers = TimersNow();
      ::PostMessageW(frame.m_hWnd, WM_REMOTE_KEYDOWN, static_cast<WPARAM>(code), 0);
      ::PostMessageW(frame.m_hWnd, WM_REMOTE_KEYUP, static_cast<WPARAM>(code), 0);
      AfterKey(frame, page, threads, timers);
    }
    *ok = true;
    if (linker != nullptr) std::printf("keys %s: active page %d\n", list.c_str(), linker->GetActivePageId());
    return true;
  }
  return false;
}
