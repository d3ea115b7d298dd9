// Private to graph/psi: bounded copies into the guide records' text fields.
#pragma once

#include <cstddef>
#include <string_view>

#include "graph/psi/program_records.h"

// ANSI (UTF-8 here) text into a field of `bytes`, cut so the terminator fits and no
// sequence is split.
inline void CopyNarrowField(char* field, size_t bytes, std::string_view text) {
  if (bytes == 0) return;
  size_t n = text.size() < bytes - 1 ? text.size() : bytes - 1;
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  text.copy(field, n);
  field[n] = 0;
}
