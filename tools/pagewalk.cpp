// pagewalk: walks the page framework on the test frame with the staged skin, from page 1, by a
// script, writing a PNG and a line per step; --all draws contact sheets of every factory page.
// Headless (CORVEXA_HEADLESS=1) it only writes; on a screen the walk shows in a window, and with
// --stay that window takes clicks and keys after the last step until it is closed. The walk ends
// after its last step, and at once on SIGTERM or SIGINT, tidying up as at its end.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/menus/vyl_popup_menu.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/scan/dish/register_dish_pages.h"  // dish
#include "player/pages/scan/wizard/register_wizard_pages.h"  // wizard
#include "player/pages/tv/watch/register_tv_watch_pages.h"
#include "player/pages/tv/guide/register_tv_guide_pages.h"  // guide
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/vyl_record_page_host.h"
#include "player/pages/settings_av/wmf_profile_manager.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/pages/media/media_pages.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"
#include "tools/pagewalk_device.h"
#include "platform/dshow/mediadet/media_det.h"  // video: the still pictures of the video pages
#include "tools/tool_args.h"
#ifdef CORVEXA_HAVE_PRESENTER
#include "platform/present/present.h"
#endif

namespace {

// This text and the code are kept in step by hand: the commands listed here are the branches of
// RunCommand, and the options are those of the argument loop in main. A new command or option
// needs a change in both places.
const char kHelp[] =
    "pagewalk [--aspect A] [--size WxH] [--lang L] [--app DIR] [--device virtual] [--stay] SCRIPT OUT_DIR\n"
    "pagewalk --all [--app DIR] OUT_DIR\n"
    "Runs the page framework on its test frame with the staged skin, starting at page 1, and follows\n"
    "SCRIPT one command a line, writing OUT_DIR/NNN-command.png and a line per step: the stack (ids,\n"
    "bottom first), how many page objects stand at more than one place, the active id and the wizard\n"
    "position. It ends after the last step; SIGTERM or SIGINT end it early (status 143 or 130).\n"
    "Script commands ('#' starts a comment):\n"
    "  activate ID [PARAM]   replace ID   back   home\n"
    "  key NAME|CODE         (TAB LEFT RIGHT UP DOWN RETURN SPACE F1 or a virtual-key number)\n"
    "  click X Y             (a left click at window pixels)\n"
    "  wizard 95 | 92 48 | 95   (groups of page ids; starts the wizard)\n"
    "  next [PARAM]   skip   wback   finish   jump ID   backto ID\n"
    "  video STATE [audio]   (a video window of that state: 1 blank, 2 preview, 3 record ...)\n"
    "  source TYPE           (the current input source: 1 analog TV, 5 DVB-T, 12 HDMI ...)\n"
    "  channel TEXT [| PROGRAM]   (what the main window names the current channel)\n"
    "  osd volume N [mute] | osd channel | osd audio | osd video | osd signal | osd aspect\n"
    "  osd sleep N | osd snapshot N | osd text WORDS   (the page's on-screen displays)\n"
    "  osdwindows 1|0        (each display in a layered window of its own, as over a renderer that\n"
    "                        draws none; the step's PNG is then the whole screen)\n"
    "  wait MS               (the clock moves on; the displays hide, chain and slide out)\n"
    "  rclick X Y            (the context menu of the window at that pixel, drawn open, then closed)\n"
    "  menu ID               (a popup menu command)\n"
    "--all writes contact sheets of every factory page in the four aspects and both languages\n"
    "(contact_LANG_ASPECT.png).\n"
    "Options:\n"
    "  --aspect A   0 5:4 (default), 1 4:3, 2 16:9, 3 16:10\n"
    "  --size WxH   the main window's client size (default 1280 wide, the aspect's height)\n"
    "  --lang L     user-interface language: 1033 (default), 1031; 1025 and 1049 lay out as\n"
    "               Arabic and Russian over the English texts\n"
    "  --app DIR    the application folder (default $CORVEXA_APP_DIR, else beside the program)\n"
    "  --device virtual   the device layer on the virtual cards: the first DVB-T service previews\n"
    "               in a video window of the frame and answers the displays and menus\n"
    "  --country N  the frame's device is the active one and has country code N (the parental\n"
    "               pages' lists follow it: 1 US TV, 61 the Australian list)\n"
    "  --stay       on a screen, the walk's window stays up after the last step, taking clicks and\n"
    "               keys, until it is closed (its close button, SIGTERM or SIGINT)\n";

// Client heights for a window 1280 wide, indexed by the aspect number 0 to 3: 1280 by 1024 is 5:4,
// and 1280 by 720 is 16:9. The contact sheets scale them to their smaller frame.
constexpr int kAspectHeights[4] = {1024, 960, 720, 800};

// The signal that asked the walk to end, 0 while none has. Installed before the presenter starts,
// so SDL keeps ours and does not turn SIGTERM and SIGINT into a close request of its own.
volatile std::sig_atomic_t g_endSignal = 0;

// A signal handler may do very little, so it only stores the number in a volatile sig_atomic_t.
// The loops find it through Ending() and do the tidying up outside the handler.
void AskToEnd(int signal) { g_endSignal = signal; }

void EndOnSignals() {
  struct sigaction action {};
  action.sa_handler = &AskToEnd;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// Asked between whole pieces of work, such as a script line, a thumbnail or a sheet, so a signal
// leaves no piece cut off in its middle.
bool Ending() { return g_endSignal != 0; }

// Takes the linker off the frame when the walk leaves early: the frame's window outlives it.
struct LinkerOnFrame {
  // Declare this after the linker. Locals are destroyed in reverse order, so the frame then lets
  // go of the linker before the linker itself is gone. Clearing the linker by hand earlier does no
  // harm, as the destructor just sets null again.
  LinkerOnFrame(CTestFrame& f, CPageLinker& linker) : frame(f) { frame.SetLinker(&linker); }
  ~LinkerOnFrame() { frame.SetLinker(nullptr); }
  LinkerOnFrame(const LinkerOnFrame&) = delete;
  LinkerOnFrame& operator=(const LinkerOnFrame&) = delete;
  CTestFrame& frame;
};

// The stubs, with the pages that are built in place of theirs.
const PageFactory& WalkFactory() {
  // Built on the first call and kept until the process ends, so the address given to each
  // CPageLinker stays valid for the walk and for every contact sheet.
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterMediaPages(f);
    RegisterSettingsGeneralPages(f);
    RegisterSettingsAvPages(f);
    RegisterScanPages(f);
    RegisterTvWatchPages(f);
    RegisterTvGuidePages(f);  // guide
    RegisterDishPages(f);  // dish
    RegisterWizardPages(f);  // wizard
    return f;
  }();
  return factory;
}

// What one script step needs to share between RunCommand, Shot and main. The frame, the linker and
// the clock are borrowed from main, which must outlive the walk with them.
struct Walk {
  CTestFrame* frame;
  CPageLinker* linker;
  std::string out;
  // The number in the step's line and PNG name. 0 is the start picture; each script line that is
  // not blank or a comment then takes the next number, even one with an unknown command.
  int step = 0;
  // Null when the walk shows on a screen; "wait" then sleeps in real time instead of moving this
  // clock.
  VirtualClock* clock = nullptr;  // headless walks run on it
  // Set by the menu hook of "rclick" once its picture is saved, which is how the command learns
  // that a menu really opened.
  bool menuShot = false;
};

// The page's displays as a line: class, texts and number of each item.
std::string DescribeOsds(const CPageLinker& linker) {
  const CVylPage* page = linker.GetActivePage();
  // A dash stands for no active page or no displays, so the step line keeps its column.
  if (page == nullptr || page->GetOsdItems().empty()) return "-";
  std::string out;
  for (const auto& item : page->GetOsdItems()) {
    if (item == nullptr) continue;
    if (!out.empty()) out += " + ";
    out += item->ClassName();
    for (const CString* text : {&item->text, &item->secondText, &item->thirdText}) {
      if (!text->IsEmpty()) out += " \"" + Utf16ToUtf8(std::u16string_view(text->GetString())) + "\"";
    }
    // The first number is printed when either number is set: a number of 0 beside a second number
    // of 30 still prints " 0". The second one itself is not shown.
    if (item->number != 0 || item->secondNumber != 0) out += " " + std::to_string(item->number);
  }
  return out;
}

std::string Describe(const CPageLinker& linker) {
  std::string stack;
  // Counted by object address, not by page id: two separate objects with the same id are not
  // shared. A stack of 1,48,1 whose two ends are one object gives "shared 1".
  std::map<const CVylPage*, int> places;
  for (int i = 0; i < linker.GetPageCount(); ++i) {
    const CVylPage* page = linker.GetPageAt(static_cast<unsigned>(i));
    stack += (stack.empty() ? "" : ",") + std::to_string(page->GetPageId());
    ++places[page];
  }
  int shared = 0;
  for (const auto& [page, count] : places) shared += count > 1 ? 1 : 0;
  std::string wizard = "-";
  if (linker.IsWizardActive()) {
    wizard = std::to_string(linker.GetWizardGroup()) + "/" + std::to_string(linker.GetWizardStep());
  }
  return "stack " + (stack.empty() ? std::string("-") : stack) + " | shared " + std::to_string(shared) + " | active " +
         std::to_string(linker.GetActivePageId()) + " | wizard " + wizard;
}

// Names are matched in capitals only. Anything else goes to ArgNumber as a virtual-key number from
// 1 to 254, so "key 65" presses the A key.
int KeyCode(const std::string& name) {
  static const std::map<std::string, int> kNames = {{"TAB", VK_TAB},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},
                                                    {"UP", VK_UP},       {"DOWN", VK_DOWN},     {"RETURN", VK_RETURN},
                                                    {"ENTER", VK_RETURN}, {"SPACE", VK_SPACE}, {"F1", VK_F1}};
  auto at = kNames.find(name);
  if (at != kNames.end()) return at->second;
  return static_cast<int>(ArgNumber("key", name.c_str(), 1, 254));
}

