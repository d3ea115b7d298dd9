/*
 * Runs the disc reader as a separate helper process and turns each query into one request and one
 * answer over a socket pair. Open finds and spawns the helper and sends it the disc's path; later
 * calls go through Ask, which frames the bytes, waits up to a deadline and ends the helper if the
 * exchange fails, after which calls return their fallbacks at once. Answers carry no request
 * number, so calls on one session must not overlap. A mutex-guarded list at the end lends opened
 * sessions from one owner to another by disc path.
 */
#include "platform/dshow/dvdnav/dvd_nav_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <list>
#include <mutex>
#include <string>

#include "platform/dshow/dvdnav/dvd_nav_wire.h"
#include "platform/win32/debug.h"

// Handed to posix_spawn so that the helper inherits this process's environment.
extern char** environ;

namespace {

using dvdnav_wire::Op;

// How long the helper may take to answer: opening runs the disc's first play to its first menu
// or title; every other call runs at most a jump's worth of the program, but may first wait for a
// drive that spun down during a pause (a few seconds). A disc whose commands loop inside libdvdnav
// never answers, so these bound how long the caller can be held.
constexpr int kOpenDeadlineMs = 8000;
constexpr int kCallDeadlineMs = 6000;
constexpr char kHelperName[] = "corvexa-dvdnav";

bool IsProgram(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The helper is staged beside the player (and every program the build stages there); tools and
// tests elsewhere find it in the application folder, or where this build staged it.
std::string HelperPath() {
  namespace fs = std::filesystem;
  // The error_code form does not throw on a failed read; the search just goes on to the next
  // place.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string beside = (self.parent_path() / kHelperName).string();
    if (IsProgram(beside)) return beside;
  }
  // An empty value is treated as unset, since joining it with the name would give a path relative
  // to the current directory.
  if (const char* app = std::getenv("CORVEXA_APP_DIR"); app != nullptr && *app != 0) {
    const std::string staged = (fs::path(app) / kHelperName).string();
    if (IsProgram(staged)) return staged;
  }
#ifdef CORVEXA_DVDNAV_STAGED
  if (IsProgram(CORVEXA_DVDNAV_STAGED)) return CORVEXA_DVDNAV_STAGED;
#endif
  // Empty means no helper was found; Open turns that into its error text.
  return std::string();
}

// A request is the operation's byte followed by its arguments in order, each as 32 bits. The
// helper has to read them in that same order.
std::vector<uint8_t> Request(Op op, std::initializer_list<uint32_t> arguments = {}) {
  dvdnav_wire::Writer out;
  out.U8(static_cast<uint8_t>(op));
  for (uint32_t argument : arguments) out.U32(argument);
  return out.Data();
}

using Clock = std::chrono::steady_clock;

// Waits for `events` on the socket until the deadline (real time: the helper is another process,
// which no test clock drives).
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out afresh each round, so a signal that interrupts poll does not restart the full
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    // poll also reports a hang-up or socket error as ready; the send or recv that follows then
    // finds out which.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// false on a timeout (`*silent`), an end or an error.
bool Transfer(int fd, uint8_t* data, size_t size, bool sending, Clock::time_point deadline, bool* silent) {
  // A stream socket may move fewer bytes than asked: of 2048 wanted, recv may give 1500, and the
  // next round asks for 548. A size of 0 succeeds without touching the socket.
  while (size > 0) {
    if (!WaitFor(fd, sending ? POLLOUT : POLLIN, deadline)) {
      *silent = Clock::now() >= deadline;
      return false;
    }
    // MSG_NOSIGNAL turns writing to an ended helper into an EPIPE error; without it SIGPIPE would
    // by default kill the player.
    const ssize_t done = sending ? ::send(fd, data, size, MSG_NOSIGNAL) : ::recv(fd, data, size, 0);
    // The socket does not block, so it can still say EAGAIN after poll; that only means waiting
    // again.
    if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero from recv means the helper's end is closed.
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

// A negative helper marks a session whose process is gone. The state itself stays until Close,
// which keeps the path for the log.
struct DvdNavSession::State {
  pid_t helper = -1;
  int socket = -1;
  std::string path;  // the disc, for the log
};

DvdNavSession::DvdNavSession() = default;

DvdNavSession::~DvdNavSession() { Close(); }

// Ends the helper and reaps it. A second call does nothing, since helper is then -1. An empty
// reason leaves error_ as it is, so a caller can set its own text first or keep an earlier one.
void DvdNavSession::Drop(const std::string& why) const {
  if (!state_ || state_->helper < 0) return;
  State& s = *state_;
  // Whatever state the helper is in, a closed socket and SIGKILL end it: it holds nothing of ours
  // to save (the disc is read only).
  ::close(s.socket);
  ::kill(s.helper, SIGKILL);
  int status = 0;
  // Collects the exit status so that no zombie remains; only an interrupted wait is repeated.
  while (::waitpid(s.helper, &status, 0) < 0 && errno == EINTR) {
  }
  s.helper = -1;
  s.socket = -1;
  if (!why.empty()) {
    error_ = why;
    OutputDebugStringA(("[Error][DvdNavSession] " + s.path + ": " + why + "\n").c_str());
  }
}

// Drop needs the state to find the process, so it comes before the reset. error_ is kept, which
// lets a failed Open still tell why.
void DvdNavSession::Close() {
  Drop(std::string());
  state_.reset();
}

// Moves a running helper here without reopening the disc; this object's own helper is ended first,
// and the other is left not open. Only the state and error text move, so each object keeps its own
// dropNotice_.
void DvdNavSession::TakeOver(DvdNavSession& opened) {
  // Without this, Close would end the very session that is to be kept.
  if (&opened == this) return;
  Close();
  state_ = std::move(opened.state_);
  error_ = std::move(opened.error_);
  opened.error_.clear();
}

// Tells what this side knows: a helper that died on its own still counts as open until the next
// Ask notices.
bool DvdNavSession::IsOpen() const { return state_ != nullptr && state_->helper >= 0; }

bool DvdNavSession::Ask(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer, int deadlineMs) const {
  if (!IsOpen()) return false;
  const int fd = state_->socket;
  // One deadline covers the request, the length and the body, so an answer that trickles in cannot
  // stretch the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
  std::vector<uint8_t> frame(4 + request.size());
  const auto size = static_cast<uint32_t>(request.size());
  // The length goes first, lowest byte first: 300 becomes 44, 1, 0, 0. It counts the request only,
  // not these four bytes.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(size >> (8 * i));
  std::memcpy(frame.data() + 4, request.data(), request.size());
  bool silent = false;
  uint8_t head[4] = {};
  bool ok = Transfer(fd, frame.data(), frame.size(), true, deadline, &silent) &&
            Transfer(fd, head, sizeof head, false, deadline, &silent);
  if (ok) {
    const uint32_t length = dvdnav_wire::Reader(head, sizeof head).U32();
    // Checked before the resize, so that a garbled length cannot ask for gigabytes. A length over
    // the limit ends the session like a broken connection.
    ok = length <= dvdnav_wire::kMaxFrame;
    if (ok) {
      answer->resize(length);
      ok = Transfer(fd, answer->data(), length, false, deadline, &silent);
    }
  }
  if (ok) return true;
  if (silent) {
    // The helper may be stuck and would never exit by itself, so it is killed without first
    // looking for an exit status.
    Drop("the disc's program gave no answer within " + std::to_string(deadlineMs / 1000) +
         " s: the disc cannot be played");
    // No notice while opening, as Open reports that failure through its own result.
    if (dropNotice_ && !opening_) dropNotice_();
    return false;
  }
  // The socket ends only when the helper does: give its exit a moment to finish, to say how.
  int status = 0;
  std::string how = "ended";
  pid_t reaped = 0;
  // WNOHANG gives 0 while the helper still runs; 100 tries with 10 ms pauses make about one second
  // at most.
  for (int tries = 0; tries < 100 && (reaped = ::waitpid(state_->helper, &status, WNOHANG)) == 0; ++tries) {
    ::usleep(10000);
  }
  if (reaped == state_->helper) {
    if (WIFSIGNALED(status)) how = "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) how = "ended (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    // Has to follow the general exit line, because it replaces that text for this one status.
    if (WIFEXITED(status) && WEXITSTATUS(status) == dvdnav_wire::kCpuBoundExit) how = "computed past its bound";
    // Once reaped, the process number may be given to another program. Setting -1 keeps Drop from
    // killing that one, and since Drop then returns early, the socket is closed here.
    state_->helper = -1;
    ::close(state_->socket);
    state_->socket = -1;
  }
  error_ = "the disc's program " + how + " reading the disc: the disc cannot be played";
  OutputDebugStringA(("[Error][DvdNavSession] " + state_->path + ": " + error_ + "\n").c_str());
  // Has work to do only if the helper was not reaped above; the empty reason keeps the text just
  // set.
  Drop(std::string());
  // Comes last, so that the callback already finds the session closed and error_ filled in.
  if (dropNotice_ && !opening_) dropNotice_();
  return false;
}

bool DvdNavSession::Open(const std::string& path) {
  // Ends any earlier session first, so a failed Open leaves nothing open rather than the old disc.
  Close();
  error_.clear();
  const std::string helper = HelperPath();
  if (helper.empty()) {
    error_ = std::string("the DVD reader ") + kHelperName + " is not installed beside the player";
    OutputDebugStringA(("[Error][DvdNavSession::Open] " + error_ + "\n").c_str());
    return false;
  }
  // pair[0] stays here and pair[1] goes to the helper. Close-on-exec is set at creation, so a
  // program started meanwhile by another thread does not inherit an end and hold the connection
  // open.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error_ = std::string("no socket for the DVD reader: ") + std::strerror(errno);
    return false;
  }
  // The helper's end becomes its descriptor 3; it must not already be 3, or dup2 would keep its
  // close-on-exec flag.
  if (pair[1] == 3) {
    // Asks for a descriptor of 4 or higher. A failure gives -1, which becomes EBADF below instead
    // of a spawn.
    const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 4);
    ::close(pair[1]);
    pair[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not carry close-on-exec, so descriptor 3 survives into the helper.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  // Closes everything from 4 up in the helper, so it inherits none of the player's other open
  // files. It must follow the dup2, whose source is among them.
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  // The helper ends with this process: it is told which one that is.
  const std::string player = std::to_string(::getpid());
  // The casts only satisfy the signature; posix_spawn does not write to the strings, and both
  // outlive the call.
  char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(player.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, hence strerror(spawned) below.
  const int spawned = pair[1] >= 0 ? ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ) : EBADF;
  posix_spawn_file_actions_destroy(&actions);
  // The player must not keep the helper's end: with a copy open here, recv would never see the
  // connection close when the helper dies.
  if (pair[1] >= 0) ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    error_ = "the DVD reader " + helper + " did not start: " + std::strerror(spawned);
    OutputDebugStringA(("[Error][DvdNavSession::Open] " + error_ + "\n").c_str());
    return false;
  }
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  // From here on Close can end the helper; until the state exists, nothing else knows its process
  // number.
  state_ = std::make_unique<State>();
  state_->helper = pid;
  state_->socket = pair[0];
  state_->path = path;

  dvdnav_wire::Writer out;
  out.U8(static_cast<uint8_t>(Op::Open));
  out.Text(path);
  std::vector<uint8_t> answer;
  // Set only around this one Ask, to hold back dropNotice_ while the caller is still waiting for
  // Open's result.
  opening_ = true;
  const bool answered = Ask(out.Data(), &answer, kOpenDeadlineMs);
  opening_ = false;
  if (!answered) {
    Close();  // Ask logged why
    return false;
  }
  // The answer is a success byte and then a text. Ok is looked at after both reads, so a cut-off
  // answer counts as a failure even if its first byte says success.
  dvdnav_wire::Reader in(answer.data(), answer.size());
  const bool opened = in.U8() != 0;
  error_ = in.Text();
  if (!opened || !in.Ok()) {
    if (error_.empty()) error_ = "the DVD reader answered nothing readable";
    OutputDebugStringA(("[Error][DvdNavSession::Open] " + path + ": " + error_ + "\n").c_str());
    Close();
    return false;
  }
  // Until here error_ held the answer's text; after a success it is empty.
  error_.clear();
  return true;
}

namespace {

// An answer's reader over its bytes (the vector outlives it).
dvdnav_wire::Reader Read(const std::vector<uint8_t>& answer) { return dvdnav_wire::Reader(answer.data(), answer.size()); }

}  // namespace

DvdDomain DvdNavSession::Domain() const {
  std::vector<uint8_t> answer;
  // Stopped stands both for a failed call and for a number beyond Title, so callers need no
  // separate error path.
  if (!Ask(Request(Op::Domain), &answer, kCallDeadlineMs)) return DvdDomain::Stopped;
  const uint8_t domain = Read(answer).U8();
  return domain <= static_cast<uint8_t>(DvdDomain::Title) ? static_cast<DvdDomain>(domain) : DvdDomain::Stopped;
}

DvdLocation DvdNavSession::Location() const {
  DvdLocation location;
  std::vector<uint8_t> answer;
  // On failure the caller gets the default-constructed location.
  if (!Ask(Request(Op::Location), &answer, kCallDeadlineMs)) return location;
  dvdnav_wire::Reader in = Read(answer);
  location.title = in.U32();
  location.chapter = in.U32();
  return location;
}

namespace {

// The calls that answer one number, a flag or a text.
template <typename T>
T Number(dvdnav_wire::Reader in);
// Only these specialisations have a body. A method returning another type would compile but not
// link until its reader is added here.
template <>
ULONG Number<ULONG>(dvdnav_wire::Reader in) { return in.U32(); }
template <>
int Number<int>(dvdnav_wire::Reader in) { return in.I32(); }
template <>
double Number<double>(dvdnav_wire::Reader in) { return in.F64(); }
template <>
bool Number<bool>(dvdnav_wire::Reader in) { return in.U8() != 0; }
template <>
std::string Number<std::string>(dvdnav_wire::Reader in) { return in.Text(); }

}  // namespace

// Makes up a method's whole body: ask, return the fallback if that fails, otherwise decode one
// value. The operation and its arguments come last, as __VA_ARGS__, because the preprocessor
// splits {title, chapter} at its comma and this puts it together again.
#define CORVEXA_DVDNAV_SIMPLE(Type, fallback, deadline, ...)           \
  std::vector<uint8_t> answer;                                         \
  if (!Ask(Request(__VA_ARGS__), &answer, deadline)) return fallback;  \
  return Number<Type>(Read(answer))

ULONG DvdNavSession::TitleCount() const { CORVEXA_DVDNAV_SIMPLE(ULONG, 0, kCallDeadlineMs, Op::TitleCount); }
ULONG DvdNavSession::ChapterCount(ULONG title) const {
  CORVEXA_DVDNAV_SIMPLE(ULONG, 0, kCallDeadlineMs, Op::ChapterCount, {title});
}
double DvdNavSession::TitleLength(ULONG title) const {
  CORVEXA_DVDNAV_SIMPLE(double, 0.0, kCallDeadlineMs, Op::TitleLength, {title});
}
double DvdNavSession::CurrentTime() const { CORVEXA_DVDNAV_SIMPLE(double, 0.0, kCallDeadlineMs, Op::CurrentTime); }
ULONG DvdNavSession::ButtonCount() const { CORVEXA_DVDNAV_SIMPLE(ULONG, 0, kCallDeadlineMs, Op::ButtonCount); }
ULONG DvdNavSession::CurrentButton() const { CORVEXA_DVDNAV_SIMPLE(ULONG, 0, kCallDeadlineMs, Op::CurrentButton); }
bool DvdNavSession::MoveButton(DvdButtonMove move) {
  CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::MoveButton, {static_cast<uint32_t>(move)});
}
bool DvdNavSession::SelectButton(ULONG button) {
  CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::SelectButton, {button});
}
bool DvdNavSession::ActivateButton() { CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::ActivateButton); }
bool DvdNavSession::SelectAtPosition(POINT point) {
  // A negative coordinate travels as its 32-bit pattern, -1 as 0xFFFFFFFF.
  CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::SelectAtPosition,
                        {static_cast<uint32_t>(point.x), static_cast<uint32_t>(point.y)});
}
bool DvdNavSession::ShowMenu(DvdMenu menu) {
  CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::ShowMenu, {static_cast<uint32_t>(menu)});
}
bool DvdNavSession::PlayChapter(ULONG chapter) {
  CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::PlayChapter, {chapter});
}
bool DvdNavSession::PlayChapterInTitle(ULONG title, ULONG chapter) {
  CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::PlayChapterInTitle, {title, chapter});
}
ULONG DvdNavSession::AudioStreamCount() const {
  CORVEXA_DVDNAV_SIMPLE(ULONG, 0, kCallDeadlineMs, Op::AudioStreamCount);
}
// Falls back to -1, so a failed call is not mistaken for stream 0.
int DvdNavSession::CurrentAudioStream() const { CORVEXA_DVDNAV_SIMPLE(int, -1, kCallDeadlineMs, Op::CurrentAudioStream); }
std::string DvdNavSession::AudioLanguage(ULONG stream) const {
  CORVEXA_DVDNAV_SIMPLE(std::string, std::string(), kCallDeadlineMs, Op::AudioLanguage, {stream});
}
int DvdNavSession::CurrentSubpictureStream() const {
  CORVEXA_DVDNAV_SIMPLE(int, -1, kCallDeadlineMs, Op::CurrentSubpictureStream);
}
std::string DvdNavSession::SubpictureLanguage(ULONG stream) const {
  CORVEXA_DVDNAV_SIMPLE(std::string, std::string(), kCallDeadlineMs, Op::SubpictureLanguage, {stream});
}
bool DvdNavSession::WaitsOnStill() const { CORVEXA_DVDNAV_SIMPLE(bool, false, kCallDeadlineMs, Op::WaitsOnStill); }

