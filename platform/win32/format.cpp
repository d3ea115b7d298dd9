/*
 * Turns a printf-style format and its arguments into a UTF-16 or UTF-8 string, with one set of
 * templates for both widths. The public functions give formatCore a va_list of their own; it
 * copies literal text, parses each conversion into a Conversion, takes the argument and passes
 * both to the append function for that kind. Those work out sign, digits or converted text and
 * leave the padding to appendField, except for floats that go through snprintf, which pads them
 * itself. The buffer functions format the whole text first and then cut it to fit.
 */
#include "platform/win32/format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

// Cap on widths and precisions so a hostile format cannot ask for gigabytes.
constexpr int kMaxField = 1 << 20;

// The size named by a length modifier. Its meaning depends on the conversion: Short makes a 16-bit
// integer for 'd' but a narrow string for 's', and Int32 a 32-bit integer or a wide string.
enum class Size { Default, Char, Short, Int32, Int64, Pointer, Narrow, Wide, LongDouble };

// One parsed conversion, built afresh for each '%' so that no flag carries over to the next field.
struct Conversion {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Size size = Size::Default;
  char conversion = 0;
};

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Length without a trailing partial UTF-8 sequence.
size_t trimPartialUtf8(const char* s, size_t n) {
  // Walks back to the last lead byte, whose value tells how long its sequence should be. If fewer
  // bytes are there, the cut goes before it: for 'a', 0xC3 with n = 2 the lead needs two bytes but
  // back is 1, so the result is 1. Three continuation bytes in a row may end a whole four-byte
  // sequence, so then nothing is cut.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t sequence = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return sequence > back ? n - back : n;
  }
  return n;
}

template <class Char>
void appendAscii(std::basic_string<Char>& out, const char* text, size_t length) {
  if constexpr (sizeof(Char) == 1) {
    out.append(text, length);
  } else {
    const size_t at = out.size();
    out.resize(at + length);
    // Going through unsigned char keeps a byte of 0x80 or more at its own value; a signed char
    // would be sign-extended to 0xFFxx.
    for (size_t i = 0; i < length; ++i) out[at + i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
  }
}

// One field: [spaces][prefix][zeros][body][spaces] to the requested width.
template <class Char>
void appendField(std::basic_string<Char>& out, const Conversion& conv, std::string_view prefix, size_t zeros,
                 std::basic_string_view<Char> body, bool zeroPadAllowed) {
  // The padding goes to one of three places: spaces in front, zeros between prefix and body, or
  // spaces behind, and '-' overrides '0'. For "%08d" of -42 the total is 3 and pad is 5, which
  // gives "-" + "00000" + "42".
  const size_t total = prefix.size() + zeros + body.size();
  const size_t pad = static_cast<size_t>(conv.width) > total ? static_cast<size_t>(conv.width) - total : 0;
  if (!conv.left && !(conv.zero && zeroPadAllowed)) out.append(pad, Char(' '));
  appendAscii(out, prefix.data(), prefix.size());
  out.append(zeros + (!conv.left && conv.zero && zeroPadAllowed ? pad : 0), Char('0'));
  out.append(body);
  if (conv.left) out.append(pad, Char(' '));
}

// Sign and magnitude come separately, so one unsigned conversion serves signed and unsigned types.
// The longest digit string, a 64-bit value in octal, has 22 digits and fits the buffers.
template <class Char>
void appendInteger(std::basic_string<Char>& out, const Conversion& conv, uint64_t magnitude, bool negative,
                   bool isSigned) {
  char digits[24];
  size_t count = 0;
  int base = 10;
  if (conv.conversion == 'o') base = 8;
  if (conv.conversion == 'x' || conv.conversion == 'X' || conv.conversion == 'p') base = 16;
  // Zero with precision 0 has no digits, as in C, but sign and width still apply: "%+.0d" of 0
  // gives "+".
  if (!(conv.precision == 0 && magnitude == 0)) {
    count = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr - digits);
    if (conv.conversion != 'x') {
      for (size_t i = 0; i < count; ++i)
        if (digits[i] >= 'a') digits[i] = static_cast<char>(digits[i] - 32);
    }
  }
  // Precision is the least number of digits: "%.5d" of 42 has count 2, so three zeros make it
  // 00042.
  size_t zeros = conv.precision > 0 && static_cast<size_t>(conv.precision) > count
                     ? static_cast<size_t>(conv.precision) - count
                     : 0;
  // With '#', octal output has to start with a 0, added here unless the precision or the value has
  // already supplied one: 8 becomes 010, 0 stays 0. For "%#.0o" of 0 this zero is the whole
  // output.
  if (conv.conversion == 'o' && conv.alternate && zeros == 0 && (count == 0 || digits[0] != '0')) zeros = 1;
  std::string_view prefix;
  // The sign flags count for signed conversions only, and '+' wins over a space. A hex value of
  // zero gets no 0x, even with '#'.
  if (isSigned) {
    if (negative) {
      prefix = "-";
    } else if (conv.plus) {
      prefix = "+";
    } else if (conv.space) {
      prefix = " ";
    }
  } else if (conv.alternate && magnitude != 0 && base == 16 && conv.conversion != 'p') {
    prefix = conv.conversion == 'X' ? "0X" : "0x";
  }
  Char body[24];
  for (size_t i = 0; i < count; ++i) body[i] = static_cast<Char>(digits[i]);
  // A given precision switches the '0' flag off: "%08.3d" of 5 is padded with five spaces and then
  // prints 005.
  appendField(out, conv, prefix, zeros, std::basic_string_view<Char>(body, count), conv.precision < 0);
}

