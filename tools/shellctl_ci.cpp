// shellctl ci: the common interface of the current window's card as the TV main page starts it
// (the blank page stands in as page 2): the progress box's texts, the slot texts, and with
// --choose a walk through the CAM's menu in the CAM menu box, its text answers shown as a page
// line. The boxes are the frame's own, modal; a thread timer prints and answers them.
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/sync.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/ci/frame_ci_state.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace {

struct CiWalk {
  CMainFrame* frame = nullptr;
  std::string lastBox, lastMenu, lastLine;
  std::vector<int> choices;  // rows from 1; 0 goes back
  size_t next = 0;
  bool menuShown = false;
};
CiWalk* g_walk = nullptr;

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// One line per text: the box's line breaks shown as " / ".
std::string OneLine(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += " / ";
      continue;
    }
    out += c;
  }
  while (out.size() >= 3 && out.compare(out.size() - 3, 3, " / ") == 0) out.resize(out.size() - 3);
  return out;
}

void WalkTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_walk == nullptr) return;
  CiWalk& walk = *g_walk;
  CMainFrame& frame = *walk.frame;
  if (CMessageBox* box = frame.GetOpenMessageBox(); box != nullptr) {
    const std::string text = OneLine(Utf8(box->GetText()));
    if (text != walk.lastBox && !text.empty()) {
      std::printf("box: %s\n", text.c_str());
      std::fflush(stdout);
    }
    walk.lastBox = text;
    // The slot texts come in a box each time a slot reports; no one is here to press OK.
    if (text.rfind("Slot", 0) == 0) frame.PostMessage(WM_CONTROL_NOTIFY, 3024, 1);
  }
  if (CVylPage* page = frame.GetPageLinker()->GetActivePage(); page != nullptr) {
    const auto& items = page->GetOsdItems();
    const std::string line = items.size() == 2 ? Utf8(items[1]->text) : std::string();
    if (line != walk.lastLine && !line.empty()) {
      std::printf("page line: %s\n", line.c_str());
      std::fflush(stdout);
    }
    walk.lastLine = line;
  }
  CCICABox* cam = frame.GetCiMenuBox();
  if (cam == nullptr) {
    walk.lastMenu.clear();
    return;
  }
  std::string shown = Utf8(cam->MenuTitle()) + "|" + Utf8(cam->Subtitle());
  CFadeList* list = cam->List();
  const int rows = list != nullptr ? list->GetItemCount() : 0;
  for (int i = 0; i < rows; ++i) shown += "|" + Utf8(list->GetItemText(i, 0));
  if (shown == walk.lastMenu) return;  // answered already; the next record comes
  walk.lastMenu = shown;
  walk.menuShown = true;
  std::printf("CAM menu: \"%s\"", Utf8(cam->MenuTitle()).c_str());
  if (!cam->Subtitle().IsEmpty()) std::printf(" \"%s\"", Utf8(cam->Subtitle()).c_str());
  std::printf("\n");
  for (int i = 0; i < rows; ++i) std::printf("  %d %s\n", i + 1, Utf8(list->GetItemText(i, 0)).c_str());
  if (walk.next >= walk.choices.size()) {
    std::printf("CAM menu closed\n");
    ::PostMessageW(cam->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  } else if (const int choice = walk.choices[walk.next++]; choice == 0) {
    std::printf("back\n");
    ::PostMessageW(cam->m_hWnd, WM_KEYDOWN, VK_BACK, 0);
  } else {
    std::printf("choose %d\n", choice);
    if (list != nullptr) list->SetCurSel(choice - 1);
    ::PostMessageW(cam->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  }
  std::fflush(stdout);
}

void PumpFor(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  MSG msg;
  while (std::chrono::steady_clock::now() < end && !done()) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

bool ModuleReady(CMainFrame& frame) {
  FrameCiState& ci = frame.Ci();
  if (ci.model == nullptr) return ci.moduleReady != 0 && frame.GetOpenMessageBox() == nullptr;
  for (int slot = 0; slot < 2; ++slot)
    if (const auto* record = ci.model->GetSlot(slot); record != nullptr && !record->moduleReady) return false;
  return ci.model->GetSlot(0) != nullptr;
}

}  // namespace

// The `ci` command; `choices` is "N,N,..." or empty.
bool ShellctlCi(CMainFrame& frame, const std::string& choices) {
  CiWalk walk;
  walk.frame = &frame;
  std::stringstream list(choices);
  for (std::string item; std::getline(list, item, ',');)
    if (!item.empty()) walk.choices.push_back(std::stoi(item));
  g_walk = &walk;
  if (!frame.GetPageLinker()->ActivatePage(2, nullptr)) {
    std::fprintf(stderr, "shellctl: page 2 did not open\n");
    return false;
  }
  frame.SetUnattended(false);  // the boxes are the point here; the walk answers them
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &WalkTick);
  const int result = frame.StartInitCICAEx();
  FrameCiState& ci = frame.Ci();
  // The box's last text goes with its close, before the timer looks again.
  if (const std::string last = OneLine(Utf8(ci.text)); !last.empty() && last != walk.lastBox) std::printf("box: %s\n", last.c_str());
  bool ok = result == 1 && (ci.started != 0 || ci.asyncInit != 0);
  if (!ok) std::fprintf(stderr, "shellctl: the card has no common interface to start\n");
  if (ok) {
    PumpFor(30, [&] { return ModuleReady(frame); });
    ok = ModuleReady(frame);
    std::printf(ok ? "ci: module ready (%s interface)\n" : "ci: no module ready (%s interface)\n",
                ci.model != nullptr ? "two-slot" : ci.asyncInit != 0 ? "extended" : "plain");
    if (ci.model != nullptr) {
      for (int slot = 0; slot < 2; ++slot)
        if (ci.model->GetSlot(slot) != nullptr)
          std::printf("slot %d: %s\n", slot + 1, Utf8(ci.model->GetSlotText(slot)).c_str());
    }
  }
  if (ok && !walk.choices.empty()) {
    CVylControl& vyl = frame.GetDeviceWrapper();
    const int device = frame.GetCurrentDeviceId();
    const bool entered = ci.asyncInit != 0 ? vyl.ZelkCaEnterMenu(device, 0) != 0 : vyl.SnakeCaEnterMenu(device) != 0;
    if (!entered) {
      std::fprintf(stderr, "shellctl: the CAM's menu did not open\n");
      ok = false;
    } else {
      // Until every choice is made and the last menu closed (a text answer ends it too).
      PumpFor(30, [&] { return walk.next >= walk.choices.size() && frame.GetCiMenuBox() == nullptr && walk.menuShown; });
      PumpFor(1.5, [] { return false; });  // the module's answer to the last choice
    }
  }
  KillTimer(nullptr, timer);
  frame.SetUnattended(true);
  g_walk = nullptr;
  std::fflush(stdout);
  return ok;
}