#undef CORVEXA_DVDNAV_SIMPLE

DvdAudioCoding DvdNavSession::AudioCoding(int stream) const {
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::AudioCoding, {static_cast<uint32_t>(stream)}), &answer, kCallDeadlineMs)) {
    return DvdAudioCoding::Other;
  }
  const uint8_t coding = Read(answer).U8();
  // Other is the upper bound of the check, so a coding added to the enumeration after it would be
  // reported as Other.
  return coding <= static_cast<uint8_t>(DvdAudioCoding::Other) ? static_cast<DvdAudioCoding>(coding)
                                                               : DvdAudioCoding::Other;
}

std::vector<double> DvdNavSession::ChapterStarts(ULONG title) const {
  std::vector<double> starts;
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::ChapterStarts, {title}), &answer, kCallDeadlineMs)) return starts;
  dvdnav_wire::Reader in = Read(answer);
  // The count comes from the helper and is not relied on alone: if it promises more values than
  // the answer holds, the first failed read stops the loop.
  for (uint32_t count = in.U32(); count > 0 && in.Ok(); --count) starts.push_back(in.F64());
  // All or nothing: the last value pushed may come from a failed read, and a shortened list would
  // pass for a title with fewer chapters.
  if (!in.Ok()) starts.clear();
  return starts;
}

