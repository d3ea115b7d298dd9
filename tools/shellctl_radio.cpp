#include "tools/shellctl_radio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "tools/tool_args.h"

bool RunRadioCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok) {
  if (args[*i] == "playing") {
    // Music: which entry of the window's play list plays, as the list's step after a file's end
    // left it.
    CVideoWnd* video = frame.GetCurrentVideoWndObject();
    *ok = video != nullptr;
    const int index = video != nullptr ? video->playIndex : -1;
    const bool listed = video != nullptr && index >= 0 && index < static_cast<int>(video->playList.size());
    std::printf("playing %d of %zu: %s\n", index, video != nullptr ? video->playList.size() : size_t{0},
                listed ? video->playList[static_cast<size_t>(index)].ToUtf8().c_str() : "");
    return true;
  }
  if (args[*i] == "textwait") {
    // As a person waits for a text that comes in pieces (the RadioText's groups): the window runs
    // until the control shows TEXT at its start, or SECONDS have passed; a loaded machine takes
    // longer, and a fixed wait read it half made.
    if (*i + 3 >= args.size()) RefuseArguments("textwait takes a control id, a text and seconds");
    const int id = static_cast<int>(ArgNumber("textwait", args[++*i].c_str(), 1, 65535));
    const CString wanted(args[++*i].c_str());
    const double seconds = static_cast<double>(ArgNumber("textwait", args[++*i].c_str(), 1, 600));
    CWnd* control = frame.GetDlgItem(id);
    const auto start = std::chrono::steady_clock::now();
    auto shows = [&] {
      CString text;
      control->GetWindowText(text);
      return control->IsWindowVisible() && text.Left(wanted.GetLength()) == wanted;
    };
    bool shown = false;
    MSG msg;
    while (control != nullptr && !(shown = shows()) &&
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      Sleep(20);
    }
    // The script judges what showed; only a missing control is an error.
    *ok = control != nullptr;
    std::printf("textwait %d: %s after %.1f s\n", id, shown ? "shown" : "not shown",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return true;
  }
  if (args[*i] != "texts") return false;
  if (*i + 1 >= args.size()) RefuseArguments("texts takes control ids joined by commas (3787,3801)");
  *ok = true;
  for (long number : ArgNumberList("texts", args[++*i], 1, 65535)) {
    const int id = static_cast<int>(number);
    CWnd* control = frame.GetDlgItem(id);
    CString text;
    if (control != nullptr) control->GetWindowText(text);
    else *ok = false;
    // Hidden controls show nothing, whatever they hold.
    const bool shown = control != nullptr && control->IsWindowVisible();
    std::printf("text %d: %s%s\n", id, shown ? "" : "(hidden) ", text.ToUtf8().c_str());
  }
  return true;
}
