// What a media file's name may point at: only a regular file opens; a FIFO, an endless device,
// a folder or nothing are refused at once, and a deadline or an abort stops FFmpeg's own calls.
#include "platform/dshow/avinput/av_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/testing/returns_within.h"
#include "platform/testing/scratch_folder.h"

namespace {

class AvInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchFolder("avinput");
    ASSERT_FALSE(scratch_->Path().empty());
    const std::string clip = Path("clip.mkv");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4 "
        "-c:v mpeg4 -q:v 2 -c:a mp2 '" + clip + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(::mkfifo(Path("fifo.mp3").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Path("zero.mp3"));
    std::filesystem::create_symlink(Path("fifo.mp3"), Path("link to fifo.mkv"));
    std::filesystem::create_directory(Path("folder.avi"));
  }
  static void TearDownTestSuite() { delete scratch_; }
  static std::string Path(const std::string& name) { return (scratch_->Path() / name).string(); }

  // Open's answer, or 1 when it did not return in time.
  static int OpenWithin(const std::string& path, uint32_t deadlineMs = AvInput::kDeadlineMs) {
    auto result = std::make_shared<std::atomic<int>>(1);
    const bool returned = ReturnsWithin([path, deadlineMs, result] {
      AvInput input;
      *result = input.Open(path, deadlineMs);
    });
    return returned ? result->load() : 1;
  }

  static ScratchFolder* scratch_;
};

ScratchFolder* AvInputTest::scratch_ = nullptr;

TEST_F(AvInputTest, OnlyARegularFileOpensAndNothingElseBlocks) {
  struct Case {
    const char* name;
    int expected;
  };
  const Case cases[] = {
      {"clip.mkv", 0},
      {"fifo.mp3", AVERROR(EINVAL)},          // a writer may never come
      {"zero.mp3", AVERROR(EINVAL)},          // a device without end
      {"link to fifo.mkv", AVERROR(EINVAL)},  // links are followed to what they name
      {"folder.avi", AVERROR(EINVAL)},
      {"missing.mp4", AVERROR(ENOENT)},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenWithin(Path(c.name)), c.expected) << c.name;
}

TEST_F(AvInputTest, TheContainerHeaderIsReadFromTheFile) {
  AvInput input;
  ASSERT_EQ(input.Open(Path("clip.mkv")), 0);
  ASSERT_NE(input.Format(), nullptr);
  EXPECT_STREQ(input.Format()->iformat->name, "matroska,webm");
  input.Arm();
  ASSERT_GE(avformat_find_stream_info(input.Format(), nullptr), 0);
  EXPECT_EQ(input.Format()->nb_streams, 2u);
  input.Close();
  EXPECT_EQ(input.Format(), nullptr);
}

TEST_F(AvInputTest, APassedDeadlineEndsTheOpen) {
  EXPECT_EQ(OpenWithin(Path("clip.mkv"), 0), AVERROR_EXIT);
}

// Packets av_read_frame gives before it fails, after `stop` is applied to a freshly opened input.
int PacketsAfter(const std::string& path, void (*stop)(AvInput&), int* lastResult) {
  AvInput input;
  if (input.Open(path) != 0) return -1;
  stop(input);
  AVPacket* packet = av_packet_alloc();
  int count = 0;
  while ((*lastResult = av_read_frame(input.Format(), packet)) >= 0) {
    av_packet_unref(packet);
    ++count;
  }
  av_packet_free(&packet);
  return count;
}

TEST_F(AvInputTest, APassedDeadlineOrAnAbortEndsTheReads) {
  int last = 0;
  const int all = PacketsAfter(Path("clip.mkv"), [](AvInput& input) { input.Arm(); }, &last);
  EXPECT_EQ(last, AVERROR_EOF);
  ASSERT_GT(all, 100);
  struct Case {
    const char* name;
    void (*stop)(AvInput&);
  };
  const Case cases[] = {
      {"deadline passed", [](AvInput& input) { input.Arm(0); }},
      {"aborted", [](AvInput& input) { input.Abort(); }},
  };
  for (const Case& c : cases) {
    // What the context's buffer holds already may still come out; the file's rest does not.
    EXPECT_LT(PacketsAfter(Path("clip.mkv"), c.stop, &last), all / 2) << c.name;
    EXPECT_LT(last, 0) << c.name;
    EXPECT_NE(last, AVERROR_EOF) << c.name << ": an interrupted read is no end of the file";
  }
}

// A stop scope reaches the inputs opened on its thread while it lives: its flag set ends their
// open and their reads at once, as an abort does; another thread's inputs and those opened after
// the scope ended do not see it.
TEST_F(AvInputTest, AStopScopesFlagEndsTheInputsOpenedOnItsThread) {
  std::atomic<bool> stop{false};
  int last = 0;
  {
    AvInput::StopScope scope(&stop);
    AvInput open;
    ASSERT_EQ(open.Open(Path("clip.mkv")), 0);
    stop = true;
    AVPacket* packet = av_packet_alloc();
    int count = 0;
    while ((last = av_read_frame(open.Format(), packet)) >= 0) {
      av_packet_unref(packet);
      ++count;
    }
    av_packet_free(&packet);
    EXPECT_LT(count, 50);
    EXPECT_NE(last, AVERROR_EOF);
    AvInput later;
    EXPECT_EQ(later.Open(Path("clip.mkv")), AVERROR_EXIT);
    int elsewhere = 1;
    std::thread([&] {
      AvInput other;
      elsewhere = other.Open(Path("clip.mkv"));
    }).join();
    EXPECT_EQ(elsewhere, 0) << "another thread's input saw the scope";
  }
  AvInput after;
  EXPECT_EQ(after.Open(Path("clip.mkv")), 0) << "the ended scope still stops inputs";
}

}  // namespace