std::vector<DvdButtonArea> DvdNavSession::ButtonAreas() const {
  std::vector<DvdButtonArea> areas;
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::ButtonAreas), &answer, kCallDeadlineMs)) return areas;
  dvdnav_wire::Reader in = Read(answer);
  for (uint32_t count = in.U32(); count > 0 && in.Ok(); --count) {
    DvdButtonArea area;
    area.button = in.U32();
    area.rect.left = in.I32();
    area.rect.top = in.I32();
    area.rect.right = in.I32();
    area.rect.bottom = in.I32();
    // Unlike the chapter starts, a cut-off answer keeps its complete areas; only the one being
    // read is dropped.
    if (in.Ok()) areas.push_back(area);
  }
  return areas;
}

std::vector<uint32_t> DvdNavSession::Palette() const {
  std::vector<uint32_t> palette;
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::Palette), &answer, kCallDeadlineMs)) return palette;
  dvdnav_wire::Reader in = Read(answer);
  for (uint32_t count = in.U32(); count > 0 && in.Ok(); --count) palette.push_back(in.U32());
  // A partial palette is refused, because its entries are told apart by position alone.
  if (!in.Ok()) palette.clear();
  return palette;
}

bool DvdNavSession::VobuTimes(uint32_t* start, uint32_t* end) const {
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::VobuTimes), &answer, kCallDeadlineMs)) return false;
  dvdnav_wire::Reader in = Read(answer);
  const bool ok = in.U8() != 0;
  // Separate declarators are evaluated left to right, so the start is read before the end, as they
  // stand in the answer.
  const uint32_t first = in.U32(), last = in.U32();
  if (!ok || !in.Ok()) return false;
  // Either pointer may be null if the caller wants just one time. On failure neither target is
  // written.
  if (start != nullptr) *start = first;
  if (end != nullptr) *end = last;
  return true;
}