// Finite values without '#' go through std::to_chars, which gives the same exactly rounded
// digits as printf at a fraction of the cost; the rest through snprintf with a narrow conv.
template <class Char>
void appendFloat(std::basic_string<Char>& out, const Conversion& conv, double value) {
  if (!conv.alternate && std::isfinite(value)) {
    const char conversion = conv.conversion;
    const std::chars_format style = conversion == 'f' || conversion == 'F'   ? std::chars_format::fixed
                                    : conversion == 'e' || conversion == 'E' ? std::chars_format::scientific
                                                                             : std::chars_format::general;
    char digits[128];
    // The sign is left out here so that appendField can put zeros between it and the digits:
    // "%08.2f" of -1.5 gives -0001.50. It is taken from signbit below, so that -0.0 keeps its
    // minus.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, std::fabs(value), style,
                                            conv.precision < 0 ? 6 : conv.precision);
    // to_chars fails when the text does not fit, for example 1e200 with 'f', which has 201 digits
    // before the point. Such values fall through to snprintf.
    if (error == std::errc()) {
      const auto count = static_cast<size_t>(end - digits);
      Char body[sizeof digits];
      const bool upper = conversion == 'E' || conversion == 'G';
      for (size_t i = 0; i < count; ++i) body[i] = static_cast<Char>(upper && digits[i] == 'e' ? 'E' : digits[i]);
      const std::string_view sign = std::signbit(value) ? "-" : conv.plus ? "+" : conv.space ? " " : "";
      appendField(out, conv, sign, 0, std::basic_string_view<Char>(body, count), true);
      return;
    }
  }
  // Writes the parsed fields back as a narrow format. Width and precision are plain numbers by
  // now, so a '*' takes no second argument, and since the cap keeps each to seven digits the text
  // needs at most 23 bytes.
  char format[48];
  char* p = format;
  *p++ = '%';
  if (conv.left) *p++ = '-';
  if (conv.plus) *p++ = '+';
  if (conv.space) *p++ = ' ';
  if (conv.alternate) *p++ = '#';
  if (conv.zero) *p++ = '0';
  if (conv.width > 0) p = std::to_chars(p, format + 24, conv.width).ptr;
  if (conv.precision >= 0) {
    *p++ = '.';
    p = std::to_chars(p, format + 40, conv.precision).ptr;
  }
  *p++ = conv.conversion;
  *p = 0;
  char local[128];
  const int needed = std::snprintf(local, sizeof local, format, value);
  if (needed < 0) return;
  // snprintf returns the full length even when it had to cut. A length of 128 leaves no room for
  // the terminator, so it already needs the second pass into a larger buffer.
  if (static_cast<size_t>(needed) < sizeof local) {
    appendAscii(out, local, static_cast<size_t>(needed));
    return;
  }
  std::string large(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(large.data(), large.size(), format, value);
  appendAscii(out, large.data(), static_cast<size_t>(needed));
}

// A string argument in the output's encoding, cut to the precision (output units) without
// splitting a surrogate pair or a UTF-8 sequence. Never reads past `precision` source units
// when the source has the output's width, so "%.*s" works on unterminated buffers.
std::u16string_view wideArgument(const char16_t* s, int precision) {
  if (precision < 0) return std::u16string_view(s);
  size_t n = wcsnlen16(s, static_cast<size_t>(precision));
  // Only a text that fills the precision may have been cut. If its last unit opens a pair, that
  // unit is dropped, so "%.1s" of a single surrogate pair prints nothing.
  if (n == static_cast<size_t>(precision) && n > 0 && isHighSurrogate(s[n - 1])) --n;
  return std::u16string_view(s, n);
}

