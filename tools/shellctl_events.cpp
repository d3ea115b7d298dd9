// shellctl's commands of the main window's events: typed channel digits, multi-view, and the
// multi-channel preview of the current multiplex.
#include <string>
#include <vector>

#include "player/shell/main_frame.h"
#include "tools/tool_args.h"

// Runs `command` when it is one of these; false when it is not. `ok` says whether it acted.
bool RunEventsCommand(CMainFrame& frame, const std::string& command, const std::vector<std::string>& args, size_t* i,
                      bool* ok) {
  if (command == "digits") {
    // Every following argument made of digits (and '.') is typed, one character at a time.
    bool any = false;
    while (*i + 1 < args.size() && args[*i + 1].find_first_not_of("0123456789.") == std::string::npos) {
      for (const char c : args[++*i]) frame.OnChannelDigit(static_cast<char16_t>(c));
      any = true;
    }
    if (!any) RefuseArguments("digits takes the digits to type, such as: digits 1 2");
    if (frame.IsChannelEntryActive()) frame.FinishChannelEntry();  // as the OSD's time-out does
    *ok = true;
    return true;
  }
  RECT client{};
  frame.GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  if (command == "multiview") {
    const std::vector<RECT> halves{{0, h / 4, w / 2, h * 3 / 4}, {w / 2, h / 4, w, h * 3 / 4}};
    frame.ToggleMultiView(&halves, nullptr, 0);
    *ok = frame.IsMultiView();
    return true;
  }
  if (command == "preview") {
    if (*i + 1 >= args.size()) RefuseArguments("preview takes a number of windows");
    const int n = static_cast<int>(ArgNumber("preview", args[++*i].c_str(), 1, 8));
    std::vector<RECT> row;
    for (int j = 0; j < n; ++j) row.push_back(RECT{j * w / n, h * 3 / 4, (j + 1) * w / n, h});
    frame.Toggle1TMP(n, &row);
    *ok = frame.Is1TMPActive();
    return true;
  }
  return false;
}