bool DvdNavSession::ButtonColours(ULONG button, bool activated, uint32_t* colours) const {
  // Refused before asking, so a call that could not deliver its result costs no exchange with the
  // helper.
  if (colours == nullptr) return false;
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::ButtonColours, {button, activated ? 1u : 0u}), &answer, kCallDeadlineMs)) return false;
  dvdnav_wire::Reader in = Read(answer);
  const bool ok = in.U8() != 0;
  const uint32_t value = in.U32();
  // Checked before the output is written, so a refused or cut-off answer leaves the caller's
  // colours alone.
  if (!ok || !in.Ok()) return false;
  *colours = value;
  return true;
}

bool DvdNavSession::ReadPack(std::vector<BYTE>* pack) {
  if (pack == nullptr) return false;
  std::vector<uint8_t> answer;
  if (!Ask(Request(Op::ReadPack), &answer, kCallDeadlineMs)) return false;
  dvdnav_wire::Reader in = Read(answer);
  const bool ok = in.U8() != 0;
  std::vector<uint8_t> bytes = in.Bytes();
  // A DVD pack fills one 2048-byte sector. Any other length is refused, and the caller's vector
  // stays as it was.
  if (!ok || !in.Ok() || bytes.size() != 2048) return false;
  // Hands over the bytes without copying them; the caller's old contents go away with the local
  // vector.
  pack->swap(bytes);
  return true;
}

