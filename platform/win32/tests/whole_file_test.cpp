// Reading a stored file whole, bounded, without blocking on what is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/whole_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary folder and removes it with its contents afterwards, so file
// names cannot clash between tests.
class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "whole-file-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path folder_;
};

TEST_F(WholeFileTest, RegularFilesReadWholeUpToTheBound) {
  // The bound is inclusive: ten bytes pass with a bound of 10 and eleven do not.
  const struct {
    const char* name;
    std::string bytes;
    size_t bound;
    WholeFileRead result;
  } cases[] = {
      {"empty", "", 10, WholeFileRead::ok},
      {"below the bound", "0123456789", 11, WholeFileRead::ok},
      {"at the bound", "0123456789", 10, WholeFileRead::ok},
      {"past the bound", "0123456789A", 10, WholeFileRead::tooLarge},
      {"larger than a read", std::string(300000, 'x'), 300000, WholeFileRead::ok},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    // Filled beforehand to show that a refused read leaves the caller's string as it was.
    std::string bytes = "untouched";
    EXPECT_EQ(ReadWholeRegularFile(path, bytes, c.bound), c.result) << c.name;
    EXPECT_EQ(bytes, c.result == WholeFileRead::ok ? c.bytes : "untouched") << c.name;
  }
}

TEST_F(WholeFileTest, AnythingButARegularFileIsRefusedAtOnce) {
  const fs::path fifo = folder_ / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This device never reaches its end, and it is met through a link, so the type that counts is
  // the target's.
  fs::create_symlink("/dev/zero", folder_ / "zero");
  fs::create_directory(folder_ / "folder");
  fs::create_symlink(Write("target", "linked"), folder_ / "link");
  const struct {
    const char* name;
    WholeFileRead result;
  } cases[] = {
      {"fifo", WholeFileRead::notRegular},
      {"zero", WholeFileRead::notRegular},
      {"folder", WholeFileRead::notRegular},
      {"missing", WholeFileRead::missing},
      {"link", WholeFileRead::ok},  // a link to a regular file reads as the file
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(ReadWholeRegularFile((folder_ / c.name).string(), bytes), c.result) << c.name;
  }
}

}  // namespace
