// Bounded cursor over outside bytes. A read past the end returns zero and sets a sticky
// error flag, so a parser can read a whole structure and check once at the end.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

class SectionReader {
 public:
  SectionReader() = default;
  SectionReader(const BYTE* data, size_t size) : data_(data), size_(data ? size : 0) {}

  bool canRead() const { return !error_ && position_ < size_; }
  bool canRead(size_t count) const { return !error_ && count <= size_ - position_; }
  bool error() const { return error_; }
  void setError() { error_ = true; }
  size_t remaining() const { return error_ ? 0 : size_ - position_; }
  size_t position() const { return position_; }
  const BYTE* current() const { return data_ + position_; }

  BYTE u8() {
    align();
    if (!canRead(1)) return fail();
    return data_[position_++];
  }
  WORD u16be() {
    align();
    if (!canRead(2)) return fail();
    WORD v = static_cast<WORD>((data_[position_] << 8) | data_[position_ + 1]);
    position_ += 2;
    return v;
  }
  DWORD u24be() {
    align();
    if (!canRead(3)) return fail();
    DWORD v = (DWORD(data_[position_]) << 16) | (DWORD(data_[position_ + 1]) << 8) | data_[position_ + 2];
    position_ += 3;
    return v;
  }
  DWORD u32be() {
    align();
    if (!canRead(4)) return fail();
    DWORD v = (DWORD(data_[position_]) << 24) | (DWORD(data_[position_ + 1]) << 16) |
              (DWORD(data_[position_ + 2]) << 8) | data_[position_ + 3];
    position_ += 4;
    return v;
  }
  // Most significant bits first; a field may span bytes. Up to 32 bits.
  DWORD bits(unsigned count) {
    DWORD value = 0;
    while (count > 0) {
      if (bitsLeft_ == 0) {
        if (!canRead(1)) return fail();
        bitsLeft_ = 8;
      }
      unsigned take = count < bitsLeft_ ? count : bitsLeft_;
      unsigned shift = bitsLeft_ - take;
      DWORD chunk = (data_[position_] >> shift) & ((1u << take) - 1);
      value = (value << take) | chunk;
      bitsLeft_ -= take;
      count -= take;
      if (bitsLeft_ == 0) ++position_;
    }
    return value;
  }
  // Returns a pointer to `count` bytes and moves past them, or null (and the error flag).
  const BYTE* bytes(size_t count) {
    align();
    if (!canRead(count)) {
      fail();
      return nullptr;
    }
    const BYTE* p = data_ + position_;
    position_ += count;
    return p;
  }
  void skip(size_t count) { bytes(count); }
  // A reader over the next `count` bytes; this one moves past them. When fewer remain,
  // the sub-reader covers what is left and both carry the error.
  SectionReader sub(size_t count) {
    align();
    if (!canRead(count)) {
      SectionReader r(data_ + position_, remaining());
      r.error_ = true;
      fail();
      return r;
    }
    SectionReader r(data_ + position_, count);
    position_ += count;
    return r;
  }

 private:
  // A whole-byte read after a partial bit field drops the rest of that byte.
  void align() {
    if (bitsLeft_) {
      bitsLeft_ = 0;
      ++position_;
    }
  }
  BYTE fail() {
    error_ = true;
    bitsLeft_ = 0;
    return 0;
  }

  const BYTE* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
  unsigned bitsLeft_ = 0;
  bool error_ = false;
};

CORVEXA_EXPORT_END
