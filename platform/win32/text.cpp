/*
 * Implements CRT and Win32 style text helpers over UTF-16 units, plus a UTF-8 bounded copy. The
 * integer conversions share one parser, which yields a sign and a 64-bit magnitude that are then
 * clamped to the result type. Bounded copies measure the source first and write only once the
 * outcome is known. Case changes handle ASCII directly and ask ICU for the rest, one unit at a
 * time, so lengths do not change. Number parsing reports errors through errno, FoldStringW through
 * the last error, and the copies through their return value.
 */
#include "platform/win32/text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/sync.h"

namespace {

bool isSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDFFF; }

int sign(int v) { return (v > 0) - (v < 0); }

bool isSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Letters continue after 9, so z is 35. The 99 for anything else is above every permitted base,
// which lets callers test for a digit with a single comparison.
int digitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// The sign is kept apart from the magnitude so that the most negative 64-bit value, whose
// magnitude is 2^63, can be held before the range check.
struct ParsedInteger {
  bool negative = false;
  bool overflow = false;  // magnitude did not fit 64 bits
  uint64_t magnitude = 0;
  const WCHAR* end = nullptr;
};

// The common part of the strto* family: white space, sign, base prefix, digits.
ParsedInteger parseInteger(const WCHAR* text, int base) {
  ParsedInteger r;
  r.end = text;
  if (text == nullptr || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return r;
  }
  const WCHAR* p = text;
  while (isSpace(*p)) ++p;
  if (*p == u'+' || *p == u'-') {
    r.negative = *p == u'-';
    ++p;
  }
  // The prefix counts only when a hex digit follows it. For "0xg" the parser reads the 0 and stops
  // at the x. The tests run left to right, so nothing beyond the terminator is read.
  const bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digitValue(p[2]) < 16;
  if (base == 0) {
    base = hexPrefix ? 16 : (p[0] == u'0' ? 8 : 10);
  }
  if (base == 16 && hexPrefix) p += 2;
  const WCHAR* digits = p;
  const auto b = static_cast<uint64_t>(base);
  // Digits are still consumed after an overflow, so that the end pointer lands behind the whole
  // number.
  for (int d; (d = digitValue(*p)) < base; ++p) {
    // Checks before multiplying, since the product could wrap. In base 10 with 1844674407370955161
    // so far, a 5 gives exactly UINT64_MAX and passes, while a 6 sets the overflow flag.
    if (r.magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / b) {
      r.overflow = true;
    } else {
      r.magnitude = r.magnitude * b + static_cast<uint64_t>(d);
    }
  }
  // The end pointer still holds the start of the text, so skipped white space or a lone sign is
  // not reported as consumed.
  if (p == digits) {
    r.negative = false;
    return r;  // no digits: nothing consumed
  }
  r.end = p;
  return r;
}

void setEnd(WCHAR** end, const WCHAR* at) {
  if (end != nullptr) *end = const_cast<WCHAR*>(at);
}

// Signed result in [minimum, maximum] with saturation and ERANGE.
int64_t toSigned(const ParsedInteger& r, int64_t minimum, int64_t maximum) {
  // Adding 1 before negating avoids overflow for INT64_MIN. For a 32-bit minimum of -2147483648
  // this gives 2147483647 + 1, one more than the positive limit.
  const uint64_t limit = r.negative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : static_cast<uint64_t>(maximum);
  if (r.overflow || r.magnitude > limit) {
    errno = ERANGE;
    return r.negative ? minimum : maximum;
  }
  if (!r.negative) return static_cast<int64_t>(r.magnitude);
  // The magnitude of the minimum has no positive counterpart in the signed type, so it is returned
  // directly and not negated.
  return r.magnitude == limit ? minimum : -static_cast<int64_t>(r.magnitude);
}

// Unsigned result: a minus sign negates modulo 2^bits, as strtoul does.
uint64_t toUnsigned(const ParsedInteger& r, uint64_t maximum) {
  if (r.overflow || r.magnitude > maximum) {
    errno = ERANGE;
    return maximum;
  }
  // With a 32-bit maximum, "-1" becomes 0 - 1 masked to 4294967295, and errno is not touched.
  return r.negative ? (0 - r.magnitude) & maximum : r.magnitude;
}