std::string_view narrowArgument(const char* s, int precision) {
  if (precision < 0) return std::string_view(s);
  const size_t n = strnlen(s, static_cast<size_t>(precision));
  // A length below the precision means the terminator was found, so the text ends there by itself
  // and is not trimmed.
  return std::string_view(s, n == static_cast<size_t>(precision) ? trimPartialUtf8(s, n) : n);
}

std::u16string narrowToWide(const char* s, int precision) {
  if (precision < 0) return Utf8ToUtf16(s);
  // Find how many bytes make `precision` UTF-16 units, then convert just those.
  size_t bytes = 0;
  size_t units = 0;
  // Adds up the units each sequence will give: a pair for four bytes, otherwise one. With
  // precision 2, an 'a' followed by a four-byte character counts 1, then 1 + 2 exceeds 2 and the
  // loop stops with one byte to convert.
  while (s[bytes] != 0) {
    const auto c = static_cast<unsigned char>(s[bytes]);
    const size_t sequence = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const size_t produced = sequence == 4 ? 2 : 1;
    if (units + produced > static_cast<size_t>(precision)) break;
    units += produced;
    // Stops at a terminator inside an incomplete sequence, so the scan cannot step over the end of
    // the source.
    size_t i = 1;
    while (i < sequence && s[bytes + i] != 0) ++i;
    bytes += i;
  }
  std::u16string text = Utf8ToUtf16(std::string_view(s, bytes));
  // The count above went by lead bytes alone. Should malformed text convert to more units than
  // counted, the limit still holds for the result.
  if (text.size() > static_cast<size_t>(precision)) {
    size_t n = static_cast<size_t>(precision);
    if (n > 0 && isHighSurrogate(text[n - 1])) --n;
    text.resize(n);
  }
  return text;
}

std::string wideToNarrow(const char16_t* s, int precision) {
  if (precision < 0) return Utf16ToUtf8(s);
  // Every UTF-16 unit gives at least one byte, so `precision` units are enough to read.
  std::string text = Utf16ToUtf8(std::u16string_view(s, wcsnlen16(s, static_cast<size_t>(precision))));
  // Three units of a two-byte letter give six bytes, so the precision has to be applied again, in
  // bytes, once the text is converted.
  text.resize(Utf8BoundedLength(text, static_cast<size_t>(precision)));
  return text;
}

// When source and output have the same width, the caller's text is used through a view; otherwise
// a converted copy lives until appendField has appended it. The '0' flag works for strings too:
// "%05s" of "ab" gives 000ab.
template <class Char>
void appendString(std::basic_string<Char>& out, const Conversion& conv, bool wideSource, const void* arg) {
  static constexpr char kNull[] = "(null)";
  if (arg == nullptr) {
    // The placeholder obeys the precision too, as on Windows.
    const size_t n = conv.precision >= 0 ? std::min<size_t>(6, static_cast<size_t>(conv.precision)) : 6;
    std::basic_string<Char> text;
    appendAscii(text, kNull, n);
    appendField(out, conv, {}, 0, std::basic_string_view<Char>(text), true);
    return;
  }
  if constexpr (sizeof(Char) == 2) {
    if (wideSource) {
      appendField(out, conv, {}, 0, wideArgument(static_cast<const char16_t*>(arg), conv.precision), true);
    } else {
      const std::u16string text = narrowToWide(static_cast<const char*>(arg), conv.precision);
      appendField(out, conv, {}, 0, std::u16string_view(text), true);
    }
  } else {
    if (wideSource) {
      const std::string text = wideToNarrow(static_cast<const char16_t*>(arg), conv.precision);
      appendField(out, conv, {}, 0, std::string_view(text), true);
    } else {
      appendField(out, conv, {}, 0, narrowArgument(static_cast<const char*>(arg), conv.precision), true);
    }
  }
}

template <class Char>
void appendCharacter(std::basic_string<Char>& out, const Conversion& conv, bool wideSource, int value) {
  if constexpr (sizeof(Char) == 2) {
    if (wideSource) {
      const char16_t c = static_cast<char16_t>(value);
      appendField(out, conv, {}, 0, std::u16string_view(&c, 1), true);
    } else {
      const char c = static_cast<char>(value);
      // Zero is built by hand so that %c of 0 adds exactly one null unit to the result.
      const std::u16string text = c == 0 ? std::u16string(1, u'\0') : Utf8ToUtf16(std::string_view(&c, 1));
      appendField(out, conv, {}, 0, std::u16string_view(text), true);
    }
  } else {
    if (wideSource) {
      const char16_t c = static_cast<char16_t>(value);
      const std::string text = c == 0 ? std::string(1, '\0') : Utf16ToUtf8(std::u16string_view(&c, 1));
      appendField(out, conv, {}, 0, std::string_view(text), true);
    } else {
      const char c = static_cast<char>(value);
      appendField(out, conv, {}, 0, std::string_view(&c, 1), true);
    }
  }
}

