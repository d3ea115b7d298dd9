// Recordings that end badly: a recording process killed mid-way leaves a file ffprobe opens, with
// all but its last seconds readable and a header that says how long it is; a recording that
// fills the disk makes the tool fail with the reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/run_command.h"
#include "platform/testing/test_rows.h"
#include "tools/tests/tool_runner.h"

namespace {

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Starts a tool with the scratch folder as its home, its output in `log`.
pid_t Start(std::vector<std::string> args, const std::string& home, const std::string& log) {
  std::vector<std::string> environment = {"CORVEXA_HOME=" + home, "HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                          "CORVEXA_HEADLESS=1"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("CORVEXA_HOME=", 0) && entry.rfind("HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0))
      environment.push_back(entry);
  }
  std::vector<char*> envp, argv;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// What ffprobe reads of a file: the packets of its first picture stream (or sound stream), their
// end in the file and in time, and the length the container's header states.
struct Readable {
  bool opened = false;
  size_t packets = 0;
  uint64_t lastByte = 0;  // end of the last readable packet
  double firstTime = 1e300, lastTime = 0;
  double statedDuration = 0;
};

Readable Read(const std::string& file) {
  Readable r;
  const std::string format = RunCommand("ffprobe -v error -show_entries format=format_name,duration -of "
                                        "default=nw=1 '" + file + "' 2>/dev/null");
  r.opened = format.find("format_name=") != std::string::npos;
  if (size_t at = format.find("duration="); at != std::string::npos) r.statedDuration = std::atof(format.c_str() + at + 9);
  // The pictures where there are any: an unpaced card's sound runs far ahead of them.
  const bool video = RunCommand("ffprobe -v error -select_streams v -show_entries stream=index -of csv=p=0 '" + file +
                                "' 2>/dev/null").size() > 0;
  std::istringstream packets(RunCommand("ffprobe -v error -select_streams " + std::string(video ? "v:0" : "a:0") +
                                        " -show_entries packet=pts_time,duration_time,pos,size -of "
                                        "csv=p=0 '" + file + "' 2>/dev/null"));
  std::string line;
  while (std::getline(packets, line)) {
    // pts_time, duration_time, size, pos in ffprobe's order; "N/A" where it has none.
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    if (fields.size() != 4 || fields[0] == "N/A") continue;
    const double pts = std::atof(fields[0].c_str());
    const double duration = fields[1] == "N/A" ? 0 : std::atof(fields[1].c_str());
    const long long size = std::atoll(fields[2].c_str());
    const long long pos = fields[3] == "N/A" ? -1 : std::atoll(fields[3].c_str());
    ++r.packets;
    r.firstTime = std::min(r.firstTime, pts);
    r.lastTime = std::max(r.lastTime, pts + duration);
    if (pos >= 0) r.lastByte = std::max<uint64_t>(r.lastByte, static_cast<uint64_t>(pos + size));
  }
  return r;
}

class RecordTools : public testing::Test {
 protected:
  ScratchFolder home_;
};