// Brings the window up to date before a picture or a report. It does not look for WM_QUIT, so a
// closed window does not end a walk here; the --stay loop in main checks the window itself.
void Settle() {
  MSG msg;
  // Handling a message can call for painting, and painting can post messages, so draining and
  // painting alternate. The fixed count stops a page that keeps asking for repaints from holding
  // the walk in this outer loop.
  for (int round = 0; round < 4; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    PaintPending();
  }
}

// One script line; false for a line the walk does not know.
bool RunCommand(Walk& walk, const std::string& line, std::string& result) {
  // The command word is read first and each branch takes its arguments from what is left in the
  // stream, so the order of reads is the order of the arguments in the script.
  std::istringstream in(line);
  std::string command;
  in >> command;
  CPageLinker& linker = *walk.linker;
  // Reads the next number or gives the fallback. A failed read leaves the stream failed, so later
  // reads fail too: "osd volume mute" gives volume 50 and never sees "mute", while "osd volume 30
  // mute" works.
  auto number = [&](int fallback) {
    long value = fallback;
    // Extraction stores 0 when the word is no number, so the fallback has to be put back.
    if (!(in >> value)) value = fallback;
    return static_cast<int>(value);
  };
  // Stays TRUE for the commands whose calls report nothing, such as home, key, click and finish.
  // For these "ok" means only that the call was made.
  BOOL ok = TRUE;
  if (command == "activate") {
    const int id = number(0);
    const int param = number(0);
    // A parameter of 0 counts as none given and takes the plain activation.
    ok = param != 0 ? linker.ActivatePageWithParam(id, param, nullptr) : linker.ActivatePage(id, nullptr);
  } else if (command == "replace") {
    ok = linker.ReplaceActivatedPage(number(0));
  } else if (command == "back") {
    ok = linker.ActivatePreviousPage();
  } else if (command == "home") {
    linker.ReturnToFirstPage();
  } else if (command == "key") {
    std::string name;
    in >> name;
    SendKeyStroke(static_cast<WORD>(KeyCode(name)));
  } else if (command == "click") {
    // The two declarators are evaluated from left to right. Written as two arguments of one call,
    // the reads could happen in either order and swap X and Y.
    const int x = number(0), y = number(0);
    SendMouseClick(x, y);
  } else if (command == "wizard") {
    // Starts with one empty group, so the first id has a place to go; each bar then opens another.
    // "95 | 92 48 | 95" becomes the groups {95}, {92, 48} and {95}.
    WizardGroups groups(1);
    std::string token;
    while (in >> token) {
      if (token == "|") {
        groups.emplace_back();
      } else {
        groups.back().push_back(static_cast<int>(ArgNumber("wizard", token.c_str(), 1, 999)));
      }
    }
    // The wizard is started only if the linker accepted the groups; a refusal of either call is
    // reported the same way.
    ok = linker.SetWizardPages(groups) && linker.StartWizard();
  } else if (command == "next") {
    ok = linker.WizardNext(number(0));
  } else if (command == "skip") {
    ok = linker.WizardNextGroup(0);
  } else if (command == "wback") {
    ok = linker.WizardPrevious();
  } else if (command == "finish") {
    linker.EndWizard();
  } else if (command == "jump") {
    ok = linker.WizardJumpToGroup(number(0), 0);
  } else if (command == "backto") {
    ok = linker.WizardBackToGroup(number(0));
  } else if (command == "osdwindows") {
    // Besides the displays themselves this switches Shot to the whole screen, so it also affects
    // the pictures of all later steps until it is set back.
    walk.frame->osdWindowNeeded = number(1) != 0;
  } else if (command == "source") {
    walk.frame->sourceType = number(0);
  } else if (command == "channel") {
    std::string rest;
    std::getline(in, rest);
    // The bar parts the channel from the program: "channel 5 News | Weather" gives "5 News" and
    // "Weather". Without one, substr(0, npos) takes the whole text as the channel and the program
    // is left empty.
    const size_t bar = rest.find('|');
    auto trim = [](std::string t) {
      while (!t.empty() && t.front() == ' ') t.erase(t.begin());
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    };
    walk.frame->channelKnown = true;
    walk.frame->channelText = CString(Utf8ToUtf16(trim(rest.substr(0, bar))).c_str());
    walk.frame->programText = bar == std::string::npos ? CString() : CString(Utf8ToUtf16(trim(rest.substr(bar + 1))).c_str());
  } else if (command == "osd") {
    CVylPage* page = linker.GetActivePage();
    std::string what;
    in >> what;
    // Checked before the display's name, so with no active page even a misspelt display is
    // reported as refused, not as unknown.
    if (page == nullptr) {
      ok = FALSE;
    } else if (what == "volume") {
      const int volume = number(50);
      std::string mute;
      in >> mute;
      page->ShowVolumeOsd(volume, mute == "mute" ? 1 : 0);
    } else if (what == "channel") {
      page->ShowChannelOsd();
    } else if (what == "audio") {
      // The audio and video displays say whether they came up, and only these two can make the
      // step "refused" once there is a page.
      ok = page->ShowAudioModeOsd() ? TRUE : FALSE;
    } else if (what == "video") {
      ok = page->ShowVideoInfoOsd() ? TRUE : FALSE;
    } else if (what == "signal") {
      page->ShowSignalOsd();
    } else if (what == "aspect") {
      page->ShowAspectOsd();
    } else if (what == "sleep") {
      page->ShowSleepOsd(number(30));
    } else if (what == "snapshot") {
      page->ShowSnapshotOsd(number(1));
    } else if (what == "text") {
      std::string rest;
      std::getline(in, rest);
      while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
      // The temporary CString lives until the end of this statement, so the pointer holds for the
      // call but must not be kept beyond it here.
      page->ShowTextInfoOsd(CString(Utf8ToUtf16(rest).c_str()).GetString());
    } else {
      return false;
    }
  } else if (command == "wait") {
    const int ms = number(0);
    // Time moves in steps of 10 ms with the messages handled after each, so displays that follow
    // one another come due in turn instead of all at once. The time is rounded up: "wait 25" moves
    // it by 30 ms.
    for (int done = 0; done < ms; done += 10) {
      if (walk.clock != nullptr) walk.clock->Advance(10);
      else Sleep(10);
      Settle();
    }
  } else if (command == "rclick") {
    const int x = number(0), y = number(0);
    CWnd* main = &walk.frame->Host();
    // Two coordinate systems meet here: ChildWindowFromPoint takes the point in the main window's
    // client area, while WM_CONTEXTMENU carries it in screen coordinates. The conversion therefore
    // comes after the lookup.
    POINT at{x, y};
    HWND target = ::ChildWindowFromPoint(main->m_hWnd, at);
    // A point outside the client area hits no window; the main window is then asked for its menu.
    if (target == nullptr) target = main->m_hWnd;
    ::ClientToScreen(main->m_hWnd, &at);
    std::string shot = walk.out;
    char name[64];
    // Shares the step's number with the picture that main takes afterwards: step 7 leaves
    // 007-menu.png with the menu open and a second PNG with it closed.
    std::snprintf(name, sizeof name, "/%03d-menu.png", walk.step);
    shot += name;
    walk.menuShot = false;
    // The hook has to be in place before the message is sent, because the menu opens and closes
    // inside that SendMessage. It draws and saves the open menu once and then ends it; without
    // EndMenu the walk would wait for a person to choose. The file name is captured by value, the
    // walk by reference to record the success.
    walk.frame->Host().onMenuIdle = [&walk, shot](HWND) {
      if (!walk.menuShot) {
        PaintPending();
        walk.menuShot = SaveScreenPng(shot);
      }
      EndMenu();
    };
    main->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELPARAM(at.x, at.y));
    // Taken off again so that menus opened by later steps are not closed by this step's hook.
    walk.frame->Host().onMenuIdle = nullptr;
    CVylPage* page = linker.GetActivePage();
    CVylPopupMenu* menu = page != nullptr ? page->GetPopupMenu() : nullptr;
    // Needs both a menu on the page and a saved picture of it; a menu left from before does not
    // count alone.
    ok = menu != nullptr && walk.menuShot ? TRUE : FALSE;
    if (menu != nullptr) {
      std::string items;
      for (int i = 0; i < GetMenuItemCount(menu->m_hMenu); ++i) {
        CString text;
        // An item that opens a sub-menu has no id of its own, so below its text is looked up by
        // the sub-menu's handle in place of the id.
        const UINT id = GetMenuItemID(menu->m_hMenu, i);
        if (id == CVylPopupMenu::kSeparatorId) continue;
        HMENU sub = GetSubMenu(menu->m_hMenu, i);
        menu->GetItemText(sub != nullptr ? static_cast<UINT>(reinterpret_cast<uintptr_t>(sub)) : id, text);
        items += (items.empty() ? "" : ", ") + Utf16ToUtf8(std::u16string_view(text.GetString())) + (sub ? " >" : "");
      }
      std::printf("menu: %s\n", items.c_str());
    }
  } else if (command == "menu") {
    CVylPage* page = linker.GetActivePage();
    // Calls the page's handler directly with the id; no menu is opened, and the step is refused
    // only when there is no active page.
    if (page != nullptr) page->OnPopupMenuCommand(static_cast<UINT>(number(0)));
    else ok = FALSE;
  } else if (command == "video") {
    const int state = number(2);
    std::string audio;
    in >> audio;
    walk.frame->AddVideoWindow(state, audio == "audio");
  } else {
    return false;
  }
  // A refusal is a normal result, printed but not counted as a failure; main's exit status counts
  // only lines for which this function returns false.
  result = ok ? "ok" : "refused";
  return true;
}

