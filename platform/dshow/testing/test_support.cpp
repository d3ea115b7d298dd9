/*
 * Makes the transport stream the tests play and counts its packets twice, through ffprobe and from
 * the raw bytes. The folder and the stream are built on first use and kept in function-local
 * statics for the rest of the process. If the stream cannot be made, nothing is asserted here: the
 * result carries ok and error for the caller to look at.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/dshow/core/codes.h"

namespace {

// Returns the command's standard output, which is also empty when the pipe cannot be opened. The
// exit status is dropped, so Make judges by the file and the counts.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/dshow-test-XXXXXX";
    path = mkdtemp(pattern);
    // Replaces a value already set, for the whole process; code that reads the variable before the
    // first TestHome call sees the old one.
    setenv("CORVEXA_HOME", path.c_str(), 1);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
  }
};

MadeTransportStream Make() {
  MadeTransportStream ts;
  ts.path = TestHome() + "/two-programs.ts";
  std::string make =
      "ffmpeg -hide_banner -loglevel error -y "
      "-f lavfi -i testsrc=duration=2:size=320x240:rate=25 -f lavfi -i sine=frequency=440:duration=2 "
      "-f lavfi -i testsrc2=duration=2:size=320x240:rate=25 -f lavfi -i sine=frequency=880:duration=2 "
      "-map 0:v -map 1:a -map 2:v -map 3:a -c:v:0 mpeg2video -c:a:0 mp2 -c:v:1 libx264 -c:a:1 ac3 "
      "-program title=One:st=0:st=1 -program title=Two:st=2:st=3 -pes_payload_size 0 -f mpegts '" +
      ts.path + "' 2>&1";
  std::string log = RunCapture(make);
  if (!std::filesystem::exists(ts.path)) {
    ts.error = "ffmpeg failed: " + log;
    return ts;
  }
  // Stream index -> PID, then packets per stream index.
  std::map<unsigned, unsigned> pidOfStream;
  std::istringstream streams(RunCapture("ffprobe -v error -show_entries stream=index,id -of csv=p=0 '" + ts.path + "'"));
  for (std::string line; std::getline(streams, line);) {
    unsigned index = 0, pid = 0;
    // A line such as "0,0x100" maps stream 0 to PID 256. Lines of another shape are skipped, and a
    // stream listed twice just sets its entry again.
    if (std::sscanf(line.c_str(), "%u,0x%x", &index, &pid) == 2) pidOfStream[index] = pid;
  }
  std::istringstream packets(
      RunCapture("ffprobe -v error -show_entries packet=stream_index -of csv=p=0 '" + ts.path + "'"));
  for (std::string line; std::getline(packets, line);) {
    unsigned index = 0;
    if (std::sscanf(line.c_str(), "%u", &index) == 1 && pidOfStream.count(index)) ++ts.ffprobePackets[pidOfStream[index]];
  }
  std::ifstream file(ts.path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 188 <= data.size(); i += 188) {
    auto* p = reinterpret_cast<const unsigned char*>(&data[i]);
    // The PID is 13 bits, the low five of byte 1 and all of byte 2: 0x41 0x00 gives PID 0x100,
    // with bit 0x40 marking a unit start.
    unsigned pid = ((p[1] & 0x1F) << 8) | p[2];
    ++ts.filePackets[pid];
    if (p[1] & 0x40) ++ts.fileUnitStarts[pid];
  }
  // A stream without packets gets no entry, so four entries mean that all four streams carry data.
  ts.ok = ts.ffprobePackets.size() == 4 && !ts.filePackets.empty();
  if (!ts.ok) ts.error = "ffprobe gave " + std::to_string(ts.ffprobePackets.size()) + " streams";
  return ts;
}

}  // namespace

const std::string& TestHome() {
  static TempFolder folder;
  return folder.path;
}

const MadeTransportStream& TestTransportStream() {
  // A failed attempt is kept too: later calls get the same error and do not run ffmpeg again.
  static MadeTransportStream ts = Make();
  return ts;
}

IPin* PinAt(CBaseFilter* filter, int index) { return filter->GetPin(index); }

std::vector<BYTE> StreamBytes() {
  std::ifstream file(TestTransportStream().path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void RunToCompletion(CFilterGraph* graph) {
  ASSERT_EQ(S_OK, graph->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code));
  // EXPECT, unlike ASSERT, goes on after a wrong code, so the graph is still stopped.
  EXPECT_EQ(EC_COMPLETE, code);
  ASSERT_EQ(S_OK, graph->Stop());
}
