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

// Text into a field whose units past the old text are already zero: copies the cut text and
// zeroes what the old text held past it, up to the first zero; that zero or the first one
// written is the terminator. A field that is zero past its terminator stays so, at the cost
// of the new text and what is left of the old one rather than the field.
template <typename Unit>
void RewriteCutText(Unit* field, size_t units, std::basic_string_view<Unit> text, size_t n) {
  text.copy(field, n);
  for (size_t i = n; i < units && field[i] != 0; ++i) field[i] = 0;
}

inline void RewriteTextField(WCHAR* field, size_t units, std::u16string_view text) {
  if (units == 0) return;
  size_t n = text.size() < units - 1 ? text.size() : units - 1;
  // Never leave half a surrogate pair at the cut.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  RewriteCutText(field, units, text, n);
}

inline void RewriteTextField(char* field, size_t bytes, std::string_view text) {
  if (bytes == 0) return;
  size_t n = text.size() < bytes - 1 ? text.size() : bytes - 1;
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  RewriteCutText(field, bytes, text, n);
}
