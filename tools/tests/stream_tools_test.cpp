// psidump and graphrun on inputs they cannot read: an error and exit status 1, never an empty
// or partial summary that passes for a result.
#include <gtest/gtest.h>

#include "tools/tests/tool_runner.h"

namespace {

// `count` transport packets of PID 0x0100 with stuffing payloads and a running continuity
// counter, each followed by `trailer` bytes (16 for the 204-byte packets of some recorders).
std::string Packets(int count, size_t trailer) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string packet(188, '\xFF');
    packet[0] = 0x47;
    packet[1] = 0x01;
    packet[2] = 0x00;
    packet[3] = static_cast<char>(0x10 | (i & 0x0F));  // payload only
    bytes += packet + std::string(trailer, '\0');
  }
  return bytes;
}

TEST(StreamTools, GraphrunCountsPacketsOnTheirGrid) {
  ScratchFolder home;
  WriteWhole(home / "good.ts", Packets(200, 0));
  ToolResult r = RunTool({TOOL_GRAPHRUN, home / "good.ts"}, home.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0x0100"), std::string::npos) << r.out;
}

TEST(StreamTools, GraphrunSaysItFoundNo188ByteGrid) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"204-byte packets", Packets(200, 16)},
      {"192-byte packets", Packets(200, 4)},
      {"no packets at all", std::string(50000, 'x')},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    ScratchFolder home;
    WriteWhole(home / "odd.ts", c.bytes);
    ToolResult r = RunTool({TOOL_GRAPHRUN, home / "odd.ts"}, home.path());
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find("no grid of 188-byte"), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(StreamTools, PsidumpReportsWhatItCouldNotRead) {
  ScratchFolder home;
  struct Case {
    const char* what;
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {"a folder", home.path(), "folder"},
      // Reading a process's memory file from offset 0 fails with an I/O error: a real read error.
      {"a read error", "/proc/self/mem", "reading"},
      {"a missing file", home / "missing.ts", "cannot open"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunTool({TOOL_PSIDUMP, c.path}, home.path());
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out.find("sections kept"), std::string::npos) << c.what << ": no summary";
  }
}

}  // namespace
