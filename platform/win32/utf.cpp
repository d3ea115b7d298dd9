#include "platform/win32/utf.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/sync.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// The conversions write through a pointer into a buffer sized for the worst case and trim it
// once: every string the platform passes goes through here, and a string call per unit is what
// the sanitizer builds spend their time on.
char* appendUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

char16_t* appendUtf16(char16_t* out, char32_t c) {
  if (c < 0x10000) {
    *out++ = static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  return out;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  // Every unit written takes at least one byte (a pair takes four).
  std::u16string out(text.size(), u'\0');
  char16_t* const begin = out.data();
  char16_t* to = begin;
  const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const unsigned char b0 = bytes[i];
    if (b0 < 0x80) {
      *to++ = static_cast<char16_t>(b0);
      ++i;
      continue;
    }
    int extra;
    char32_t c;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, c = b0 & 0x07, minimum = 0x10000;
    } else {
      *to++ = static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (bytes[j] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (bytes[j] & 0x3F);
    }
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // Skip only the bytes that formed the broken prefix, so the next lead byte is read again.
      *to++ = static_cast<char16_t>(kReplacement);
      i = ok ? j : std::max(j, i + 1);
      continue;
    }
    to = appendUtf16(to, c);
    i = j;
  }
  out.resize(static_cast<size_t>(to - begin));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // At most three bytes a unit (a pair's four bytes come from two units).
  std::string out(text.size() * 3, '\0');
  char* const begin = out.data();
  char* to = begin;
  const char16_t* const units = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else {
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    to = appendUtf8(to, c);
  }
  out.resize(static_cast<size_t>(to - begin));
  if (out.capacity() > 4096 && out.capacity() > 2 * out.size()) out.shrink_to_fit();  // a large text kept
  return out;
}

namespace {

bool IsUtf8CodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP ||
         codePage == CP_UTF8;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// Copies a converted text out by the calls' size rules; `Unit` is the output's code unit.
template <class Unit, class Text>
int CopyOut(const Text& converted, Unit* out, int outCount) {
  if (converted.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const int needed = static_cast<int>(converted.size());
  if (outCount == 0) {
    SetLastError(ERROR_SUCCESS);
    return needed;
  }
  if (needed > outCount) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (needed != 0) std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
  SetLastError(ERROR_SUCCESS);
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outUnits) {
  if (text == nullptr || bytes == 0 || bytes < -1 || outUnits < 0 || (outUnits > 0 && out == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  if (!IsUtf8CodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  const std::string_view input(text, bytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(bytes));
  const std::u16string converted = Utf8ToUtf16(input);
  // Invalid input is whatever does not survive the round trip unchanged.
  if ((flags & MB_ERR_INVALID_CHARS) && Utf16ToUtf8(converted) != input) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return CopyOut(converted, out, outUnits);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int outBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (text == nullptr || units == 0 || units < -1 || outBytes < 0 || (outBytes > 0 && out == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  if (!IsUtf8CodePage(codePage) || defaultChar != nullptr || usedDefaultChar != nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string_view input(
      text, units == -1 ? std::char_traits<char16_t>::length(text) + 1 : static_cast<size_t>(units));
  if ((flags & WC_ERR_INVALID_CHARS) && HasLoneSurrogate(input)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return CopyOut(Utf16ToUtf8(input), out, outBytes);
}
