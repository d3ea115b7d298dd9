// The framework's exceptions for files and archives. Thrown by value; catch by reference.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <exception>
#include <string>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CException : public std::exception {
 public:
  // The pointer refers to this object's own string, so it must not be used after the exception is
  // gone.
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  explicit CException(std::string message) : message_(std::move(message)) {}

 private:
  std::string message_;
};

class CFileException : public CException {
 public:
  // The implicit values 0 to 14 index the text table in exception.cpp; a cause inserted here needs
  // its text at the same place.
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };

  CFileException(int cause = none, LONG osError = -1, const CString& fileName = CString());
  // The cause for an errno value.
  static int OsErrorToException(int error);

  int m_cause;
  // The errno value behind the failure, or -1 when the thrower gave none.
  LONG m_lOsError;
  CString m_strFileName;
};

class CArchiveException : public CException {
 public:
  // Shares names with CFileException but not all values: endOfFile is 3 here and 14 there, so a
  // cause means nothing without its exception type.
  enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

  CArchiveException(int cause = none, const CString& fileName = CString());

  int m_cause;
  CString m_strFileName;
};

CORVEXA_EXPORT_END
