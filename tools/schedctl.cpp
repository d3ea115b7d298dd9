// schedctl: the player's schedules through its scheduler-service client, as the player drives
// it; due schedules recorded through the device layer.
//
//   schedctl list
//   schedctl add --device N --source S --program SID (--in MIN | --start "YYYY-MM-DD HH:MM") --minutes M
//                [--daily | --weekly DAYS] [--kind K] [--name TEXT] [--folder DIR] [--format NAME]
//   schedctl remove ID
//   schedctl watch [--record] [--once] [--seconds S]
//   schedctl --scheduled       what the service starts for a due schedule: watch --record --once
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "interfaces/schedule_record.h"
#include "interfaces/schedule_service.h"
#include "platform/com/com.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "player/device/record_states.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "tools/devctl_session.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

using namespace KORVAN::SCHEDULE;
using KORVAN::CONTROL::CVylControl;

namespace {

constexpr char kHelp[] =
    "schedctl: the player's recording schedules, kept and fired by the scheduler service\n"
    "(ZelkScheduleService, started on demand), through the player's own client.\n"
    "\n"
    "usage: schedctl list                 the player's schedules with their next start\n"
    "       schedctl add --device N --source S --program SID (--in MIN | --start \"YYYY-MM-DD HH:MM\")\n"
    "                    --minutes M [--daily | --weekly DAYS] [--kind K] [--name TEXT] [--folder DIR]\n"
    "                    [--format NAME]\n"
    "                                     N: the card number devctl --list shows; SID: a program of the\n"
    "                                     card's list (devctl scan N); DAYS: weekdays Monday first, as\n"
    "                                     \"1001000\"; K: 0 or 1 record, 2 watch only\n"
    "       schedctl remove ID\n"
    "       schedctl watch [--record] [--once] [--seconds S]\n"
    "                                     advise as the player does and name this program as the one the\n"
    "                                     service starts; print each due schedule, with --record record\n"
    "                                     it through the device layer into its folder as <id>.mpg\n"
    "                                     (--seconds caps each recording), with --once end after one\n"
    "       schedctl --scheduled          what the service starts: watch --record --once\n"
    "SCHEDCTL_SECONDS=S in the environment caps recordings as --seconds does (a started run inherits it).\n"
    "The configuration folder is $CORVEXA_HOME, else $XDG_CONFIG_HOME/corvexa, else ~/.config/corvexa.\n";

// What the command line asked for. The defaults double as "not given" marks: card and inMinutes
// start at -1 because card 0 and a start 0 minutes from now are valid requests, while program 0 is
// outside the range the option accepts. A seconds value of 0 means no cap.
struct Options {
  std::string command;
  INT card = -1;
  INT source = 0;
  LONG program = 0;
  double inMinutes = -1;
  std::string start;
  INT minutes = 0;
  INT recurrence = kOnce;
  std::string days;
  INT kind = 1;
  std::string name, folder, format = "MPEG2", id;
  bool record = false, once = false;
  int seconds = 0;
};

// Path of the running program, which connect gives the service to start and Add stores as the
// schedule's owner. readlink writes no terminating zero, so the string is built from the returned
// length; a failed call gives an empty string.
std::string ownPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// Formats seconds since the epoch in the local time zone, the same zone in which Add reads
// --start.
std::string localText(LONGLONG t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm l{};
  localtime_r(&tt, &l);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &l);
  return text;
}