// Makes a script line fit for a file name: letters become small and each run of other characters
// becomes one dash. "wizard 95 | 92 48" gives "wizard-95-92-48".
std::string FileWord(const std::string& line) {
  std::string word;
  for (char c : line) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) word += c;
    else if (!word.empty() && word.back() != '-') word += '-';
    // Keeps the name short enough for the 64-byte buffer in Shot. A dash left at the cut is
    // removed after the loop.
    if (word.size() >= 24) break;
  }
  while (!word.empty() && word.back() == '-') word.pop_back();
  return word;
}

// Redraws the whole window before saving, so the picture does not depend on what earlier steps
// left unpainted. Both callers give up the walk when the file cannot be written.
bool Shot(Walk& walk, const std::string& name) {
  walk.frame->Host().Invalidate(TRUE);
  Settle();
  char file[64];
  std::snprintf(file, sizeof file, "/%03d-%s.png", walk.step, name.c_str());
  // Displays in layered windows of their own are not part of the frame window's picture, so the
  // composed screen is saved instead.
  const bool screen = walk.frame->osdWindowNeeded;
  if (!(screen ? SaveScreenPng(walk.out + file) : SaveWindowPng(walk.frame->Host().m_hWnd, walk.out + file))) {
    std::fprintf(stderr, "pagewalk: cannot write %s%s\n", walk.out.c_str(), file);
    return false;
  }
  return true;
}

