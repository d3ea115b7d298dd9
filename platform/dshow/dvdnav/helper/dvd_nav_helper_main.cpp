// corvexa-dvdnav: runs one disc's program for DvdNavSession, which starts it beside the player
// with its socket on descriptor 3 and answers each request frame with one answer frame (see
// dvd_nav_wire.h). A damaged disc that crashes libdvdnav or loops in it takes down this process
// only; the player waits on each answer with a deadline. Ends when the socket closes, when its
// player ends (its process id is the first argument), and when one request computes for longer
// than its bound.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/dvd_nav_wire.h"
#include "platform/dshow/dvdnav/helper/dvd_nav_engine.h"
#include "platform/win32/debug.h"

namespace {

using dvdnav_wire::Op;

constexpr int kSocket = 3;

pid_t g_player = 0;

// The parent-death signal comes when the thread that started this process ends as well as when
// the player does: only a player that is gone (this process handed to another parent) ends it.
void OnParentDeath(int) {
  if (::getppid() != g_player) ::_exit(0);
}

void OnCpuBound(int) { ::_exit(dvdnav_wire::kCpuBoundExit); }

// Ends this process with its player, also when the player was gone before the signal was set.
void FollowPlayer(const char* player) {
  g_player = player != nullptr ? static_cast<pid_t>(std::strtol(player, nullptr, 10)) : ::getppid();
  struct sigaction action {};
  action.sa_handler = OnParentDeath;
  ::sigaction(SIGUSR1, &action, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
  if (::getppid() != g_player) ::_exit(0);
}

unsigned RequestCpuSeconds() {
  const char* text = std::getenv("CORVEXA_DVDNAV_CPU_SECONDS");
  const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? static_cast<unsigned>(seconds) : dvdnav_wire::kRequestCpuSeconds;
}

// The next request may use `bound` more seconds of processor time than this process has used so
// far: past that the kernel signals SIGXCPU (a loop inside libdvdnav never returns to check).
void BoundRequest(unsigned bound) {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  rlimit limit{};
  ::getrlimit(RLIMIT_CPU, &limit);
  limit.rlim_cur = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1) + bound;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_CPU, &limit);
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, p, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, p, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

void Answer(DvdNavEngine& nav, dvdnav_wire::Reader& in, dvdnav_wire::Writer& out) {
  switch (static_cast<Op>(in.U8())) {
    case Op::Open: {
      const bool ok = nav.Open(in.Text());
      out.U8(ok);
      out.Text(nav.LastError());
      break;
    }
    case Op::Domain: out.U8(static_cast<uint8_t>(nav.Domain())); break;
    case Op::Location: {
      const DvdLocation at = nav.Location();
      out.U32(at.title);
      out.U32(at.chapter);
      break;
    }
    case Op::TitleCount: out.U32(nav.TitleCount()); break;
    case Op::ChapterCount: out.U32(nav.ChapterCount(in.U32())); break;
    case Op::ChapterStarts: {
      const std::vector<double> starts = nav.ChapterStarts(in.U32());
      out.U32(static_cast<uint32_t>(starts.size()));
      for (double start : starts) out.F64(start);
      break;
    }
    case Op::TitleLength: out.F64(nav.TitleLength(in.U32())); break;
    case Op::CurrentTime: out.F64(nav.CurrentTime()); break;
    case Op::ButtonCount: out.U32(nav.ButtonCount()); break;
    case Op::CurrentButton: out.U32(nav.CurrentButton()); break;
    case Op::ButtonAreas: {
      const std::vector<DvdButtonArea> areas = nav.ButtonAreas();
      out.U32(static_cast<uint32_t>(areas.size()));
      for (const DvdButtonArea& a : areas) {
        out.U32(a.button);
        for (LONG v : {a.rect.left, a.rect.top, a.rect.right, a.rect.bottom}) out.I32(v);
      }
      break;
    }
    case Op::MoveButton: out.U8(nav.MoveButton(static_cast<DvdButtonMove>(in.U32()))); break;
    case Op::SelectButton: out.U8(nav.SelectButton(in.U32())); break;
    case Op::ActivateButton: out.U8(nav.ActivateButton()); break;
    case Op::SelectAtPosition: {
      POINT point{};
      point.x = in.I32();
      point.y = in.I32();
      out.U8(nav.SelectAtPosition(point));
      break;
    }
    case Op::ShowMenu: out.U8(nav.ShowMenu(static_cast<DvdMenu>(in.U32()))); break;
    case Op::PlayChapter: out.U8(nav.PlayChapter(in.U32())); break;
    case Op::PlayChapterInTitle: {
      const ULONG title = in.U32();
      out.U8(nav.PlayChapterInTitle(title, in.U32()));
      break;
    }
    case Op::AudioStreamCount: out.U32(nav.AudioStreamCount()); break;
    case Op::CurrentAudioStream: out.I32(nav.CurrentAudioStream()); break;
    case Op::AudioCoding: out.U8(static_cast<uint8_t>(nav.AudioCoding(in.I32()))); break;
    case Op::AudioLanguage: out.Text(nav.AudioLanguage(in.U32())); break;
    case Op::CurrentSubpictureStream: out.I32(nav.CurrentSubpictureStream()); break;
    case Op::SubpictureLanguage: out.Text(nav.SubpictureLanguage(in.U32())); break;
    case Op::WaitsOnStill: out.U8(nav.WaitsOnStill()); break;
    case Op::Palette: {
      const std::vector<uint32_t> palette = nav.Palette();
      out.U32(static_cast<uint32_t>(palette.size()));
      for (uint32_t entry : palette) out.U32(entry);
      break;
    }
    case Op::VobuTimes: {
      uint32_t start = 0, end = 0;
      out.U8(nav.VobuTimes(&start, &end));
      out.U32(start);
      out.U32(end);
      break;
    }
    case Op::ButtonColours: {
      const ULONG button = in.U32();
      uint32_t colours = 0;
      out.U8(nav.ButtonColours(button, in.U32() != 0, &colours));
      out.U32(colours);
      break;
    }
    case Op::ReadPack: {
      std::vector<BYTE> pack;
      const bool ok = nav.ReadPack(&pack);
      out.U8(ok);
      out.Bytes(pack.data(), ok ? pack.size() : 0);
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  FollowPlayer(argc > 1 ? argv[1] : nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXCPU, OnCpuBound);
  const unsigned cpuBound = RequestCpuSeconds();
  // Nothing this process starts (a sanitizer's symbolizer) may hold the socket open after it ends.
  ::fcntl(kSocket, F_SETFD, FD_CLOEXEC);
  // libdvdnav's lines stay here: the player logs what went wrong from the answers.
  SetDebugOutputSink([](std::u16string_view) {});
  DvdNavEngine nav;
  std::vector<uint8_t> request;
  for (;;) {
    uint8_t head[4];
    if (!ReadAll(kSocket, head, sizeof head)) return 0;
    const uint32_t size = dvdnav_wire::Reader(head, sizeof head).U32();
    if (size == 0 || size > dvdnav_wire::kMaxFrame) return 1;
    request.resize(size);
    if (!ReadAll(kSocket, request.data(), size)) return 0;
    BoundRequest(cpuBound);
    dvdnav_wire::Reader in(request.data(), request.size());
    dvdnav_wire::Writer out;
    out.U32(0);  // the length, filled in below
    Answer(nav, in, out);
    if (!in.Ok()) return 1;
    std::vector<uint8_t> frame = out.Data();
    const uint32_t length = static_cast<uint32_t>(frame.size() - 4);
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(length >> (8 * i));
    if (!WriteAll(kSocket, frame.data(), frame.size())) return 0;
  }
}