template <class Char>
int parseNumber(const Char*& p) {
  int value = 0;
  while (*p >= Char('0') && *p <= Char('9')) {
    // Past the cap the value stops growing, but the remaining digits are still consumed, so they
    // are not taken for the conversion. The value stays at or below 10485759, which fits an int.
    // No digits at all give 0, so "%.f" means precision 0.
    if (value < kMaxField) value = value * 10 + (*p - Char('0'));
    ++p;
  }
  return value < kMaxField ? value : kMaxField;
}

template <class Char>
bool startsWith(const Char* p, const char* ascii) {
  // The terminator of p counts as a mismatch, so nothing behind the end of the format is read.
  for (; *ascii != 0; ++p, ++ascii)
    if (*p != Char(*ascii)) return false;
  return true;
}

const char* findPercent(const char* p) {
  const char* found = std::strchr(p, '%');
  return found != nullptr ? found : p + std::strlen(p);
}

const char16_t* findPercent(const char16_t* p) {
  while (*p != 0 && *p != u'%') ++p;
  return p;
}

// Takes the list by pointer so that each va_arg moves the same list on; the caller started it and
// has to end it. A null format gives an empty string.
template <class Char>
std::basic_string<Char> formatCore(const Char* format, va_list* args) {
  std::basic_string<Char> out;
  if (format == nullptr) return out;
  out.reserve(64);
  const Char* p = format;
  for (;;) {
    const Char* literal = findPercent(p);
    out.append(p, static_cast<size_t>(literal - p));
    p = literal;
    if (*p == 0) break;
    const Char* convStart = p++;

    Conversion conv;
    // Flags may come in any order and may repeat. A '0' here is a flag, so the width starts at the
    // first other digit.
    for (;; ++p) {
      if (*p == Char('-')) {
        conv.left = true;
      } else if (*p == Char('+')) {
        conv.plus = true;
      } else if (*p == Char(' ')) {
        conv.space = true;
      } else if (*p == Char('#')) {
        conv.alternate = true;
      } else if (*p == Char('0')) {
        conv.zero = true;
      } else {
        break;
      }
    }
    if (*p == Char('*')) {
      ++p;
      int width = va_arg(*args, int);
      if (width < 0) {
        conv.left = true;
        // INT_MIN has no positive counterpart in an int, so it becomes INT_MAX and is then capped
        // like any other width.
        width = width == INT_MIN ? INT_MAX : -width;
      }
      conv.width = width < kMaxField ? width : kMaxField;
    } else {
      conv.width = parseNumber(p);
    }
    if (*p == Char('.')) {
      ++p;
      if (*p == Char('*')) {
        ++p;
        const int precision = va_arg(*args, int);
        conv.precision = precision < 0 ? -1 : (precision < kMaxField ? precision : kMaxField);
      } else {
        conv.precision = parseNumber(p);
      }
    }
    // Longer modifiers are tested before their own first letters; with 'I' first, "I64d" would be
    // read as a pointer-sized 'I' followed by an unknown '6'.
    if (startsWith(p, "I64")) {
      conv.size = Size::Int64;
      p += 3;
    } else if (startsWith(p, "I32")) {
      conv.size = Size::Int32;
      p += 3;
    } else if (startsWith(p, "ll")) {
      conv.size = Size::Int64;
      p += 2;
    } else if (startsWith(p, "hh")) {
      conv.size = Size::Char;
      p += 2;
    } else if (*p == Char('I') || *p == Char('z') || *p == Char('t')) {
      conv.size = Size::Pointer;
      ++p;
    } else if (*p == Char('j')) {
      conv.size = Size::Int64;
      ++p;
    } else if (*p == Char('h')) {
      conv.size = Size::Short;  // also "narrow" for s and c
      ++p;
    } else if (*p == Char('l')) {
      conv.size = Size::Int32;  // 32-bit; also "wide" for s and c
      ++p;
    } else if (*p == Char('w')) {
      conv.size = Size::Wide;
      ++p;
    } else if (*p == Char('L')) {
      conv.size = Size::LongDouble;  // long double is double on Windows
      ++p;
    }
    const Char c = *p;
    // The format ended inside a conversion, so its start is printed as written: "100%" stays
    // "100%".
    if (c == 0) {
      out.append(convStart, static_cast<size_t>(p - convStart));
      break;
    }
    ++p;
    // Cutting a wide unit down to a char could turn it into a real conversion: U+0164 would become
    // 'd'. The '?' leads to the default case instead.
    conv.conversion = static_cast<char>(c < 0x80 ? c : '?');
    const bool formatIsWide = sizeof(Char) == 2;

    switch (conv.conversion) {
      case 'd':
      case 'i': {
        int64_t value;
        switch (conv.size) {
          case Size::Int64: value = va_arg(*args, long long); break;
          case Size::Pointer: value = va_arg(*args, ptrdiff_t); break;
          // Short and char arguments arrive promoted to int, so they are narrowed after reading:
          // "%hd" of 65535 prints -1.
          case Size::Short: value = static_cast<short>(va_arg(*args, int)); break;
          case Size::Char: value = static_cast<signed char>(va_arg(*args, int)); break;
          default: value = va_arg(*args, int); break;
        }
        // Negating as unsigned also works for the lowest value: INT64_MIN gives 2^63, which an
        // int64_t cannot hold.
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        appendInteger(out, conv, magnitude, value < 0, true);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t value;
        switch (conv.size) {
          case Size::Int64: value = va_arg(*args, unsigned long long); break;
          case Size::Pointer: value = va_arg(*args, size_t); break;
          case Size::Short: value = static_cast<unsigned short>(va_arg(*args, unsigned)); break;
          case Size::Char: value = static_cast<unsigned char>(va_arg(*args, unsigned)); break;
          default: value = va_arg(*args, unsigned); break;
        }
        appendInteger(out, conv, value, false, false);
        break;
      }
      case 'p': {
        // Windows prints a pointer as all its hex digits, upper case, no "0x".
        const auto value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
        // Replaces a precision given in the format, so that appendInteger fills up with leading
        // zeros, to 16 digits when pointers have 8 bytes.
        conv.precision = static_cast<int>(2 * sizeof(void*));
        appendInteger(out, conv, value, false, false);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        appendFloat(out, conv, va_arg(*args, double));
        break;
      case 's':
      case 'S': {
        const void* arg = va_arg(*args, const void*);
        // True for 's' in a wide format and for 'S' in a narrow one. An 'h', 'l' or 'w' modifier
        // then overrides the choice.
        bool wide = (conv.conversion == 's') == formatIsWide;
        if (conv.size == Size::Short) wide = false;
        if (conv.size == Size::Int32 || conv.size == Size::Wide) wide = true;
        appendString(out, conv, wide, arg);
        break;
      }
      case 'c':
      case 'C': {
        const int value = va_arg(*args, int);
        bool wide = (conv.conversion == 'c') == formatIsWide;
        if (conv.size == Size::Short) wide = false;
        if (conv.size == Size::Int32 || conv.size == Size::Wide) wide = true;
        appendCharacter(out, conv, wide, value);
        break;
      }
      case '%':
        out += Char('%');
        break;
      default:
        // Unknown or refused (%n): copied as text, no argument taken.
        out.append(convStart, static_cast<size_t>(p - convStart));
        break;
    }
  }
  return out;
}

}  // namespace