// The contact sheets: every factory page, one thumbnail each, per language and aspect.
int DrawContactSheets(const std::u16string& folder, const std::string& out) {
  constexpr int kColumns = 15, kThumbWidth = 192;
  // Division rounded up, so a part-filled last row gets its space: 31 pages give (31 + 14) / 15 =
  // 3 rows.
  const int rows = (static_cast<int>(PageFactory::Table().size()) + kColumns - 1) / kColumns;
  int written = 0;
  for (int language : {1033, 1031}) {
    for (int aspect = 0; aspect < 4 && !Ending(); ++aspect) {
      // Each sheet has its own skin holder, frame and linker, so no page or count carries over
      // from one language or aspect to the next.
      CResHolder holder(CString(folder), CString(u"Resource.xml"), language, aspect);
      if (!holder.Init()) {
        std::fprintf(stderr, "pagewalk: the skin does not load\n");
        return 1;
      }
      // The pages are drawn at half size and then shrunk. For 5:4 the frame is 640 by 512 and the
      // thumbnail 192 by 153; for 16:9 they are 640 by 360 and 192 by 108.
      const int width = 640, height = 640 * kAspectHeights[aspect] / 1280;
      const int thumbHeight = kThumbWidth * height / width;
      CTestFrame frame(&holder, width, height);
      frame.language = language;
      frame.aspectIndex = aspect;
      CPageLinker linker(&frame, &WalkFactory());
      const LinkerOnFrame linked(frame, linker);
      // Page 1 stays at the bottom of the stack, so each page of the table has one to go back to.
      linker.ActivatePage(1, nullptr);
      CDC sheet;
      sheet.CreateCompatibleDC(nullptr);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = kColumns * (kThumbWidth + 8) + 8;
      // The negative height makes the bitmap top-down, with its first row at the top, which is why
      // the fill below turns the sign again. The 28 pixels under each thumbnail hold its label and
      // the gap.
      info.bmiHeader.biHeight = -(rows * (thumbHeight + 28) + 8);
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      void* bits = nullptr;
      HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      HGDIOBJ old = SelectObject(sheet.GetSafeHdc(), surface);
      sheet.FillSolidRect(0, 0, info.bmiHeader.biWidth, -info.bmiHeader.biHeight, 0x00202020);
      sheet.SetBkMode(TRANSPARENT);
      sheet.SetTextColor(0xFFFFFF);
      sheet.SetStretchBltMode(HALFTONE);
      int index = 0;
      for (const PageTableRow& row : PageFactory::Table()) {
        if (Ending()) break;
        // A page that cannot be activated still gets its cell, showing whatever the frame shows
        // then and labelled FAILED, so the sheet keeps the table's order.
        const bool activated = linker.ActivatePage(row.requestedId, nullptr);
        frame.Host().Invalidate(TRUE);
        Settle();
        // Cells fill from left to right, then down. In 5:4, index 16 is column 1 of row 1: x = 8 +
        // 200 = 208 and y = 8 + 181 = 189.
        const int x = 8 + (index % kColumns) * (kThumbWidth + 8);
        const int y = 8 + (index / kColumns) * (thumbHeight + 28);
        HBITMAP screen = ComposeScreen();
        CDC source;
        source.CreateCompatibleDC(nullptr);
        HGDIOBJ oldSource = SelectObject(source.GetSafeHdc(), screen);
        sheet.StretchBlt(x, y, kThumbWidth, thumbHeight, &source, 0, 0, width, height, SRCCOPY);
        // The composed bitmap is taken out of the DC before the DC goes at the end of this round.
        SelectObject(source.GetSafeHdc(), oldSource);
        char label[64];
        // The label leaves off the first character of the class name.
        std::snprintf(label, sizeof label, "%d%s %s", row.requestedId, activated ? "" : " FAILED", row.className + 1);
        sheet.TextOut(x, y + thumbHeight + 2, CString(Utf8ToUtf16(label).c_str()));
        // Steps back to page 1 so the stack does not grow through the table. After a failed
        // activation there is nothing to step back from.
        if (activated) linker.ActivatePreviousPage();
        ++index;
      }
      // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
      // before any of the DeleteObject calls below.
      SelectObject(sheet.GetSafeHdc(), old);
      if (Ending()) {  // a half-drawn sheet is not written
        DeleteObject(surface);
        frame.SetLinker(nullptr);
        break;
      }
      char name[64];
      // The language id is written in hex: 1033 becomes 0409, so the first sheet is
      // contact_0409_0.png.
      std::snprintf(name, sizeof name, "/contact_%04x_%d.png", language, aspect);
      if (!GdiSavePng(surface, out + name, false)) {
        std::fprintf(stderr, "pagewalk: cannot write %s%s\n", out.c_str(), name);
        DeleteObject(surface);
        return 1;
      }
      DeleteObject(surface);
      std::printf("%s%s: %d pages, misses %d\n", out.c_str(), name, index, holder.GetMissCount());
      frame.SetLinker(nullptr);
      ++written;
    }
  }
  // The shell's convention for an end by signal: SIGTERM, 15, gives 143 and SIGINT, 2, gives 130.
  return Ending() ? 128 + g_endSignal : 0;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  RegisterMediaDetClass();  // video
  std::string script, out, app;
  int aspect = 0, language = 1033, width = 0, height = 0;
  bool all = false, virtualDevice = false, stay = false;
  // -1 means not asked for; 0 is a value the option accepts.
  long country = -1;  // par3: the device's country code, when asked
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last fails this test and those after it, and is
    // refused at the end of the chain as unknown.
    if (arg == "--aspect" && i + 1 < argc) {
      aspect = static_cast<int>(ArgNumber("--aspect", argv[++i], 0, 3));
    } else if (arg == "--lang" && i + 1 < argc) {
      language = static_cast<int>(ArgNumber("--lang", argv[++i], 1, 65535));
    } else if (arg == "--size" && i + 1 < argc) {
      const std::string size = argv[++i];
      const size_t x = size.find('x');
      if (x == std::string::npos) RefuseArguments("--size takes WxH, such as 1280x720");
      width = static_cast<int>(ArgNumber("--size", size.substr(0, x).c_str(), 64, 7680));
      height = static_cast<int>(ArgNumber("--size", size.substr(x + 1).c_str(), 64, 4320));
    } else if (arg == "--app" && i + 1 < argc) {
      app = argv[++i];
    } else if (arg == "--device" && i + 1 < argc) {
      if (std::string(argv[++i]) != "virtual") RefuseArguments("--device takes \"virtual\"");
      virtualDevice = true;
    } else if (arg == "--country" && i + 1 < argc) {  // par3
      country = ArgNumber("--country", argv[++i], 0, 999);
    } else if (arg == "--all") {
      // Has to come before the folder on the command line: the first plain argument is taken as
      // the script unless this is already set.
      all = true;
    } else if (arg == "--stay") {
      stay = true;
    } else if (!arg.empty() && arg[0] != '-' && !all && script.empty()) {
      script = arg;
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      RefuseArguments("unknown argument \"" + arg + "\"");
    }
  }
  if (out.empty()) RefuseArguments(all ? "say the folder to write the sheets to" : "say the script and the folder");
  if (app.empty()) app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
  // The pages read the application's files (the language map in Native/) from this folder too.
  setenv("CORVEXA_APP_DIR", app.c_str(), 0);
  const std::u16string folder = Utf8ToUtf16(app + "/Res/tenfoot");
  // Done before the two modes part, so both the sheets and the walk can be ended by a signal.
  EndOnSignals();
  if (all) return DrawContactSheets(folder, out);

  std::ifstream file(script);
  if (!file) {
    std::fprintf(stderr, "pagewalk: cannot read %s\n", script.c_str());
    return 1;
  }
  // A width of 0 can only mean that --size was not given, as that option takes nothing below 64.
  if (width == 0) width = 1280, height = kAspectHeights[aspect];
  // The skin has English and German texts; other languages lay out over the English ones.
  CResHolder holder(CString(folder), CString(u"Resource.xml"), language == 1031 ? 1031 : 1033, aspect);
  if (!holder.Init()) {
    std::fprintf(stderr, "pagewalk: the skin in %s/Res/tenfoot does not load\n", app.c_str());
    return 1;
  }
  bool shown = false;