// Replaces one unit by exactly one unit. A mapping that would leave the BMP or land in the
// surrogate range is dropped and the original kept.
WCHAR mapUnit(WCHAR c, UChar32 (*map)(UChar32)) {
  if (isSurrogate(c)) return c;
  const UChar32 m = map(c);
  return m >= 0 && m <= 0xFFFF && !isSurrogate(static_cast<WCHAR>(m)) ? static_cast<WCHAR>(m) : c;
}

// Fixes ICU's option argument so that folding fits the one-argument signature mapUnit expects.
UChar32 foldDefault(UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

errno_t mapInPlace(WCHAR* text, size_t count, WCHAR (*map)(WCHAR)) {
  if (text == nullptr || count == 0) return EINVAL;
  const size_t length = wcsnlen16(text, count);
  if (length == count) {
    text[0] = 0;
    return EINVAL;
  }
  for (size_t i = 0; i < length; ++i) text[i] = map(text[i]);
  return 0;
}

// The destination needs room for count + 1 units. Memmove permits overlap, and skipping a zero
// count lets callers pass a null source.
void copyUnits(WCHAR* dest, const WCHAR* src, size_t count) {
  if (count != 0) std::memmove(dest, src, count * sizeof(WCHAR));
  dest[count] = 0;
}

}  // namespace

size_t wcslen16(const WCHAR* text) { return std::char_traits<char16_t>::length(text); }

// The bound is tested before the unit is read, so text[maxCount] is not touched. A result equal to
// maxCount means no terminator was found, which the copy functions rely on.
size_t wcsnlen16(const WCHAR* text, size_t maxCount) {
  size_t n = 0;
  while (n < maxCount && text[n] != 0) ++n;
  return n;
}

int lstrlenW(LPCWSTR text) {
  if (text == nullptr) return 0;
  return static_cast<int>(std::min<size_t>(wcslen16(text), INT_MAX));
}

// Orders by unit value, not by code point: a surrogate pair sorts before U+E000 although its code
// point is higher.
int wcscmp16(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int wcsncmp16(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // Two nulls give 0; a null against any string gives 0 - 1, so it sorts first.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  return sign(wcscmp16(a, b));
}

WCHAR foldCase16(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c;
  return mapUnit(c, foldDefault);
}

WCHAR towupper16(WCHAR c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c;
  return mapUnit(c, u_toupper);
}

WCHAR towlower16(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c;
  return mapUnit(c, u_tolower);
}

int _wcsnicmp16(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const WCHAR x = foldCase16(a[i]);
    const WCHAR y = foldCase16(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // Both units are equal at this point, so a zero means that both strings end here.
    if (x == 0) return 0;
  }
  return 0;
}

int _wcsicmp16(const WCHAR* a, const WCHAR* b) { return _wcsnicmp16(a, b, SIZE_MAX); }

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  return _wcsicmp16(a, b);
}

errno_t _wcsupr_s(WCHAR* text, size_t count) { return mapInPlace(text, count, towupper16); }
errno_t _wcslwr_s(WCHAR* text, size_t count) { return mapInPlace(text, count, towlower16); }

errno_t wcscpy_s(WCHAR* dest, size_t destCount, const WCHAR* src) {
  if (dest == nullptr || destCount == 0) return EINVAL;
  if (src == nullptr) {
    dest[0] = 0;
    return EINVAL;
  }
  const size_t length = wcsnlen16(src, destCount);
  // With room for 4 units, "abc" measures 3 and fits with its terminator, while "abcd" measures 4
  // and is refused.
  if (length == destCount) {
    dest[0] = 0;
    return ERANGE;
  }
  copyUnits(dest, src, length);
  return 0;
}

errno_t wcsncpy_s(WCHAR* dest, size_t destCount, const WCHAR* src, size_t count) {
  if (dest == nullptr || destCount == 0) return EINVAL;
  if (src == nullptr) {
    dest[0] = 0;
    return count == 0 ? 0 : EINVAL;
  }
  // _TRUNCATE is the largest size_t, so it has to be singled out before count is used as a length
  // limit.
  if (count == _TRUNCATE) {
    const size_t length = wcsnlen16(src, destCount);
    if (length == destCount) {
      copyUnits(dest, src, destCount - 1);
      return STRUNCATE;
    }
    copyUnits(dest, src, length);
    return 0;
  }
  // Reads at most count units, so the source needs no terminator when it holds at least that many.
  const size_t length = wcsnlen16(src, count);
  if (length >= destCount) {
    dest[0] = 0;
    return ERANGE;
  }
  copyUnits(dest, src, length);
  return 0;
}