TEST_F(RecordTools, AKilledRecordingKeepsAllButItsLastSecondsAndSaysHowLongItIs) {
  struct Case {
    const char* format;
    const char* extension;
    uint64_t killAt;      // bytes written before the kill: several seconds of stream
    double bytesPerSecond; // roughly, to tell the unreadable tail in seconds
  };
  constexpr Case kCases[] = {
      {"mp4", "mp4", 2u << 20, 200e3},   {"asf", "wmv", 1u << 20, 100e3}, {"avi", "avi", 24u << 20, 4.8e6},
      {"mpeg2", "mpg", 4u << 20, 600e3}, {"wav", "wav", 1u << 20, 192e3}, {"mp3", "mp3", 256u << 10, 16e3},
  };
  const std::span<const Case> rows = TestRows(kCases);
  for (const Case& c : rows) {
    SCOPED_TRACE(c.format);
    const std::string file = home_ / (std::string("killed.") + c.extension);
    const pid_t recording =
        Start({TOOL_RECORDCHAIN, c.format, "-t", "3600", "-o", file}, home_.path(), home_ / "record.log");
    ASSERT_GT(recording, 0);
    // Bounded: a recording that never gets there fails below.
    for (int polls = 0; polls < 6000 && FileSize(file) < c.killAt; ++polls)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(0, kill(recording, SIGKILL));
    int status = 0;
    waitpid(recording, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recording ended before the kill: " << ReadWhole(home_ / "record.log");
    const uint64_t size = FileSize(file);
    ASSERT_GE(size, c.killAt);
    const Readable r = Read(file);
    ASSERT_TRUE(r.opened) << "ffprobe cannot open it";
    ASSERT_GT(r.packets, 0u);
    const double readable = r.lastTime - r.firstTime;
    // Sound racing ahead of the pictures lies behind their last packet too: only a bound.
    const double lost = static_cast<double>(size - std::min(size, r.lastByte)) / c.bytesPerSecond;
    std::printf("%s killed at %llu bytes: %.2f s readable, %.2f s lost at the end, header says %.2f s\n", c.format,
                static_cast<unsigned long long>(size), readable, lost, r.statedDuration);
    EXPECT_LE(lost, 3.0) << "seconds of stream lost at the end";
    EXPECT_GE(readable, 0.5 * static_cast<double>(c.killAt) / c.bytesPerSecond);
    EXPECT_NEAR(r.statedDuration, readable, 3.0) << "the header's length";
  }
}

// A file-size limit stands in for a full disk: the recording stops, and the tool says why and
// fails instead of reporting a finished recording.
TEST_F(RecordTools, ARecordingThatFillsTheDiskFailsWithTheReason) {
  struct Case {
    const char* name;
    std::string command;
    std::string firstStart = "";  // run before, with room: the registry a first start fills is not the test
  };
  const Case cases[] = {
      {"recordchain mp4", std::string(TOOL_RECORDCHAIN) + " mp4 -t 60 -o " + (home_ / "full.mp4")},
      {"recordchain mpeg2", std::string(TOOL_RECORDCHAIN) + " mpeg2 -t 60 -o " + (home_ / "full.mpg")},
      {"atvctl record H.264", std::string(TOOL_ATVCTL) + " record --format 9 --seconds 60 --out " + (home_ / "full-atv.mp4")},
      {"atvctl record MPEG-2", std::string(TOOL_ATVCTL) + " record --format 1 --seconds 60 --out " + (home_ / "full-atv.mpg")},
  };
#ifdef CORVEXA_SAMPLE_MUXES
  // The digital object on the virtual DVB-T card of the sample multiplexes. Its first start writes
  // more than the limit into the registry, whose failing writes would take seconds of their own.
  setenv("CORVEXA_VIRTUAL_TUNERS", CORVEXA_SAMPLE_MUXES "/virtual_tuners.xml", 1);
  const std::string card = " --card 'Corvexa Virtual DVB-T'";
  const Case digital = {"dtvctl record MPEG-2",
                        std::string(TOOL_DTVCTL) + " record" + card + " --format 1 --seconds 60 --out " +
                            (home_ / "full-dtv.mpg"),
                        std::string(TOOL_DTVCTL) + card + " --scan-only > /dev/null; "};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(digital);
#else
  std::vector<Case> all(std::begin(cases), std::end(cases));
#endif
  const std::span<const Case> rows = TestRows(std::span<const Case>(all));
  for (const Case& c : rows) {
    SCOPED_TRACE(c.name);
    // An ignored SIGXFSZ stays ignored in the tool, so its writes fail as on a full disk.
    const ToolResult result =
        RunTool({"/bin/sh", "-c", c.firstStart + "trap '' XFSZ; ulimit -f 1024; exec " + c.command}, home_.path());
    EXPECT_NE(result.status, 0) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find("disk"), std::string::npos) << result.out << result.err;
  }
}

}  // namespace