#ifdef CORVEXA_HAVE_PRESENTER
  // If the presenter does not start, the walk is not given up: it goes on as a headless one, on
  // the virtual clock.
  shown = !IsHeadless() && StartPresenter();
#endif
  CTestFrame frame(&holder, width, height);
  VirtualDeviceWalk device;
  if (virtualDevice) {
    CWnd* video = frame.AddVideoWindow(2);
    std::string error;
    if (!device.Start(frame, video->m_hWnd, &error)) {
      std::fprintf(stderr, "pagewalk: %s\n", error.c_str());
      return 1;
    }
    // A late picture is only a warning; the walk goes on with the device running.
    if (!device.WaitForPicture(20)) std::fprintf(stderr, "pagewalk: no picture from the device yet\n");
  }
  // The recording-format pages' host: the store, the device layer when there is one, and a
  // device key of the frame's device with the radio and capture sources' values.
  HKEY machine = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &machine, nullptr) == 0) {
    RegCloseKey(machine);
  }
  CVylConfigure store;
  store.Init();
  // Gives the store a name for the device key when the frame has none by now, as in a walk without
  // a device.
  if (frame.deviceName.IsEmpty()) frame.deviceName = u"pagewalk";
  if (CVylRegKey* key = store.CreateDeviceKey(frame.deviceName)) {
    struct SourceValue {
      INT source;
      const char16_t* name;
      BOOL radio;
    };
    // Source 5 stands here twice, once as radio and once not, because the store keeps a format for
    // each.
    constexpr SourceValue kValues[] = {{1, u"MPEG2", FALSE}, {4, u"WAV", FALSE}, {5, u"AUDIOONLY", TRUE},
                                       {5, u"MPEG2", FALSE}, {12, u"MPEG2", FALSE}};
    for (const SourceValue& value : kValues) {
      CString stored;
      // Only a format that cannot be read is written, so values stored earlier are kept from one
      // walk to the next.
      if (store.GetSourceRecordFormat(key, value.source, stored, value.radio) != 0)
        store.SetSourceRecordFormat(key, value.source, CString(value.name), value.radio);
    }
    if (country >= 0) {  // par3: the parental pages read the active device's country
      store.SetCountryCode(key, static_cast<DWORD>(country));
      store.SetActiveDevicePnpID(frame.deviceName);
    }
    store.CloseDeviceKey(key);
  }
  CWmfProfileManager profiles(&store);
  CString userPath;
  if (store.GetUserPath(userPath) == 0) {
    profiles.SetProfileFolder(userPath);
    profiles.LoadCustomProfiles();
  }
  const INT recordDevice = virtualDevice ? device.Device() : 0;
  // The last callback answers IDOK at once, so the host's question does not stop a walk that
  // nobody is watching.
  CVylRecordPageHost recordHost(virtualDevice ? device.Control() : nullptr, &store, [recordDevice] { return recordDevice; },
                                [](const CString&, const CString&, UINT) { return IDOK; });
  recordHost.SetWmfProfileStore(&profiles);
  SetRecordPageHost(&recordHost);
  // Headless, the walk runs on the virtual clock (going on from the real one): "wait" moves it
  // without waiting.
  std::unique_ptr<VirtualClock> clock;
  if (!shown) clock = std::make_unique<VirtualClock>(ClockUnixMs(), ClockTickMs());
  // The frame keeps the language that was asked for even where the holder uses English: with
  // --lang 1025 the frame has 1025 and the texts come from 1033.
  frame.language = language;
  frame.aspectIndex = aspect;
  CPageLinker linker(&frame, &WalkFactory());
  const LinkerOnFrame linked(frame, linker);
  Walk walk{&frame, &linker, out};
  walk.clock = clock.get();
  const BOOL first = linker.ActivatePage(1, nullptr);
  std::printf("%03d start: %s | %s\n", walk.step, first ? "ok" : "refused", Describe(linker).c_str());
  if (!Shot(walk, "start")) return 1;
  std::string line;
  int failures = 0;
  while (!Ending() && std::getline(file, line)) {
    // The cut is made wherever the sign stands, so the words of "channel" or "osd text" cannot
    // contain one.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ++walk.step;
    std::string result;
    // An unknown command does not stop the walk: it is reported, gets no PNG, and makes the exit
    // status 2 at the end.
    if (!RunCommand(walk, line, result)) {
      std::fprintf(stderr, "pagewalk: %s: unknown command \"%s\"\n", script.c_str(), line.c_str());
      ++failures;
      continue;
    }
    Settle();
    std::printf("%03d %s: %s | %s | osd %s\n", walk.step, line.c_str(), result.c_str(), Describe(linker).c_str(),
                DescribeOsds(linker).c_str());
    // Lets a reader at the other end of a pipe see each step as it happens.
    std::fflush(stdout);
    if (!Shot(walk, FileWord(line))) return 1;
#ifdef CORVEXA_HAVE_PRESENTER
    if (shown) Sleep(400);  // a person can follow the steps
#endif
  }
  if (!Ending()) std::printf("misses %d\n", holder.GetMissCount());
  std::fflush(stdout);