namespace {

// The sessions lent now, by disc.
struct LentSession {
  // Identifies one lending. The path would not do, as the same disc can be lent twice at once.
  uint64_t number = 0;
  std::string path;
  std::unique_ptr<DvdNavSession> session;
};
std::mutex g_lentLock;
std::list<LentSession> g_lent;
uint64_t g_lastLent = 0;

}  // namespace

DvdSessionHandoff::DvdSessionHandoff(const std::string& path, std::unique_ptr<DvdNavSession> opened) {
  // A missing or already ended session is not listed, so a later take for this disc finds nothing
  // from it.
  if (!opened || !opened->IsOpen()) return;
  std::lock_guard hold(g_lentLock);
  number_ = ++g_lastLent;
  g_lent.push_back(LentSession{number_, path, std::move(opened)});
}

// Takes back a session nobody took and ends it. If it was taken, its number is no longer in the
// list, and the new owner's session is left alone.
DvdSessionHandoff::~DvdSessionHandoff() {
  std::unique_ptr<DvdNavSession> untaken;
  {
    std::lock_guard hold(g_lentLock);
    for (auto it = g_lent.begin(); it != g_lent.end(); ++it) {
      if (it->number != number_) continue;
      untaken = std::move(it->session);
      // Erasing invalidates the iterator, so the loop must stop right after it.
      g_lent.erase(it);
      break;
    }
  }
  // Closed outside the lock: ending the reader waits for its process.
  untaken.reset();
}

// Gives ownership to the caller, earliest lending first. The path must match the lent one
// character for character; another spelling of the same folder finds nothing, and the answer is
// then null.
std::unique_ptr<DvdNavSession> TakeLentDvdSession(const std::string& path) {
  std::lock_guard hold(g_lentLock);
  for (auto it = g_lent.begin(); it != g_lent.end(); ++it) {
    if (it->path != path) continue;
    std::unique_ptr<DvdNavSession> session = std::move(it->session);
    // Removed under the same lock as the move, so two callers cannot get the same session.
    g_lent.erase(it);
    return session;
  }
  return nullptr;
}
