// Copies of text into the host's fixed 8-bit buffers.
#pragma once

#include <cstring>
#include <string_view>

// At most `size` - 1 bytes and a terminator, never ending inside a UTF-8 sequence; `size` > 0.
inline void CopyBoundedUtf8(std::string_view text, char* buffer, size_t size) {
  size_t length = text.size();
  if (length > size - 1) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
}
