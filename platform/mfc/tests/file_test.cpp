/*
 * Exercises file access, file errors and object archives on real files, and a memory file for
 * growth and seeking. The fixture makes a new temporary folder before a test and deletes it
 * afterwards, so tests can reuse names without meeting old data. Written data is read back through
 * a second file object or checked by length. Archives sit on top of an open file and are closed
 * before it, since they may still hold unwritten bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/mfc/archive.h"

// A minimal record with one number. Serialize handles both directions, so the storing and loading
// branches must keep the same fields in the same order.
class CCatalogueItem : public CObject {
  DECLARE_SERIAL(CCatalogueItem)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << number;
    } else {
      ar >> number;
    }
  }
  LONG number = 0;
};
// Ties the class name and schema 1 to the class, so a loading archive can create the object from
// the tag it reads.
IMPLEMENT_SERIAL(CCatalogueItem, CObject, 1)

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/mfc-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  CString Path(const char* name) const { return CString((folder_ + "/" + name).c_str()); }

  std::string folder_;
};

TEST_F(FileTest, WritesSeeksAndReadsBack) {
  CString path = Path("data.bin");
  {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    file.Write("hello world", 11);
    EXPECT_EQ(file.GetLength(), 11u);
    file.Close();
  }
  CFile file(path, CFile::modeRead);
  EXPECT_EQ(file.Seek(6, CFile::begin), 6u);
  // The buffer starts zeroed, so the five bytes read are followed by a NUL and can be compared as
  // a string.
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);  // short only at the end
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
  EXPECT_EQ(file.GetPosition(), 6u);
  EXPECT_EQ(file.GetFileName(), u"data.bin");
}

TEST_F(FileTest, BackslashesInNamesAreFolderSeparators) {
  ASSERT_EQ(mkdir((folder_ + "/sub").c_str(), 0755), 0);
  const CString name = CString((folder_ + "\\sub\\rec.bin").c_str());
  {
    CFile file(name, CFile::modeCreate | CFile::modeWrite);
    file.Write("abc", 3);
    EXPECT_EQ(file.GetFileName(), u"rec.bin");
    EXPECT_EQ(file.GetFilePath(), name) << "the path is kept as given";
  }
  // Opening the file with forward slashes proves that the backslashes led into the folder and did
  // not become part of the file name.
  CFile same(Path("sub/rec.bin"), CFile::modeRead);
  EXPECT_EQ(same.GetLength(), 3u);
  same.Close();
  CFile::Rename(name, CString((folder_ + "\\sub\\moved.bin").c_str()));
  CFile::Remove(CString((folder_ + "\\sub\\moved.bin").c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/sub/moved.bin"));
}

TEST_F(FileTest, CreateWithoutTruncateKeepsContents) {
  CString path = Path("keep.bin");
  // The temporary file object is destroyed at the end of this statement, which closes the file
  // before it is opened again.
  CFile(path, CFile::modeCreate | CFile::modeWrite).Write("abc", 3);
  CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
  EXPECT_EQ(file.GetLength(), 3u);
  // Opening leaves the position at the start, so without this seek the "d" would overwrite the "a"
  // and the length would stay 3.
  file.SeekToEnd();
  file.Write("d", 1);
  EXPECT_EQ(file.GetLength(), 4u);
  // Opening without modeNoTruncate is enough to empty the file; nothing is written.
  CFile(path, CFile::modeCreate | CFile::modeWrite);
  EXPECT_EQ(CFile(path, CFile::modeRead).GetLength(), 0u);
}

TEST_F(FileTest, OpenFailureReportsCauseOrThrows) {
  CFile file;
  CFileException error;
  // Open reports failure by its return value and fills in the error object, while the constructor
  // further down has no result to return and throws.
  EXPECT_FALSE(file.Open(Path("missing.bin"), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_strFileName, Path("missing.bin"));
  try {
    // modeCreate does not create missing folders, and a missing folder gives the same cause as a
    // missing file.
    CFile(Path("no/such/folder/x"), CFile::modeCreate | CFile::modeWrite);
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  }
}

// Records appended one archive at a time, each with its own class tag, then read with one
// archive until the end-of-file exception.
TEST_F(FileTest, AppendedRecordsReadBackUntilEndOfFile) {
  CString path = Path("catalogue.dat");
  for (LONG number : {3, 4, 5}) {
    CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    file.SeekToEnd();
    CArchive ar(&file, CArchive::store);
    CCatalogueItem item;
    item.number = number;
    ar << &item;
    ar.Close();
  }
  CFile file(path, CFile::modeRead);
  // Per record: 2 bytes of new-class tag, 2 of schema, 2 of name length, 14 for "CCatalogueItem"
  // and 4 for the number. That makes 24, or 72 for three.
  EXPECT_EQ(file.GetLength(), 3 * (2 + 2 + 2 + 14 + 4u));
  CArchive ar(&file, CArchive::load);
  std::vector<LONG> numbers;
  try {
    // The exception is the only way out: the fourth read throws before anything is added to
    // numbers.
    for (;;) {
      CCatalogueItem* item = nullptr;
      ar >> item;
      numbers.push_back(item->number);
      // The archive creates the object and the caller owns it.
      delete item;
    }
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  EXPECT_EQ(numbers, (std::vector<LONG>{3, 4, 5}));
}

TEST_F(FileTest, MemFileGrowsOnWriteAndSeeks) {
  CMemFile file;
  file.Write("abcdef", 6);
  file.Seek(2, CFile::begin);
  // Writing inside the existing data replaces bytes in place, so the size stays 6.
  file.Write("XY", 2);
  EXPECT_EQ(std::string(file.Data().begin(), file.Data().end()), "abXYef");
  file.SeekToBegin();
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 6u);
  EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
}

}  // namespace