errno_t wcscat_s(WCHAR* dest, size_t destCount, const WCHAR* src) {
  if (dest == nullptr || destCount == 0) return EINVAL;
  const size_t used = wcsnlen16(dest, destCount);
  if (src == nullptr || used == destCount) {
    dest[0] = 0;
    return EINVAL;
  }
  // Measures only as far as the free space. With 10 units and 6 used, a length of 3 fits, while 4
  // leaves no room for the terminator.
  const size_t length = wcsnlen16(src, destCount - used);
  if (used + length >= destCount) {
    dest[0] = 0;
    return ERANGE;
  }
  copyUnits(dest + used, src, length);
  return 0;
}

HRESULT StringCchCopyNW(LPWSTR dest, size_t cchDest, LPCWSTR src, size_t cchToCopy) {
  if (dest == nullptr || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  if (cchToCopy > STRSAFE_MAX_CCH) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  const size_t length = src == nullptr ? 0 : wcsnlen16(src, std::min(cchToCopy, cchDest));
  // Equality means that the wanted part fills the buffer and leaves no room for the terminator.
  // For a buffer of 4, "abcd" is cut to "abc", but asking for just 3 units of it succeeds.
  if (length == cchDest) {
    copyUnits(dest, src, cchDest - 1);
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  copyUnits(dest, src, length);
  return S_OK;
}

HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src) {
  return StringCchCopyNW(dest, cchDest, src, STRSAFE_MAX_CCH);
}

HRESULT StringCchCatW(LPWSTR dest, size_t cchDest, LPCWSTR src) {
  if (dest == nullptr || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  const size_t used = wcsnlen16(dest, cchDest);
  if (used == cchDest) return STRSAFE_E_INVALID_PARAMETER;  // destination not terminated
  // At least the terminator's slot is left here. When the source is cut, the existing text stays
  // and as much as fits is appended.
  return StringCchCopyNW(dest + used, cchDest - used, src, STRSAFE_MAX_CCH);
}

HRESULT StringCchLengthW(LPCWSTR text, size_t cchMax, size_t* length) {
  size_t n = 0;
  HRESULT hr = STRSAFE_E_INVALID_PARAMETER;
  if (text != nullptr && cchMax <= STRSAFE_MAX_CCH) {
    n = wcsnlen16(text, cchMax);
    // Only a terminator found inside the limit counts, so a cchMax of 0 fails as well, and the
    // reported length is then 0.
    if (n < cchMax) {
      hr = S_OK;
    } else {
      n = 0;
    }
  }
  if (length != nullptr) *length = n;
  return hr;
}

LONG wcstol16(const WCHAR* text, WCHAR** end, int base) {
  const ParsedInteger r = parseInteger(text, base);
  setEnd(end, r.end);
  return static_cast<LONG>(toSigned(r, INT32_MIN, INT32_MAX));
}

ULONG wcstoul16(const WCHAR* text, WCHAR** end, int base) {
  const ParsedInteger r = parseInteger(text, base);
  setEnd(end, r.end);
  return static_cast<ULONG>(toUnsigned(r, UINT32_MAX));
}

LONGLONG wcstoi64_16(const WCHAR* text, WCHAR** end, int base) {
  const ParsedInteger r = parseInteger(text, base);
  setEnd(end, r.end);
  return toSigned(r, INT64_MIN, INT64_MAX);
}

ULONGLONG wcstoui64_16(const WCHAR* text, WCHAR** end, int base) {
  const ParsedInteger r = parseInteger(text, base);
  setEnd(end, r.end);
  return toUnsigned(r, UINT64_MAX);
}

int _wtoi(const WCHAR* text) { return wcstol16(text, nullptr, 10); }
LONG _wtol(const WCHAR* text) { return wcstol16(text, nullptr, 10); }
LONGLONG _wtoi64(const WCHAR* text) { return wcstoi64_16(text, nullptr, 10); }

double wcstod16(const WCHAR* text, WCHAR** end) {
  setEnd(end, text);
  if (text == nullptr) {
    errno = EINVAL;
    return 0.0;
  }
  // strtod does the parsing on an ASCII copy of the part that can belong to a number.
  const WCHAR* p = text;
  while (isSpace(*p)) ++p;
  std::string ascii;
  // Letters are let through for exponents, hex floats, inf and nan; strtod decides where the
  // number really ends. Each accepted unit becomes one byte, so an offset in the copy is also an
  // offset from p.
  for (const WCHAR* q = p; *q != 0; ++q) {
    const WCHAR c = *q;
    if (!(digitValue(c) < 36 || c == u'.' || c == u'+' || c == u'-')) break;
    ascii += static_cast<char>(c);
  }
  // Created on the first call and then shared by later ones; it keeps the decimal point
  // independent of the process locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* parsedEnd = nullptr;
  const double value = strtod_l(ascii.c_str(), &parsedEnd, cLocale);
  const size_t used = static_cast<size_t>(parsedEnd - ascii.c_str());
  // When nothing was parsed the end goes back to the original text, not to the first unit after
  // the white space.
  setEnd(end, used == 0 ? text : p + used);
  return value;
}

double _wtof(const WCHAR* text) { return wcstod16(text, nullptr); }

size_t Utf8BoundedLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  const auto isContinuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  const size_t cut = maxBytes;
  // The byte at the cut starts a new sequence, so the prefix before it is already whole.
  if (!isContinuation(cut)) return cut;
  // A sequence has at most four bytes, so its lead is no more than three back. For bytes 61 E2 82
  // AC and a limit of 3, the lead E2 is at 1 and needs bytes up to 4, so the result is 1.
  for (size_t back = 1; back <= 3 && back <= cut; ++back) {
    const size_t lead = cut - back;
    if (isContinuation(lead)) continue;
    const auto c = static_cast<unsigned char>(text[lead]);
    const size_t sequence = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return lead + sequence > cut ? lead : cut;
  }
  return cut;  // stray continuation bytes: nothing valid to keep whole
}

size_t CopyUtf8Bounded(char* dest, size_t destSize, std::string_view src) {
  if (dest == nullptr || destSize == 0) return 0;
  // One byte is held back for the terminator, so a destSize of 1 yields an empty string.
  const size_t length = Utf8BoundedLength(src, destSize - 1);
  if (length != 0) std::memmove(dest, src.data(), length);
  dest[length] = 0;
  return length;
}

int FoldStringW(DWORD mapFlags, LPCWSTR src, int srcCount, LPWSTR dest, int destCount) {
  // Comparing for equality also rejects both flags given together and either one combined with
  // another bit.
  if (mapFlags != MAP_PRECOMPOSED && mapFlags != MAP_COMPOSITE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!src || srcCount == 0 || srcCount < -1 || destCount < 0 || (destCount > 0 && !dest) ||
      (dest && destCount > 0 && static_cast<const void*>(dest) == static_cast<const void*>(src))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The terminator, when read, is folded as a unit of its own and counted.
  const size_t length = srcCount == -1 ? wcslen16(src) + 1 : static_cast<size_t>(srcCount);
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns these shared instances, so they are not closed here.
  const UNormalizer2* normalizer =
      mapFlags == MAP_PRECOMPOSED ? unorm2_getNFCInstance(&status) : unorm2_getNFDInstance(&status);
  // ICU takes lengths as int32_t, so a longer source has to be refused before the cast.
  if (U_FAILURE(status) || length > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* in = reinterpret_cast<const UChar*>(src);
  std::u16string out(length * 4 + 1, u'\0');  // NFD grows a unit at most fourfold here; retried below
  for (;;) {
    // ICU functions return at once when handed a failure status, so the overflow from the last
    // pass must be cleared before a retry.
    status = U_ZERO_ERROR;
    const int32_t n = unorm2_normalize(normalizer, in, static_cast<int32_t>(length),
                                       reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the next pass has enough room, with one
      // unit spare for a terminator.
      out.resize(static_cast<size_t>(n) + 1);
      continue;
    }
    if (U_FAILURE(status)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    out.resize(static_cast<size_t>(n));
    break;
  }
  // Decomposing "é" with srcCount -1 reports 3: the letter, the combining accent and the
  // terminator that was read.
  if (destCount == 0) return static_cast<int>(out.size());
  // Checked before copying, so a short buffer is left untouched and receives no partial result.
  if (out.size() > static_cast<size_t>(destCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dest, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}
