/*
 * Runs one command against the live main frame the way a person at the window would: it finds the
 * control or the active page, sends the messages a click or a choice would bring, lets the window
 * work for a moment and prints what came of it. RunDishCommand returns whether the command is one
 * of its own, while ok says whether it succeeded, so a failed command still returns true.
 * Everything runs on the calling thread, so the pages move on only while a command handles
 * messages.
 */
#include "tools/shellctl_dish.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/bda/virtual_tuner.h"
#include "platform/user/controls.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"
#include "player/data/program_infos.h"
#include "player/pages/scan/dish/motor_animate_wnd.h"
#include "player/pages/scan/dish/motor_page.h"
#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/sat_scan/dvbs_scan_page.h"
#include "player/pages/scan/dish/register_dish_pages.h"
#include "player/shell/main_frame.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"
#include "tools/shellctl_clock.h"  // scan, wizard: --clock
#include "tools/tool_args.h"

namespace {

// The deadline is on the standard library's clock, so the seconds are real ones even while a scan
// wait makes the virtual clock run fast. The frame's windows get each message first, and only what
// they leave is translated and dispatched.
void Settle(CMainFrame& frame, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  MSG msg;
  while (std::chrono::steady_clock::now() < end) {
    // The time is looked at between messages: a turning dish's frames on a fast clock never pause.
    while (std::chrono::steady_clock::now() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    Sleep(10);
  }
}

// Gives 0 when the frame has no page linker.
int ActivePage(CMainFrame& frame) {
  CPageLinker* linker = frame.GetPageLinker();
  return linker != nullptr ? linker->GetActivePageId() : 0;
}

}  // namespace

void RegisterShellctlDishPages(PageFactory& pages) { RegisterDishPages(pages); }

bool RunDishCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok) {
  const std::string& command = args[*i];
  // Moves the caller's index on to the argument it returns, so operands must be asked for in
  // command line order, and the index ends on the last one used.
  auto operand = [&](const char* what) -> std::string {
    if (*i + 1 >= args.size()) RefuseArguments(command + " takes " + what);
    return args[++*i];
  };
  if (command == "click") {
    const int id = static_cast<int>(ArgNumber("click", operand("a control id").c_str(), 1, 65535));
    CWnd* control = frame.GetDlgItem(id);
    *ok = control != nullptr && control->IsWindowEnabled();
    // The command goes straight to the frame and would reach the page's handler even for a
    // disabled control, hence the check before it. SendMessage returns once the handler has run.
    if (*ok) frame.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control->m_hWnd));
    Settle(frame, 0.5);
    std::printf("click %d: active page %d\n", id, ActivePage(frame));
    return true;
  }
  if (command == "choose") {
    const int id = static_cast<int>(ArgNumber("choose", operand("a combo id").c_str(), 1, 65535));
    const std::string text = operand("an item's text or #N");
    auto* combo = dynamic_cast<CBitmapComboBox*>(frame.GetDlgItem(id));
    int item = -1;
    if (combo != nullptr) {
      // "#2" is item 2 counted from 0; a lone "#" is looked up as text. No match leaves a negative
      // item, which the range check below turns into a failure.
      item = text.size() > 1 && text[0] == '#' ? std::atoi(text.c_str() + 1)
                                               : combo->FindStringExact(-1, CString(text.c_str()).GetString());
    }
    *ok = combo != nullptr && item >= 0 && item < combo->GetCount();
    CString shown;
    if (*ok) {
      combo->SetCurSel(item);
      // Setting the selection from code does not notify a combo box's parent, so the change is
      // sent by hand for the page to act on it.
      frame.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
      combo->GetLBText(item, shown);
    }
    Settle(frame, 0.3);
    std::printf("choose %d: %s\n", id, shown.ToUtf8().c_str());
    return true;
  }
  if (command == "type") {
    const int id = static_cast<int>(ArgNumber("type", operand("a control id").c_str(), 1, 65535));
    const std::string text = operand("a text");
    CWnd* control = frame.GetDlgItem(id);
    *ok = control != nullptr;
    if (*ok) control->SetWindowText(CString(text.c_str()).GetString());
    Settle(frame, 0.2);
    std::printf("type %d: %s\n", id, text.c_str());
    return true;
  }
  if (command == "turn") {
    // As a person would: press East or West, watch the positioner's meters while the dish turns
    // and press the button again as soon as they rise (when they show a satellite already, once
    // they have gone out and risen again: the next satellite). The dish turns in real time, as
    // a person watches it: on a fast clock it would cross a satellite's beam between two looks
    // at the meters, and the halt would land past it.
    const std::string way = operand("east or west");
    const double seconds = static_cast<double>(ArgNumber("turn", operand("seconds").c_str(), 1, 120));
    if (way != "east" && way != "west") RefuseArguments("turn takes east or west");
    const int button = way == "east" ? 4146 : 4145;
    CPageLinker* linker = frame.GetPageLinker();
    // On another page this is null: no button is pressed, and the command reports nothing found.
    auto* motor = linker != nullptr ? dynamic_cast<CSettingDvbsMotorPage*>(linker->GetActivePage()) : nullptr;
    bool found = false;
    const auto start = std::chrono::steady_clock::now();
    if (motor != nullptr) {
      frame.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      const auto end = start + std::chrono::duration<double>(seconds);
      auto signal = [&] { return motor->StrengthMeter() != nullptr && motor->StrengthMeter()->GetPos() > 0; };
      // With the meter at 0 at the start the first rise counts. When it already shows 40, it has
      // to be seen at 0 before a rise counts. A missing meter reads as no signal.
      bool gone = !signal();
      // The meters are looked at after every message, so no rise between two of them goes unseen.
      MSG msg;
      while (std::chrono::steady_clock::now() < end && !found) {
        while (!found && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (!CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
          }
          // Each message moves this on by one stage at most: first the meter has to go out, and
          // only a later look can find the new signal.
          if (!gone) gone = !signal();
          else found = signal();
        }
        if (!found) Sleep(2);
      }
      // Sent when the time has run out too, so the dish is not left turning after the command.
      frame.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    // Taken before the settling below, so the printed time covers the turn and not the half second
    // after it.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Settle(frame, 0.5);
    *ok = found;
    std::printf("turn %s: %s after %.1f s\n", way.c_str(), found ? "signal" : "nothing", took);
    return true;
  }
  if (command == "picture") {
    const std::string name = operand("a name");
    PaintPending();
    *ok = SaveScreenPng("dish-" + name + ".png");
    std::printf("picture dish-%s.png\n", name.c_str());
    return true;
  }
  if (command == "scanwait") {
    // As a person watches a scan: each new text beside the bar (the dish's countdown, the position
    // reached) and the turning dish, until the page's scan ends.
    const double seconds = static_cast<double>(ArgNumber("scanwait", operand("seconds").c_str(), 1, 600));
    // Lasts to the end of this block, so the closing half second is under it too; its destructor
    // then puts the clock back to real time.
    ScanWait fast;  // scan, wizard: --clock
    CPageLinker* linker = frame.GetPageLinker();
    auto* scan = linker != nullptr ? dynamic_cast<CFreqScanPage*>(linker->GetActivePage()) : nullptr;
    // A limit in real seconds: a fast clock does not bring it nearer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string countdown, position;
    bool turning = false;
    // Messages already queued are handled before the first look, so a scan that one of them starts
    // is seen as running.
    Settle(frame, 0.3);
    while (scan != nullptr && scan->IsScanning() && std::chrono::steady_clock::now() < end) {
      // Prints a label only when its text differs from the last one printed for it. A hidden label
      // keeps its last text, so the same text shown again later is not repeated.
      auto shown = [&](int id, std::string* last, const char* what) {
        CWnd* label = frame.GetDlgItem(id);
        if (label == nullptr || !label->IsWindowVisible()) return;
        CString text;
        label->GetWindowText(text);
        if (text.ToUtf8() == *last) return;
        *last = text.ToUtf8();
        std::printf("%s: %s\n", what, last->c_str());
      };
      shown(5101, &countdown, "turning");
      shown(5100, &position, "at");
      auto* dvbs = dynamic_cast<CSettingDvbsFreqScanPage*>(scan);
      const bool turnsNow = dvbs != nullptr && dvbs->GetMotorWnd() != nullptr && dvbs->GetMotorWnd()->IsAnimating();
      fast.DishTurns(turnsNow);
      // turning is not set back, so the line and the picture come once per scanwait, at the first
      // turn seen, however many turns follow.
      if (!turning && turnsNow) {
        turning = true;
        std::printf("the dish turns\n");
        PaintPending();
        SaveScreenPng("dish-turning.png");
      }
      // The page is looked at again about every 20 ms; a text that comes and goes between two
      // looks is not printed.
      Settle(frame, 0.02);
    }
    *ok = scan != nullptr && !scan->IsScanning();
    Settle(frame, 0.5);
    std::printf("scanwait: %s\n", *ok ? "the scan ended" : "still scanning");
    return true;
  }
  if (command == "found") {
    // The active scan page's found programs: name, frequency, the switch word, the stored switch
    // and positioner commands.
    CPageLinker* linker = frame.GetPageLinker();
    auto* scan = linker != nullptr ? dynamic_cast<CFreqScanPage*>(linker->GetActivePage()) : nullptr;
    const KORVAN::PROGRAM::ProgramInfos* list = scan != nullptr ? scan->GetFoundPrograms() : nullptr;
    *ok = list != nullptr;
    // A page with an empty list succeeds and prints nothing; only a missing list is a failure.
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
      const KORVAN::PROGRAM::BaseProgramInfo& p = *list->GetProgram(i);
      auto bytes = [](const KORVAN::PROGRAM::ProgramCommand& command) {
        std::string text;
        // At most the first 8 bytes are shown: a length of 12 prints 8, and a length of 0 prints
        // "-".
        for (LONG k = 0; k < command.length && k < 8; ++k) {
          char hex[4];
          std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", command.command[k]);
          text += hex;
        }
        return text.empty() ? std::string("-") : text;
      };
      std::printf("found \"%s\" %ld kHz service %ld input %08lX switch %ld [%s] motor %ld [%s]\n",
                  p.GetDisplayName().ToUtf8().c_str(), static_cast<long>(p.GetFrequency(FALSE)),
                  static_cast<long>(p.GetServiceId()), static_cast<unsigned long>(static_cast<DWORD>(p.Input)),
                  static_cast<long>(p.SwitchInput), bytes(p.switchCommand).c_str(),
                  static_cast<long>(static_cast<DWORD>(p.motorCommand.rid) & 0xFF), bytes(p.motorCommand).c_str());
    }
    return true;
  }
  if (command == "dish") {
    // An empty message is tested for first, because the checks after it read its first byte.
    for (const DiseqcHeard& heard : VirtualTuner::HeardOnCard(u"Corvexa Virtual DVB-S")) {
      // The driver's own tone and voltage controls travel as messages 10, 20 and 30.
      if (heard.bytes.empty() || heard.bytes[0] == 0x10 || heard.bytes[0] == 0x20 || heard.bytes[0] == 0x30) continue;
      std::string bytes;
      for (BYTE b : heard.bytes) {
        // Room for a space, two hex digits and the closing zero, as in " E0".
        char hex[4];
        std::snprintf(hex, sizeof hex, bytes.empty() ? "%02X" : " %02X", b);
        bytes += hex;
      }
      std::printf("heard %s\n", bytes.c_str());
    }
    CPageLinker* linker = frame.GetPageLinker();
    if (auto* motor = linker != nullptr ? dynamic_cast<CSettingDvbsMotorPage*>(linker->GetActivePage()) : nullptr) {
      // -1 stands for a meter that is not there, to tell it from one that reads 0.
      const int strength = motor->StrengthMeter() != nullptr ? motor->StrengthMeter()->GetPos() : -1;
      const int quality = motor->QualityMeter() != nullptr ? motor->QualityMeter()->GetPos() : -1;
      std::printf("meters %d %d\n", strength, quality);
    }
    *ok = true;
    return true;
  }
  // No operand has been taken at this point, so the index still stands on the command and the
  // caller can try it elsewhere.
  return false;
}
