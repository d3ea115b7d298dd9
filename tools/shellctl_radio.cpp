#include "tools/shellctl_radio.h"

#include <algorithm>
#include <cstdio>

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