#ifdef CORVEXA_HAVE_PRESENTER
  // With --stay the walk's window takes clicks and keys until it is closed: its close button
  // destroys the frame's window, a signal asks the walk to end.
  const HWND host = frame.Host().m_hWnd;
  // Four things end the wait: no screen or no --stay, a signal, the presenter stopping, or the
  // frame's window being destroyed.
  while (shown && stay && !Ending() && PresenterRunning() && ::IsWindow(host)) {
    Settle();
    Sleep(10);
  }
  if (shown) StopPresenter();
#endif
  (void)shown;
  (void)stay;
  frame.SetLinker(nullptr);
  // The host is a local of main, so the pointer given out earlier is cleared before the host is
  // destroyed.
  SetRecordPageHost(nullptr);
  // From here on nothing would move the virtual clock, so it goes before the device is stopped.
  clock.reset();
  device.Stop();
  if (Ending()) {
    std::fprintf(stderr, "pagewalk: ended by signal %d\n", static_cast<int>(g_endSignal));
    return 128 + g_endSignal;
  }
  // 2 means that the walk ran but the script had unknown commands; 1 is returned earlier when the
  // walk could not be set up or a picture could not be written.
  return failures == 0 ? 0 : 2;
}

// Fontconfig keeps its caches for the life of the process; that is not our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