LRESULT quietProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The main window's stand-in: the target of the monitor's messages.
HWND makeWindow() {
  // Nothing here shows the window: it has no WS_VISIBLE style and measures one pixel. It exists to
  // give the monitor a handle to send to, and CreateWindowExW finds its class by the name
  // registered here.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = quietProc;
  wc.lpszClassName = u"schedctl";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"schedctl", u"schedctl", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// As the main window on connecting: this program is the one the service starts for a due run.
bool connect(ScheduleMonitor& monitor) {
  // The path is set once the service has answered. On failure main runs no command and keeps its
  // exit status of 1.
  if (monitor.InitScheduleServ()) {
    monitor.SetBeginApPath(CString(ownPath().c_str()));
    return true;
  }
  std::fprintf(stderr, "schedctl: the scheduler service is not there (ZelkScheduleService /RegServer registers it)\n");
  return false;
}

bool startDeviceLayer(CVylControl& vyl) {
  Setup();
  if (vyl.Initialize(nullptr, Home(), 0, u"Corvexa TV Player", nullptr, u"")) return true;
  std::fprintf(stderr, "schedctl: the device layer did not start\n");
  return false;
}

INT deviceOfCard(CVylControl& vyl, INT card) {
  // A card number and a device index are different things: users and stored schedules name the
  // card, the control's calls take the index. The scan returns the first device on that card, or
  // -1 when there is none.
  for (INT i = 0; i < vyl.GetDeviceCount(); ++i)
    if (CardOfDevice(vyl, i) == card) return i;
  return -1;
}

int List(ScheduleMonitor& monitor) {
  // The pointers are read here and not deleted.
  const std::vector<ScheduleProgram*> schedules = monitor.GetSchedules();
  std::printf("%d schedule(s)\n", static_cast<int>(schedules.size()));
  constexpr const char* kRecurrence[] = {"once", "daily", "weekly"};
  for (const ScheduleProgram* s : schedules) {
    // Used as an index into the names above, hence the range test before the lookup; any other
    // value prints "?".
    const INT r = s->GetRecurrence();
    std::printf("%s  next %s  %d min  %s  card %d source %d program %d  \"%s\"  -> %s\n", s->GetId().ToUtf8().c_str(),
                localText(s->GetNextStartTime()).c_str(), s->GetDuration(), r >= 0 && r <= 2 ? kRecurrence[r] : "?",
                s->GetDeviceNumber(), s->GetSourceType(), s->GetProgramUid(), s->GetName().ToUtf8().c_str(),
                s->GetOutputFolder().ToUtf8().c_str());
  }
  return 0;
}

int Add(ScheduleMonitor& monitor, const Options& o) {
  CVylControl vyl;
  // Adding needs the device layer even though nothing is recorded yet: the card's device leads to
  // its program list, and the list gives the program's name and input.
  if (!startDeviceLayer(vyl)) return 1;
  const INT device = deviceOfCard(vyl, o.card);
  if (device < 0) {
    std::fprintf(stderr, "schedctl: card %d has no device (devctl --list shows the cards)\n", o.card);
    return 1;
  }
  KORVAN::PROGRAM::BaseProgramInfo program;
  INT input = 0;
  const std::string list = ListPath(vyl, device);
  if (!FindProgram(list, o.program, &program, &input)) return 1;
  LONGLONG start = 0;
  if (o.inMinutes >= 0) {
    // Minutes may be fractional and are rounded to whole seconds: 1.5 gives 90.5, cut to 90. When
    // both --in and --start are given, --in wins.
    start = ClockNow() + static_cast<LONGLONG>(o.inMinutes * 60 + 0.5);
  } else {
    // Zeroed first because the format carries no seconds, so the start falls on the full minute.
    std::tm l{};
    if (!strptime(o.start.c_str(), "%Y-%m-%d %H:%M", &l)) RefuseArguments("--start takes \"YYYY-MM-DD HH:MM\"");
    // Lets mktime work out whether daylight saving holds on that date. With the 0 left from the
    // zeroing, a summer start of 20:00 would be taken as standard time and land an hour late.
    l.tm_isdst = -1;
    start = static_cast<LONGLONG>(std::mktime(&l));
  }
  CString id;
  ScheduleProgram s(id);
  s.SetKind(o.kind);
  s.SetSubKind(6);
  // The temporary strings behind c_str() live until the end of this statement, so the CString must
  // be built within it.
  s.SetName(CString(o.name.empty() ? program.GetDisplayName().ToUtf8().c_str() : o.name.c_str()));
  // A source of 0 means --source was not given; the input that FindProgram reported for the
  // program is used then.
  s.SetDevice(vyl.GetDeviceDisplayName(device), o.card, o.source ? o.source : input, 0, 0, 1, 0);
  s.SetChannel(CString(list.c_str()), o.program ? o.program : program.serviceid, 1, 0, 0, 0);
  s.SetTiming(o.recurrence, start, o.minutes);
  // Each '1' switches its day on: "1001000" sets days 0 and 3, Monday and Thursday. Without
  // --weekly the text is empty and the loop does nothing.
  for (int i = 0; i < 7 && i < static_cast<int>(o.days.size()); ++i) s.SetWeekday(i, o.days[static_cast<size_t>(i)] == '1');
  const std::string folder = o.folder.empty() ? Home().ToUtf8() + "/Recordings" : o.folder;
  s.SetOutput(CString(folder.c_str()), u"", 0, CString(o.format.c_str()));
  s.SetOwner(CString(ownPath().c_str()), kPlayerOwnerName);
  // Checked here first, so a schedule that fails its own rules does not reach the service. Both
  // refusals print a status, but from different calls.
  if (!s.Validate()) {
    std::fprintf(stderr, "schedctl: the schedule is refused (status %d)\n", s.GetStatus());
    return 1;
  }
  const INT result = monitor.AddSchedule(s);
  if (result != 0) {
    std::fprintf(stderr, "schedctl: the service refused the schedule (status %d)\n", result);
    return 1;
  }
  std::printf("added %s at %s\n", id.ToUtf8().c_str(), localText(start).c_str());
  return 0;
}

// Records one due schedule through the device layer: its program tuned on its card, into its
// folder as <id>.mpg, for its duration (or `capSeconds`).
void Record(CVylControl& vyl, const ScheduleProgram& s, const ScheduleRecord& record, int capSeconds) {
  // The plan supplies the split size and the end time; the card, program and folder come from the
  // schedule itself.
  const KORVAN::DEVICE::RecordSchedule plan = KORVAN::DEVICE::RecordScheduleFromRecord(record);
  const INT device = deviceOfCard(vyl, s.GetDeviceNumber());
  if (device < 0) {
    std::fprintf(stderr, "schedctl: card %d of %s has no device\n", s.GetDeviceNumber(), s.GetId().ToUtf8().c_str());
    return;
  }
  KORVAN::PROGRAM::BaseProgramInfo program;
  KORVAN::DEVICE::CommParams params;
  std::error_code ec;
  std::filesystem::create_directories(s.GetOutputFolder().ToUtf8(), ec);
  const std::string out = s.GetOutputFolder().ToUtf8() + "/" + s.GetId().ToUtf8() + ".mpg";
  // The order matters: recording starts on the device only after tuning has succeeded, and a
  // failure of either leaves before the wait.
  if (!TuneProgram(vyl, device, s.GetProgramUid(), &program, &params) ||
      !StartProgramRecord(vyl, device, out, plan.splitSize))
    return;
  // Until the run's end (a late start records what is left), or the cap.
  const int64_t endMs = plan.NextEndUnixMs();
  // At least one second, even when the end has already passed: a negative length would turn into a
  // huge unsigned wait in the Sleep below.
  int64_t lengthMs = std::max<int64_t>(endMs - ClockUnixMs(), 1000);
  // The cap can only shorten the run: with 600 s left and a cap of 30, the length becomes 30000
  // ms; with 10 s left it stays 10000.
  if (capSeconds > 0) lengthMs = std::min<int64_t>(lengthMs, int64_t{capSeconds} * 1000);
  std::printf("recording %s into %s for %lld s\n", s.GetId().ToUtf8().c_str(), out.c_str(),
              static_cast<long long>(lengthMs / 1000));
  // Flushed before the long wait, so that a reader on a pipe sees the line as recording starts.
  std::fflush(stdout);
  // This blocks the thread that reads messages, so another schedule falling due meanwhile waits in
  // the queue until Watch resumes its loop.
  Sleep(static_cast<DWORD>(lengthMs));
  vyl.StopDevice(device);
  std::printf("recorded %s\n", out.c_str());
  std::fflush(stdout);
}

int Watch(HWND window, const Options& o) {
  // Created at the first schedule to be recorded and kept for later ones; a watch that only prints
  // does not start the device layer.
  std::unique_ptr<CVylControl> vyl;
  std::printf("watching%s\n", o.record ? ", recording" : "");
  std::fflush(stdout);
  for (;;) {
    MSG msg;
    // A zero return is WM_QUIT, which ends the watch with success, as a posted WM_CLOSE does
    // below.
    if (!GetMessageW(&msg, nullptr, 0, 0)) return 0;
    if (msg.message == WM_CLOSE) return 0;
    // Both the number and the window must match, because lParam is treated as an owned pointer
    // further down. Everything else goes to its window procedure.
    if (msg.message != kScheduleDueMessage || msg.hwnd != window) {
      DispatchMessageW(&msg);
      continue;
    }
    // The message carries ownership of the schedule. It is deleted at the end of this pass, on the
    // early returns too, so nothing may keep the pointer beyond it.
    std::unique_ptr<ScheduleProgram> due(reinterpret_cast<ScheduleProgram*>(msg.lParam));
    ScheduleRecord record;
    due->PackRecord(record);
    std::printf("due %s \"%s\" card %d program %d, %d min\n", due->GetId().ToUtf8().c_str(),
                due->GetName().ToUtf8().c_str(), due->GetDeviceNumber(), due->GetProgramUid(), due->GetDuration());
    std::fflush(stdout);
    // A watch-only schedule is still announced above and still counts for --once, but is not
    // recorded.
    if (o.record && due->GetKind() != kWatchOnlyKind) {
      if (!vyl) {
        vyl = std::make_unique<CVylControl>();
        if (!startDeviceLayer(*vyl)) return 1;
      }
      Record(*vyl, *due, record, o.seconds);
    }
    if (o.once) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  // The option is turned into the environment variable before that is read below, so both ways of
  // asking take the same path.
  if (TakeVerbose(&argc, argv)) setenv("DEVCTL_LOG", "1", 1);
  const char* log = std::getenv("DEVCTL_LOG");
  QuietConsole(log && *log == '1');
  Options o;
  // The cap a started "--scheduled" run inherits from whoever started the service (tests).
  if (const char* cap = std::getenv("SCHEDCTL_SECONDS"); cap && *cap)
    o.seconds = static_cast<int>(ArgNumber("SCHEDCTL_SECONDS", cap, 1, 86400));
  // Read after SCHEDCTL_SECONDS, so an explicit --seconds overrides the inherited cap.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Gives an empty text when the option is the last word; a bare --start is then caught by the
    // check on add below, and a bare --weekly by the count of its days.
    auto next = [&] { return i + 1 < argc ? argv[++i] : ""; };
    // Words matching no option fall to the end of this chain: the first becomes the command, and
    // one more is taken as the id if the command is remove. A mistyped option in first place
    // therefore becomes the command and is answered with the help text.
    if (a == "--device") o.card = static_cast<INT>(ArgNumber("--device", next(), 0, 99));
    else if (a == "--source") o.source = static_cast<INT>(ArgNumber("--source", next(), 1, 255));
    else if (a == "--program") o.program = ArgNumber("--program", next(), 1, 0xFFFF);
    else if (a == "--in") o.inMinutes = ArgDecimal("--in", next(), 0, 525600);
    else if (a == "--start") o.start = next();
    else if (a == "--minutes") o.minutes = static_cast<INT>(ArgNumber("--minutes", next(), 0, 100000));
    else if (a == "--daily") o.recurrence = kDaily;
    else if (a == "--weekly") o.recurrence = kWeekly, o.days = next();
    else if (a == "--kind") o.kind = static_cast<INT>(ArgNumber("--kind", next(), 0, 2));
    else if (a == "--name") o.name = next();
    else if (a == "--folder") o.folder = next();
    else if (a == "--format") o.format = next();
    else if (a == "--record") o.record = true;
    else if (a == "--once") o.once = true;
    else if (a == "--seconds") o.seconds = static_cast<int>(ArgNumber("--seconds", next(), 1, 86400));
    else if (a == "--scheduled") o.command = "watch", o.record = o.once = true;
    else if (o.command.empty()) o.command = a;
    else if (o.command == "remove" && o.id.empty()) o.id = a;
    else RefuseArguments("an argument too many: " + a);
  }
  if (o.command != "list" && o.command != "add" && o.command != "remove" && o.command != "watch") {
    std::fputs(kHelp, stderr);
    return 2;
  }
  if (o.command == "add" && (o.card < 0 || o.program == 0 || (o.inMinutes < 0 && o.start.empty())))
    RefuseArguments("add takes --device, --program and --in or --start");
  // Exactly seven digits, one a day, since Add would leave days missing from a shorter text unset.
  if (o.command == "add" && o.recurrence == kWeekly && o.days.size() != 7) RefuseArguments("--weekly takes seven 0/1 days");
  if (o.command == "remove" && o.id.empty()) RefuseArguments("remove takes a schedule id");

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterScheduleServiceMarshaller();
  // The final 0 keeps a value the caller has already set.
  if (!std::getenv("DISPLAY")) setenv("CORVEXA_HEADLESS", "1", 0);
  HWND window = makeWindow();
  int rc = 1;
  {
    // The inner block ends the monitor's life before the window is destroyed and COM is closed,
    // both of which happen below.
    ScheduleMonitor monitor(window);
    if (connect(monitor)) {
      if (o.command == "list") rc = List(monitor);
      else if (o.command == "add") rc = Add(monitor, o);
      else if (o.command == "remove") rc = monitor.RemoveSchedule(CString(o.id.c_str())) ? 0 : 1;
      else rc = Watch(window, o);
      // Both formats take the id as their one argument, so the result just picks the wording.
      if (o.command == "remove") std::printf(rc == 0 ? "removed %s\n" : "no schedule %s\n", o.id.c_str());
    }
    monitor.ReleaseScheduleServ();
  }
  // A run the service handed this window while it only listed or added is not recorded: say so,
  // and let its record go.
  MSG msg;
  // Filtered to this window and message, and repeated until none is left. Each message owns its
  // schedule as in Watch, so this has to run before DestroyWindow, while the handle is still
  // valid.
  while (PeekMessageW(&msg, window, kScheduleDueMessage, kScheduleDueMessage, PM_REMOVE)) {
    std::unique_ptr<ScheduleProgram> due(reinterpret_cast<ScheduleProgram*>(msg.lParam));
    std::fprintf(stderr, "schedctl: %s came due while schedctl %s ran and is not recorded\n",
                 due->GetId().ToUtf8().c_str(), o.command.c_str());
  }
  DestroyWindow(window);
  CoUninitialize();
  return rc;
}
