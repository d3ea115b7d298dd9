// shellctl's video-window commands: `osd ITEM --road N` shows one on-screen display item of the
// page over the current picture on road N (0 a child window, 1 the renderer, 2 a layered popup),
// `play --shuffle FILE...` plays the files as one list in shuffled order, one after another, and
// `snapshot` takes the stored snapshot series of the current window.
#include "tools/shellctl_osd.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/user/message.h"
#include "platform/win32/sync.h"
#include "player/base/vyl_configure.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"
#include "tools/tool_args.h"

namespace {

// Handles the window's messages for that many real seconds; nothing on this thread's windows moves
// on unless a command calls it.
void PumpFor(CMainFrame& frame, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    Sleep(10);
  }
}

constexpr const char16_t* kLongText =
    u"Tonight after the news: a long evening of film, music and a late documentary on the northern coast";

// Old items are destroyed first, so the list read at the end holds what this call showed, and the
// road is set before the item is made.
bool ShowOsd(CMainFrame& frame, const std::string& item, int road) {
  CVylPage* page = frame.GetPageLinker() != nullptr ? frame.GetPageLinker()->GetActivePage() : nullptr;
  if (page == nullptr || frame.GetCurrentVideoWndObject() == nullptr) {
    std::fprintf(stderr, "shellctl: no page or no video window for an OSD item\n");
    return false;
  }
  page->DestroyOsds();
  frame.SetOsdRoad(road);
  // Volume and mute are the same call and differ only in its last argument.
  if (item == "channel") page->ShowChannelOsd();
  else if (item == "volume") page->ShowVolumeOsd(40, 0);
  else if (item == "mute") page->ShowVolumeOsd(40, 1);
  else if (item == "signal") page->ShowSignalOsd();
  else if (item == "text") page->ShowTextInfoOsd(kLongText);
  else RefuseArguments("osd takes channel, volume, mute, signal or text, not \"" + item + "\"");
  PumpFor(frame, 0.6);  // the scrolling text moves on
  const auto& items = page->GetOsdItems();
  if (items.empty()) {
    std::fprintf(stderr, "shellctl: the page showed no %s item\n", item.c_str());
    return false;
  }
  // The list may have empty places, which are passed over.
  for (const auto& shown : items) {
    if (shown == nullptr) continue;
    std::printf("osd %s on road %d: %s \"%s\" at %ld,%ld,%ld,%ld%s\n", item.c_str(), road, shown->ClassName(),
                shown->GetText().ToUtf8().c_str(), static_cast<long>(shown->rect.left), static_cast<long>(shown->rect.top),
                static_cast<long>(shown->rect.right), static_cast<long>(shown->rect.bottom),
                shown->GetRendererIndex() >= 0 ? ", on the renderer" : "");
  }
  return true;
}

// Needs at least one file, since the first is read without a check; RunVideoCommand refuses an
// empty list before it calls this.
bool PlayShuffled(CMainFrame& frame, const std::vector<std::string>& files) {
  std::vector<std::u16string> paths;
  std::vector<CString> list;
  for (const std::string& file : files) {
    paths.push_back(std::filesystem::path(file).u16string());
    list.emplace_back(paths.back().c_str());
  }
  RECT client{};
  ::GetClientRect(frame.m_hWnd, &client);
  int code = 1;
  // Playback is started on the first file alone, with the whole list handed over beside it.
  const std::vector<std::u16string> first{paths[0]};
  if (frame.StartPlayback(&client, first, &list, 0, nullptr, CString(), 1, 0, &code) != 1) {
    std::fprintf(stderr, "shellctl: %s did not play\n", files[0].c_str());
    return false;
  }
  CVideoWnd* video = frame.GetCurrentVideoWndObject();
  PumpFor(frame, 0.5);
  // Each step plays the next file of the drawn order; past its end nothing more plays.
  for (size_t step = 0; step < files.size(); ++step) {
    frame.PlayNext();
    PumpFor(frame, 0.5);
    // Prints the file the window now holds as current, read back from its own list, not the one
    // this loop expects.
    std::printf("play step %zu: %s\n", step + 1, video->playList[static_cast<size_t>(video->playIndex)].ToUtf8().c_str());
  }
  std::printf("shuffle order:");
  for (int index : video->GetShuffleOrder()) std::printf(" %d", index);
  std::printf("\n");
  return true;
}

// The error code makes a folder that cannot be opened give an empty set instead of an exception,
// so every file in a folder created later counts as new.
std::set<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) found.insert(entry.path());
  return found;
}

// The files written are found by comparing the folder before and after: with a.png there before
// and a.png and b.png after, b.png is printed and counted.
bool Snapshot(CMainFrame& frame) {
  CVideoWnd* video = frame.GetCurrentVideoWndObject();
  if (video == nullptr || video->GetState() == 1) {
    std::fprintf(stderr, "shellctl: no picture to take\n");
    return false;
  }
  CString folder;
  if (frame.GetConfigure() != nullptr) frame.GetConfigure()->GetSnapshotPath(folder);
  const std::filesystem::path where(folder.ToUtf8());
  const auto before = FilesIn(where);
  // A file that has just begun may have no picture yet on a loaded machine, and its series then
  // writes nothing: take it again, as a viewer would, until one is written or 60 s have passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int written = 0;
  while (written == 0 && std::chrono::steady_clock::now() < end) {
    // The whole series is waited for before the folder is read, so that all its pictures are
    // listed.
    frame.TakeSnapshot();
    while (video->GetSnapshotsRemaining() > 0 && std::chrono::steady_clock::now() < end) PumpFor(frame, 0.1);
    // The set from before is not updated between tries, yet no file is printed twice, because the
    // first try that finds one is the last.
    for (const auto& file : FilesIn(where)) {
      if (before.count(file) != 0) continue;
      std::printf("snapshot %s\n", file.c_str());
      ++written;
    }
    if (written == 0) PumpFor(frame, 0.5);
  }
  return written > 0;
}

}  // namespace

// Arguments are reached only through the callbacks: operand takes one, while more and peek look
// without taking, so a command can stop before a word that is not its own.
bool RunVideoCommand(CMainFrame& frame, const std::string& command, const std::function<std::string(const char*)>& operand,
                     const std::function<bool()>& more, const std::function<std::string()>& peek, bool* ok) {
  if (command == "osd") {
    const std::string item = operand("an item (channel, volume, mute, signal, text)");
    // The word itself has to stand between the item and the number, as in: osd volume --road 1.
    if (operand("--road N") != "--road") RefuseArguments("osd takes ITEM --road N");
    const int road = static_cast<int>(ArgNumber("--road", operand("--road N").c_str(), 0, 2));
    *ok = ShowOsd(frame, item, road);
    return true;
  }
  // A play without --shuffle falls through to the false at the end with nothing taken, so the
  // caller still has all its arguments. more is asked first, so that peek has something to look
  // at.
  if (command == "play" && more() && peek() == "--shuffle") {
    // Takes the word that peek has only looked at.
    operand("--shuffle");
    // Files are taken while the next argument names an existing one: in "play --shuffle a.ts b.ts
    // osd" the list ends before osd, unless a file has that name.
    std::vector<std::string> files;
    while (more() && std::filesystem::is_regular_file(peek())) files.push_back(operand("a file"));
    if (files.empty()) RefuseArguments("play --shuffle takes one or more files");
    *ok = PlayShuffled(frame, files);
    return true;
  }
  if (command == "snapshot") {
    *ok = Snapshot(frame);
    return true;
  }
  return false;
}
