// CFile (a file descriptor) and CMemFile (bytes in memory). Failures throw CFileException,
// except Open, which reports them through its result and optional exception object.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/exception.h"
#include "platform/win32/types.h"

// File names follow the file layer's rule: '\' in a name counts as '/'.
class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,  // sharing modes are accepted and not enforced
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,  // with modeCreate: create when missing, keep the contents otherwise
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Throws CFileException when the file cannot be opened.
  CFile(const WCHAR* fileName, UINT openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Open(const WCHAR* fileName, UINT openFlags, CFileException* error = nullptr);
  // Bytes read; fewer than asked only at the end of the file.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  virtual void Close();
  // Closes without reporting errors.
  virtual void Abort();
  bool IsOpen() const { return fd_ >= 0; }

  CString GetFilePath() const { return path_; }
  CString GetFileName() const;

  static void Remove(const WCHAR* fileName);
  static void Rename(const WCHAR* oldName, const WCHAR* newName);

 private:
  [[noreturn]] void ThrowErrno(int error) const;

  int fd_ = -1;
  CString path_;
};

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  // A copy of `data`, positioned at its start.
  CMemFile(const BYTE* data, UINT size) : data_(data, data + size) {}

  BOOL Open(const WCHAR*, UINT, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return position_; }
  ULONGLONG GetLength() const override { return data_.size(); }
  void SetLength(ULONGLONG length) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}

  const std::vector<BYTE>& Data() const { return data_; }

 private:
  std::vector<BYTE> data_;
  size_t position_ = 0;
};

CORVEXA_EXPORT_END
