/*
 * Runs the path helpers on real files and checks the outcome through std::filesystem. The fixture
 * gives a test an empty folder under the system's temporary directory and deletes it afterwards.
 * In() turns a name below that folder into the CString the helpers take, and At() gives the same
 * place as a filesystem path, so an effect is read back by a second route. The helpers answer 1
 * for success and 0 for failure, except PathExists, which gives a bool.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "player/base/path_utils.h"

namespace {

using namespace KORVAN::UTIL;
namespace fs = std::filesystem;

class PathUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs at the same time apart. Tests within one process reuse the
    // name, which works because they run one after another.
    root_ = fs::temp_directory_path() / ("path-utils-" + std::to_string(getpid()));
    // A run that was killed may have left a folder with the same id; remove_all does not mind a
    // missing one.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Joined as text so that a trailing slash or a backslash reaches the helper as written; In("")
  // gives the folder followed by a slash.
  CString In(const std::string& relative) const { return CString((root_.string() + "/" + relative).c_str()); }
  fs::path At(const std::string& relative) const { return root_ / relative; }
  void WriteFile(const std::string& relative, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // a helper opens it.
    std::ofstream(At(relative), std::ios::binary) << bytes;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so compare with non-empty text where
    // existence matters.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

TEST_F(PathUtilsTest, DirectoryChainMakesOnlyNamesFollowedByASeparator) {
  EXPECT_EQ(CreateDirectoryChain(In("x/y/")), 1);
  EXPECT_TRUE(fs::is_directory(At("x/y")));

  // No separator follows "q", so it counts as a file name and is left out, still with result 1.
  EXPECT_EQ(CreateDirectoryChain(In("p/q")), 1);
  EXPECT_TRUE(fs::is_directory(At("p")));
  EXPECT_FALSE(fs::exists(At("p/q")));

  EXPECT_EQ(CreateDirectoryChain(In("x/y/")), 1);  // already there

  // Dotted folder names are folders like any other; backslashes separate too.
  EXPECT_EQ(CreateDirectoryChain(In("v1.2/data.d\\file.txt")), 1);
  EXPECT_TRUE(fs::is_directory(At("v1.2/data.d")));
  EXPECT_FALSE(fs::exists(At("v1.2/data.d/file.txt")));
}

TEST_F(PathUtilsTest, DirectoryChainFailsWhereAFileStands) {
  WriteFile("blocker", "x");
  EXPECT_EQ(CreateDirectoryChain(In("blocker/inner/")), 0);
  // Nothing has to be created below "blocker" here, yet an existing name that is not a folder is a
  // failure.
  EXPECT_EQ(CreateDirectoryChain(In("blocker/")), 0);
}

TEST_F(PathUtilsTest, CreateFileWithFoldersMakesTheFolderAndKeepsAnExistingFile) {
  EXPECT_EQ(CreateFileWithFolders(In("a.b/c/list.xml")), 1);
  EXPECT_TRUE(fs::is_regular_file(At("a.b/c/list.xml")));
  EXPECT_EQ(fs::file_size(At("a.b/c/list.xml")), 0u);

  // Real content replaces the empty file, so that a second call which truncated it would show.
  WriteFile("a.b/c/list.xml", "kept");
  EXPECT_EQ(CreateFileWithFolders(In("a.b/c/list.xml")), 1);
  EXPECT_EQ(ReadFile(At("a.b/c/list.xml")), "kept");

  EXPECT_EQ(CreateFileWithFolders(In("a.b/c/")), 0);  // no file name: nothing to create
  WriteFile("plain", "x");
  EXPECT_EQ(CreateFileWithFolders(In("plain/sub/f")), 0);
}

TEST_F(PathUtilsTest, PathExistsFlags) {
  fs::create_directories(At("dir.d"));
  WriteFile("empty", "");
  WriteFile("full", "123");
  struct Case {
    const char* path;
    INT flags;
    bool result;
  };
  // Flags of 0 ask for nothing and give false even for an existing file. "full/" is expected to be
  // found although POSIX stat refuses a regular file with a trailing slash.
  const Case cases[] = {
      {"dir.d", kPathIsFolder, true},  {"dir.d/", kPathIsFolder, true}, {"dir.d", kPathExists, true},
      {"empty", kPathIsFolder, false}, {"empty", kPathExists, true},    {"empty", kPathHasSize, false},
      {"full", kPathHasSize, true},    {"full/", kPathExists, true},   {"missing", kPathExists, false},
      {"missing", kPathIsFolder | kPathExists | kPathHasSize, false},   {"full", 0, false},
      {"empty", kPathIsFolder | kPathHasSize, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathExists(In(c.path), c.flags), c.result) << c.path << " " << c.flags;
  // The root is nothing but a separator, so dropping trailing slashes must not turn it into the
  // empty path, which counts as missing.
  EXPECT_TRUE(PathExists(CString(u"/"), kPathIsFolder));
  EXPECT_FALSE(PathExists(CString(u""), kPathExists));
}

TEST_F(PathUtilsTest, FreeSpaceOfAnExistingFolder) {
  // Other programs write to the same volume meanwhile: the answer must lie between the space
  // seen just before and just after it, and equal it whenever the two agree.
  ULONGLONG bytes = 0;
  uintmax_t before = 0, after = 0;
  // Equal readings turn the two bounds below into an exact check; after 20 busy attempts the last
  // pair serves as a range.
  for (int attempt = 0; attempt < 20; ++attempt) {
    before = fs::space(root_).available;
    ASSERT_EQ(GetDiskFreeSpace(In(""), &bytes), 1);
    after = fs::space(root_).available;
    if (before == after) break;
  }
  EXPECT_GE(bytes, std::min(before, after));
  EXPECT_LE(bytes, std::max(before, after));
  EXPECT_EQ(GetDiskFreeSpace(In("missing/folder"), &bytes), 0);
}

TEST_F(PathUtilsTest, CopyFileContentsCopiesEveryByte) {
  // Sizes around the copy block of 260 bytes.
  for (size_t size : {size_t{0}, size_t{1}, size_t{259}, size_t{260}, size_t{261}, size_t{5000}}) {
    std::string bytes(size, '\0');
    // The pattern repeats every 256 bytes, not every 260, so a block copied twice shows: byte 0 is
    // 3, but byte 260 is 1823 & 0xFF = 31.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    WriteFile("source.bin", bytes);
    // Longer than the largest source, so a leftover tail of 'x' would be noticed.
    WriteFile("target.bin", std::string(10000, 'x'));  // replaced, not overwritten in place
    ASSERT_EQ(CopyFileContents(In("source.bin"), In("target.bin")), 1) << size;
    EXPECT_EQ(ReadFile(At("target.bin")), bytes) << size;
  }
}

TEST_F(PathUtilsTest, CopyFileContentsFailsWithoutSourceOrTarget) {
  EXPECT_EQ(CopyFileContents(In("missing"), In("target.bin")), 0);
  EXPECT_FALSE(fs::exists(At("target.bin")));
  WriteFile("source.bin", "abc");
  EXPECT_EQ(CopyFileContents(In("source.bin"), In("no/such/folder/target.bin")), 0);
  // A folder as source cannot be read.
  fs::create_directories(At("folder"));
  // Linux lets a folder be opened for reading and fails at the read, so checking the open alone
  // would not do.
  EXPECT_EQ(CopyFileContents(In("folder"), In("target.bin")), 0);
}

std::vector<std::string> Names(const std::vector<CString>& files) {
  std::vector<std::string> names;
  for (const CString& file : files) names.push_back(file.ToUtf8());
  // The order of directory entries is unspecified; sorting makes the comparison stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PathUtilsTest, ListFilesByExtensionFindsFilesContainingIt) {
  WriteFile("a.xml", "");
  WriteFile("b.xml.bak", "");
  WriteFile("C.XML", "");  // case-sensitive: not listed
  WriteFile("xml", "");    // no dot before the extension
  // The name matches, but folders must not be listed.
  fs::create_directories(At("c.xml"));
  const std::string base = root_.string() + "/";
  for (const char* extension : {"xml", ".xml"}) {
    for (const std::string& folder : {root_.string(), root_.string() + "/"}) {
      std::vector<CString> files;
      EXPECT_EQ(ListFilesByExtension(CString(folder.c_str()), CString(extension), files), 1);
      // "b.xml.bak" counts because ".xml" may stand anywhere in the name. All four spellings of
      // folder and extension must give one slash and the same list.
      EXPECT_EQ(Names(files), (std::vector<std::string>{base + "a.xml", base + "b.xml.bak"})) << extension << " " << folder;
    }
  }
}

TEST_F(PathUtilsTest, ListFilesByExtensionListsTheOnlyEntryAndAppends) {
  fs::create_directories(At("one"));
  WriteFile("one/only.prx", "");
  // The entry already present must stay in front, since results are appended.
  std::vector<CString> files{CString(u"earlier")};
  EXPECT_EQ(ListFilesByExtension(In("one"), CString(u"prx"), files), 1);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].ToUtf8(), root_.string() + "/one/only.prx");

  std::vector<CString> none;
  EXPECT_EQ(ListFilesByExtension(In("missing"), CString(u"prx"), none), 0);
  EXPECT_TRUE(none.empty());
}

}  // namespace
