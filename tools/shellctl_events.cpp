// shellctl's commands of the main window's events: typed channel digits, multi-view, and the
// multi-channel preview of the current multiplex.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "platform/user/message.h"
#include "platform/win32/sync.h"
#include "tools/tool_args.h"

namespace {
// The pictures come up while the window's messages are taken.
void Settle(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  MSG msg;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}
}  // namespace

// Runs `command` when it is one of these; false when it is not. `ok` says whether it acted.
bool RunEventsCommand(CMainFrame& frame, const std::string& command, const std::vector<std::string>& args, size_t* i,
                      bool* ok) {
  if (command == "digits") {
    // Every following argument made of digits (and '.') is typed, one character at a time.
    std::string typed;
    while (*i + 1 < args.size() && args[*i + 1].find_first_not_of("0123456789.") == std::string::npos) {
      for (const char c : args[++*i]) frame.OnChannelDigit(static_cast<char16_t>(c));
      typed += args[*i];
    }
    if (typed.empty()) RefuseArguments("digits takes the digits to type, such as: digits 1 2");
    if (frame.IsChannelEntryActive()) frame.FinishChannelEntry();  // as the OSD's time-out does
    Settle(1);
    CString channel, name;
    frame.GetCurrentChannelText(channel, name);
    std::printf("typed %s: channel \"%s\" \"%s\"\n", typed.c_str(), channel.ToUtf8().c_str(), name.ToUtf8().c_str());
    *ok = true;
    return true;
  }
  RECT client{};
  frame.GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  if (command == "multiview") {
    // The live TV page's areas: the windows side by side, as many as there are cards.
    const int n = std::max(frame.GetVideoWindowCount(), 1);
    std::vector<RECT> areas;
    for (int j = 0; j < n; ++j) areas.push_back(RECT{j * w / n, h / 3, (j + 1) * w / n, h * 2 / 3});
    frame.ToggleMultiView(&areas, nullptr, 0);
    // The page then lays every shown window out in its area.
    int shown = 0;
    for (int j = 0; j < frame.GetVideoWindowCount(); ++j) {
      CVideoWnd* video = frame.GetVideoWindow(j);
      if (video->m_hWnd == nullptr || !frame.IsMultiView()) continue;
      video->MoveWindow(areas[static_cast<size_t>(shown++)], TRUE);
      video->UpdateVideoRect();
    }
    Settle(1.5);
    *ok = frame.IsMultiView();
    return true;
  }
  if (command == "preview") {
    if (*i + 1 >= args.size()) RefuseArguments("preview takes a number of windows");
    const int n = static_cast<int>(ArgNumber("preview", args[++*i].c_str(), 1, 8));
    // The live TV page's preview layout: the picture above, a row of small windows below it.
    if (CVideoWnd* current = frame.GetCurrentVideoWndObject(); current != nullptr && current->m_hWnd != nullptr)
      current->MoveWindow(RECT{w / 4, 0, w * 3 / 4, h * 2 / 3}, TRUE);
    std::vector<RECT> row;
    for (int j = 0; j < n; ++j) row.push_back(RECT{j * w / n, h * 3 / 4, (j + 1) * w / n - 8, h - 8});
    frame.Toggle1TMP(n, &row);
    Settle(1.5);
    *ok = frame.Is1TMPActive();
    return true;
  }
  return false;
}
