// CArchive: the framework's binary serialisation over a CFile, byte for byte.
//
// Layout (all little-endian):
// - numbers as their bytes; bool as one byte;
// - CString: optional Unicode marker 0xFF 0xFFFE, then the length in characters as a byte
//   (< 0xFF), else 0xFF + word (< 0xFFFE), else 0xFF 0xFFFF + dword, then the characters
//   (UTF-16 units after the marker, narrow UTF-8 bytes without it). Stored with the marker;
// - CTime: dword 0x8000000A + 64-bit seconds; any other dword is a legacy 32-bit time;
// - objects: 0 for null; a new class is 0xFFFF + schema word + name length word + name, then
//   the body; a known class is the word 0x8000|index; an object already in the archive is the
//   word index. Classes and objects share one numbering from 1; past 0x7FFE the word 0x7FFF
//   is followed by a dword (with 0x80000000 set for a class);
// - counts: word, or 0xFFFF + dword from 0xFFFF on.
//
// Loading never trusts the bytes: every count and length is checked against what is left
// before anything is allocated, and every fault throws CArchiveException.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/exception.h"
#include "platform/mfc/file.h"
#include "platform/mfc/object.h"
#include "platform/win32/types.h"

static_assert(std::endian::native == std::endian::little, "the archive copies numbers as they lie in memory");

template <typename T>
concept ArchiveScalar = std::is_arithmetic_v<T>;

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

  CArchive(CFile* file, UINT mode, int bufferSize = 4096);
  // A store archive that was not closed is flushed here; errors are lost, so call Close.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return loading_; }
  bool IsStoring() const { return !loading_; }
  CFile* GetFile() const { return file_; }

  // Writes what is buffered (store) and detaches from the file; the file stays open. After a
  // load, the file stands right after the last byte loaded.
  void Close();
  // Detaches without writing.
  void Abort();
  void Flush();

  // Raw bytes. Read returns fewer bytes only at the end of the file.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);

  template <ArchiveScalar T>
  CArchive& operator<<(T value) {
    Write(&value, sizeof value);
    return *this;
  }
  template <ArchiveScalar T>
  CArchive& operator>>(T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      BYTE byte = 0;
      ReadExact(&byte, 1);
      value = byte != 0;
    } else {
      ReadExact(&value, sizeof value);
    }
    return *this;
  }

  // Objects and their classes.
  void WriteObject(const CObject* object);
  // With `requested` set, the object must be of that class or derived from it (badClass). An
  // object nested in more than 64 others is refused (badIndex), so no file can exhaust the stack.
  // The caller owns the object returned; an object referenced twice is returned twice.
  CObject* ReadObject(const CRuntimeClass* requested);
  // For owners that delete what they load: a reference to an object loaded before is refused
  // (badIndex), so a damaged archive cannot hand one object to two owners.
  CObject* ReadOwnedObject(const CRuntimeClass* requested);
  void WriteClass(const CRuntimeClass* runtimeClass);
  // Reads a class tag; returns null with *objectTag set when the tag names an object instead
  // (badIndex when objectTag is null).
  CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr,
                           DWORD* objectTag = nullptr);
  // Called by ~CObject: a loaded object deleted during the load can no longer be referred to.
  static void ForgetObject(const CObject* object);

  // Schema of the object being loaded (for classes with VERSIONABLE_SCHEMA).
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { objectSchema_ = schema; }

  // Element counts of collections. ReadCount rejects a count larger than the bytes left.
  void WriteCount(DWORD_PTR count);
  DWORD_PTR ReadCount();

  // Bytes left to load; RequireBytes throws endOfFile when fewer than `count` are left.
  ULONGLONG GetBytesLeft() const;
  void RequireBytes(ULONGLONG count) const;

  // String length prefix; *unicode tells whether the marker was found.
  ULONGLONG ReadStringLength(bool* unicode);
  void WriteStringLength(ULONGLONG length, bool unicode);

 private:
  struct LoadedEntry {
    CRuntimeClass* runtimeClass = nullptr;  // set for a class entry
    CObject* object = nullptr;              // set for an object entry
    UINT schema = 0;
  };

  CObject* ReadObject(const CRuntimeClass* requested, bool allowReference);
  void ReadExact(void* buffer, UINT count);
  void FlushBuffer();
  DWORD NextMapIndex();
  [[noreturn]] void Fail(int cause) const;

  CFile* file_;
  bool loading_;
  bool closed_ = false;
  std::vector<BYTE> buffer_;
  size_t bufferPos_ = 0;  // next byte to read (load)
  size_t bufferEnd_ = 0;  // end of valid bytes (load) or of bytes to write (store)
  DWORD mapCount_ = 1;    // 0 is the null object
  std::unordered_map<const void*, DWORD> storeMap_;
  std::vector<LoadedEntry> loadMap_;
  std::unordered_map<const CObject*, DWORD> loadedObjects_;
  CArchive** loadingListHead_ = nullptr;
  CArchive* previousLoading_ = nullptr;
  CArchive* nextLoading_ = nullptr;
  UINT objectSchema_ = static_cast<UINT>(-1);
  int objectDepth_ = 0;  // objects being loaded inside one another
};

CArchive& operator<<(CArchive& ar, const CString& text);
CArchive& operator>>(CArchive& ar, CString& text);
CArchive& operator<<(CArchive& ar, const CStringA& text);
CArchive& operator>>(CArchive& ar, CStringA& text);
CArchive& operator<<(CArchive& ar, CTime time);
CArchive& operator>>(CArchive& ar, CTime& time);
CArchive& operator<<(CArchive& ar, const CObject* object);
CArchive& operator>>(CArchive& ar, CObject*& object);

CORVEXA_EXPORT_END
