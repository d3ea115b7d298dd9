/*
 * Turns cause codes into readable texts and errno values into cause codes. Each constructor picks
 * a text by its cause, appends the file name when there is one, and passes the finished string to
 * the base class. The cause, the name and, for files, the system error are kept as members too, so
 * a handler can branch on them without parsing the text.
 */
#include "platform/mfc/exception.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

// Indexed by the CFileException enum, so the texts must stay in enum order: badPath is 3 and picks
// "bad path". A cause below 0 or above 14 gives "file error".
const char* FileCauseText(int cause) {
  static const char* const texts[] = {"no error", "file error", "file not found", "bad path",
                                      "too many open files", "access denied", "invalid file",
                                      "cannot remove current folder", "folder full", "bad seek",
                                      "hardware I/O error", "sharing violation", "lock violation",
                                      "disk full", "end of file"};
  return cause >= 0 && cause < static_cast<int>(std::size(texts)) ? texts[cause] : "file error";
}

// Follows the order of the CArchiveException enum, where badSchema (7) is the last entry; 8 or -1
// gives "archive error".
const char* ArchiveCauseText(int cause) {
  static const char* const texts[] = {"no error",      "archive error",    "archive is read-only",
                                      "end of archive", "archive is write-only", "bad object index",
                                      "unknown or unexpected class", "unexpected schema"};
  return cause >= 0 && cause < static_cast<int>(std::size(texts)) ? texts[cause] : "archive error";
}

// An empty name leaves the bare text with no colon; "disk full" with "a.txt" becomes "disk full:
// a.txt".
std::string WithName(const char* text, const CString& fileName) {
  std::string message = text;
  if (!fileName.IsEmpty()) message += ": " + fileName.ToUtf8();
  return message;
}

}  // namespace

CFileException::CFileException(int cause, LONG osError, const CString& fileName)
    : CException(WithName(FileCauseText(cause), fileName)),
      m_cause(cause),
      m_lOsError(osError),
      m_strFileName(fileName) {}

// Several errno values share one cause, so the mapping cannot be reversed; callers that need the
// exact error keep it in m_lOsError.
int CFileException::OsErrorToException(int error) {
  switch (error) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE:
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
  }
}

CArchiveException::CArchiveException(int cause, const CString& fileName)
    : CException(WithName(ArchiveCauseText(cause), fileName)), m_cause(cause), m_strFileName(fileName) {}