std::u16string FormatWV(const WCHAR* format, va_list args) {
  va_list copy;
  // Where va_list is an array type, the parameter has decayed to a pointer and its address is not
  // a va_list*. The copy has the right type and leaves the caller's list where it was.
  va_copy(copy, args);
  std::u16string text = formatCore(format, &copy);
  va_end(copy);
  return text;
}

std::u16string FormatW(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = formatCore(format, &args);
  va_end(args);
  return text;
}

std::string FormatAV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::string text = formatCore(format, &copy);
  va_end(copy);
  return text;
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatCore(format, &args);
  va_end(args);
  return text;
}

int FormatToBufferWV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  const std::u16string text = FormatWV(format, args);
  if (buffer == nullptr || count == 0) return -1;
  // The comparison is strict to leave room for the terminator: "abc" fits a count of 4 and returns
  // 3, while a count of 3 stores "ab" and returns -1.
  if (text.size() < count) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
  }
  // The text has at least `count` units here, so the unit looked at below exists. A count of 1
  // stores just the terminator.
  size_t n = count - 1;
  if (n > 0 && isHighSurrogate(text[n - 1])) --n;  // keep pairs whole
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return -1;
}

int FormatToBufferW(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatToBufferWV(buffer, count, format, args);
  va_end(args);
  return result;
}
