/*
 * Creates folders and files, tests paths, and copies and lists files through Win32-style calls,
 * reporting failure as 0 or false. Making a file with its folders combines the path test with the
 * folder chain before the file itself is opened. Handles from CreateFileW sit in a guard object,
 * so each early return closes them.
 */
#include "player/base/path_utils.h"

#include "platform/win32/errors.h"
#include "platform/win32/file.h"

namespace KORVAN::UTIL {

namespace {

// Affects only how many reads a copy takes: 600 bytes go through as 260, 260 and 80.
constexpr DWORD kCopyBlockBytes = 260;

bool IsSeparator(WCHAR ch) { return ch == u'/' || ch == u'\\'; }

// "C:\" style roots that stored paths may hold, and "/".
bool IsRoot(const std::u16string& path) {
  if (path.size() == 1 && IsSeparator(path[0])) return true;
  // Only the colon and the separator are checked, not the drive letter.
  return path.size() == 3 && path[1] == u':' && IsSeparator(path[2]);
}

// Owns one handle and closes it at the end of the scope. Copying is barred because two owners
// would close the same handle twice.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

BOOL CreateDirectoryChain(const CString& path) {
  const std::u16string& text = path.str();
  // After a drive's ":\" when there is one, else from the start.
  size_t from = 0;
  if (text.size() >= 3 && text[1] == u':' && IsSeparator(text[2])) from = 3;
  // Each prefix up to and including a separator is checked in turn: "C:/a/b/" tries "C:/a/", then
  // "C:/a/b/". A separator at index 0 is the root and is skipped.
  for (size_t i = from; i < text.size(); ++i) {
    if (!IsSeparator(text[i]) || i == 0) continue;
    const std::u16string folder = text.substr(0, i + 1);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return 0;
      continue;
    }
    // Another process may make the folder between the check above and this call; that counts as
    // success.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 1;
}

BOOL CreateFileWithFolders(const CString& filePath) {
  const std::u16string& text = filePath.str();
  const size_t last = text.find_last_of(u"/\\");
  if (last != std::u16string::npos) {
    // The separator is kept because the chain makes only folders followed by one: "a/b/f.txt"
    // gives "a/b/", while "a/b" would stop at a.
    const CString folder(text.substr(0, last + 1));
    if (!PathExists(folder, kPathExists) && !CreateDirectoryChain(folder)) return 0;
  }
  FileHandle file(CreateFileW(filePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  return file.valid() ? 1 : 0;
}

// The flags work as alternatives, and one match is enough: kPathIsFolder with kPathHasSize accepts
// a folder or a non-empty file. Without a flag the answer is false even for an existing path.
bool PathExists(const CString& path, INT flags) {
  std::u16string text = path.str();
  if (text.size() > 1 && IsSeparator(text.back()) && !IsRoot(text)) text.pop_back();
  if (text.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(text.c_str(), GetFileExInfoStandard, &info)) return false;
  if ((flags & kPathIsFolder) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  if ((flags & kPathExists) != 0) return true;
  if ((flags & kPathHasSize) != 0 && (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0)) return true;
  return false;
}

BOOL GetDiskFreeSpace(const CString& folder, ULONGLONG* freeBytes) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr)) return 0;
  // Written only on success; a null pointer just tests whether the volume can be queried.
  if (freeBytes != nullptr) *freeBytes = available.QuadPart;
  return 1;
}

BOOL CopyFileContents(const CString& source, const CString& target) {
  FileHandle in(CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!in.valid()) return 0;
  // Opened after the source, because CREATE_ALWAYS empties an existing target: a source that
  // cannot be opened leaves the target as it was.
  FileHandle out(CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) return 0;
  BYTE block[kCopyBlockBytes];
  for (;;) {
    DWORD read = 0;
    // A read error ends the copy as a failure rather than a silently short target.
    if (!ReadFile(in.get(), block, sizeof(block), &read, nullptr)) return 0;
    // A successful read of zero bytes marks the end of the file.
    if (read == 0) return 1;
    DWORD written = 0;
    if (!WriteFile(out.get(), block, read, &written, nullptr) || written != read) return 0;
  }
}

BOOL ListFilesByExtension(const CString& folder, const CString& extension, std::vector<CString>& files) {
  std::u16string base = folder.str();
  if (base.empty() || !IsSeparator(base.back())) base += u'/';
  std::u16string suffix = extension.str();
  // "txt" becomes ".txt", which also matches "a.txt.bak". An empty extension becomes "." and
  // matches names with a dot.
  if (suffix.empty() || suffix[0] != u'.') suffix.insert(suffix.begin(), u'.');

  WIN32_FIND_DATAW entry{};
  const std::u16string pattern = base + u"*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  // No matching entry is a success that adds nothing to the list.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
  // The first entry counts as much as the others.
  do {
    // In a do-while loop, continue still runs the condition, so the search moves on to the next
    // entry.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::u16string name(entry.cFileName);
    if (name.find(suffix) != std::u16string::npos) files.emplace_back(base + name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return 1;
}

}  // namespace KORVAN::UTIL
