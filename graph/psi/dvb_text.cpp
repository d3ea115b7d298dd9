#include "graph/psi/dvb_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// Emphasis on/off become brackets, the other C1 control codes a space.
char16_t ControlCode(char16_t c) {
  if (c == 0x86) return u'(';
  if (c == 0x87) return u')';
  return u' ';
}

bool IsControl(char32_t c) { return (c >= 0x80 && c <= 0x9F) || (c >= 0xE080 && c <= 0xE09F); }
char16_t MapControl(char16_t c) { return IsControl(c) ? ControlCode(static_cast<char16_t>(c & 0xFF)) : c; }

std::vector<BYTE> ControlBytes(const BYTE* p, size_t n) {
  std::vector<BYTE> out(p, p + n);
  for (BYTE& b : out)
    if (b >= 0x80 && b <= 0x9F) b = static_cast<BYTE>(ControlCode(b));
  return out;
}

void MapControlUnits(std::u16string& s) {
  for (char16_t& c : s) c = MapControl(c);
}

// Converters are not thread-safe and costly to open: a shared pool lends them out. The
// pool lives for the whole process, so decoding still works while statics are destroyed.
class ConverterPool {
 public:
  static ConverterPool& Instance() {
    static ConverterPool* pool = new ConverterPool;
    return *pool;
  }
  UConverter* Take(const char* name) {
    {
      std::lock_guard guard(lock_);
      auto& idle = idle_[name];
      if (!idle.empty()) {
        UConverter* c = idle.back();
        idle.pop_back();
        ucnv_reset(c);
        return c;
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &status);
    if (U_FAILURE(status) || !c) return nullptr;
    // Stop at the first invalid byte or unmappable character so a fallback can take over.
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return c;
  }
  void Give(const char* name, UConverter* c) {
    std::lock_guard guard(lock_);
    idle_[name].push_back(c);
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::vector<UConverter*>> idle_;
};

class Converter {
 public:
  explicit Converter(const char* name) : name_(name), c_(ConverterPool::Instance().Take(name)) {}
  ~Converter() {
    if (c_) ConverterPool::Instance().Give(name_, c_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  UConverter* get() const { return c_; }

 private:
  const char* name_;
  UConverter* c_;
};

// Strict conversion; false on an invalid or unmapped byte.
bool FromCharset(const char* name, const BYTE* p, size_t n, std::u16string& out) {
  out.clear();
  if (n == 0) return true;
  Converter converter(name);
  UConverter* c = converter.get();
  if (!c) return false;
  std::vector<UChar> buffer(2 * n + 2);
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = ucnv_toUChars(c, buffer.data(), static_cast<int32_t>(buffer.size()), reinterpret_cast<const char*>(p),
                              static_cast<int32_t>(n), &status);
  if (U_FAILURE(status)) return false;
  out.assign(reinterpret_cast<const char16_t*>(buffer.data()), len);
  return true;
}

// True when every unit has a place in the charset (a round trip gives the same units).
bool RoundTrips(const char* name, const std::u16string& units) {
  std::vector<char> buffer(4 * units.size() + 4);
  int32_t len = 0;
  {
    Converter converter(name);
    UConverter* c = converter.get();
    if (!c) return false;
    UErrorCode status = U_ZERO_ERROR;
    len = ucnv_fromUChars(c, buffer.data(), static_cast<int32_t>(buffer.size()),
                          reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return false;
  }
  std::u16string back;
  return FromCharset(name, reinterpret_cast<const BYTE*>(buffer.data()), len, back) && back == units;
}

bool FromUtf8Strict(const BYTE* p, size_t n, std::u16string& out) {
  out.clear();
  if (n == 0) return true;
  // n bytes never make more than n units.
  out.resize(n + 1);
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len,
                reinterpret_cast<const char*>(p), static_cast<int32_t>(n), &status);
  if (U_FAILURE(status)) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(len));
  return true;
}

// Plain ASCII reads the same in every table a text without a selector may use.
bool IsAscii(const BYTE* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

// The ANSI code page is UTF-8 here; invalid bytes become U+FFFD.
std::u16string FromAnsi(const BYTE* p, size_t n) {
  std::u16string out;
  if (FromUtf8Strict(p, n, out)) return out;
  return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), n));
}

std::u16string BigEndianUnits(const BYTE* p, size_t n) {
  std::u16string out;
  out.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<char16_t>((p[i] << 8) | p[i + 1]));
  return out;
}

bool ValidUtf16(const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Upper half of the default table (a superset of ISO/IEC 6937 with the euro sign).
constexpr char16_t kDefaultTableHigh[96] = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AC, 0x00A5, 0x0020, 0x00A7, 0x00A4, 0x2018, 0x201C, 0x00AB, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00D7, 0x00B5, 0x00B6, 0x00B7, 0x00F7, 0x2019, 0x201D, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x0020, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308, 0x0020, 0x030A, 0x0327, 0x0020, 0x030B, 0x0328, 0x030C,
    0x2015, 0x00B9, 0x00AE, 0x00A9, 0x2122, 0x266A, 0x00AC, 0x00A6, 0x0020, 0x0020, 0x0020, 0x0020, 0x215B, 0x215C, 0x215D, 0x215E,
    0x2126, 0x00C6, 0x00D0, 0x00AA, 0x0126, 0x0020, 0x0132, 0x013F, 0x0141, 0x00D8, 0x0152, 0x00BA, 0x00DE, 0x0166, 0x014A, 0x0149,
    0x0138, 0x00E6, 0x0111, 0x00F0, 0x0127, 0x0131, 0x0133, 0x0140, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x0167, 0x014B, 0x00AD,
};

char16_t TableUnit(BYTE b) {
  if (b < 0x80) return b;
  if (b < 0xA0) return ControlCode(b);
  return kDefaultTableHigh[b - 0xA0];
}

// A diacritic byte precedes its letter; Unicode wants the combining mark after it.
std::u16string DefaultTable(const BYTE* p, size_t n) {
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    BYTE b = p[i];
    if (b >= 0xC1 && b <= 0xCF) {
      if (i + 1 >= n) break;  // a mark with no letter after it ends the text
      out.push_back(TableUnit(p[i + 1]));
      out.push_back(TableUnit(b));
      ++i;
      continue;
    }
    out.push_back(TableUnit(b));
  }
  return out;
}

const char* IsoCharset(int part) {
  static const char* const names[] = {nullptr,       "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",
                                      "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",
                                      "ISO-8859-10", "windows-874", nullptr,       "ISO-8859-13", "ISO-8859-14",
                                      "ISO-8859-15"};
  return part >= 0 && part < 16 ? names[part] : nullptr;
}

// Selector byte 0x01-0x0B: ISO/IEC 8859 part selector + 4 (0x07 is Thai).
const char* OneByteSelectorCharset(BYTE selector) {
  if (selector == 0x07) return "windows-874";
  if (selector >= 0x01 && selector <= 0x0B && selector != 0x08) return IsoCharset(selector + 4);
  return nullptr;
}

bool LanguageIs(std::string_view language, std::string_view code) {
  if (language.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if ((language[i] | 0x20) != code[i]) return false;
  return true;
}

std::u16string DecodeDefault(const BYTE* p, size_t n, std::string_view language) {
  if (LanguageIs(language, "ces") || LanguageIs(language, "cze")) return DefaultTable(p, n);
  std::u16string out;
  if (LanguageIs(language, "pol")) {
    std::vector<BYTE> bytes = ControlBytes(p, n);
    if (FromCharset("ISO-8859-2", bytes.data(), bytes.size(), out)) return out;
  }
  // Texts sent in the receiver's own code page (UTF-8 here) stand; anything else is the
  // default table.
  if (FromUtf8Strict(p, n, out)) {
    MapControlUnits(out);
    return out;
  }
  return DefaultTable(p, n);
}

std::u16string DecodeTwoByteSelector(BYTE selector, const BYTE* p, size_t n) {
  const char* charset = selector == 0x12 ? "windows-949" : selector == 0x13 ? "windows-936" : selector == 0x14 ? "windows-950" : nullptr;
  std::u16string units = BigEndianUnits(p, n);
  std::u16string out;
  // KS X 1001 and GB 2312 texts come as multibyte strings.
  if ((selector == 0x12 || selector == 0x13) && FromCharset(charset, p, n, out)) {
    MapControlUnits(out);
    return out;
  }
  bool unitsFit = (n % 2 == 0) && ValidUtf16(units) && (charset == nullptr || RoundTrips(charset, units));
  if (unitsFit) {
    MapControlUnits(units);
    return units;
  }
  if (charset) {
    std::vector<BYTE> bytes = ControlBytes(p, n);
    if (FromCharset(charset, bytes.data(), bytes.size(), out)) return out;
  }
  if (FromUtf8Strict(p, n, out)) {
    MapControlUnits(out);
    return out;
  }
  MapControlUnits(units);
  return units;
}

std::u16string Decode(const BYTE* text, size_t length, std::string_view language) {
  if (!text || length < 1) return {};
  BYTE selector = text[0];
  if (selector >= 0x20) {
    if (IsAscii(text, length)) return std::u16string(text, text + length);
    return DecodeDefault(text, length, language);
  }
  if (selector == 0x15) {
    std::u16string out;
    if (FromUtf8Strict(text + 1, length - 1, out)) {
      MapControlUnits(out);
      return out;
    }
    std::vector<BYTE> bytes = ControlBytes(text + 1, length - 1);
    return FromAnsi(bytes.data(), bytes.size());
  }
  if (selector <= 0x10) {
    size_t skip = selector == 0x10 ? 3 : 1;
    if (length < skip) return {};
    const char* charset = selector == 0x10 ? IsoCharset(text[2]) : OneByteSelectorCharset(selector);
    if (selector == 0x10 && text[1] != 0x00) charset = nullptr;
    std::vector<BYTE> bytes = ControlBytes(text + skip, length - skip);
    std::u16string out;
    if (charset && FromCharset(charset, bytes.data(), bytes.size(), out)) return out;
    return FromAnsi(bytes.data(), bytes.size());
  }
  return DecodeTwoByteSelector(selector, text + 1, length - 1);
}

}  // namespace

std::u16string DecodeDVBText(const BYTE* text, size_t length, std::string_view language) {
  return Decode(text, length, language);
}

void DecodeDVBTextW(const BYTE* text, size_t length, WCHAR* out, size_t outUnits, std::string_view language) {
  if (!out || outUnits == 0) return;
  std::u16string s = Decode(text, length, language);
  size_t n = s.size() < outUnits - 1 ? s.size() : outUnits - 1;
  if (n > 0 && n < s.size() && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  std::memcpy(out, s.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

std::string DecodeDVBTextNarrow(const BYTE* text, size_t length) {
  if (!text || length < 1 || text[0] == 0x00) return {};
  return Utf16ToUtf8(Decode(text, length, {}));
}

void DecodeDVBTextBoth(const BYTE* text, size_t length, std::string_view language, std::string& narrow, std::u16string& wide) {
  wide = Decode(text, length, language);
  // The language only matters for default-table texts in these three codes; otherwise the
  // narrow text is the wide one in UTF-8, so decode once.
  bool languageMatters = length > 0 && text[0] >= 0x20 &&
                         (LanguageIs(language, "ces") || LanguageIs(language, "cze") || LanguageIs(language, "pol"));
  if (!text || length < 1 || text[0] == 0x00)
    narrow.clear();
  else if (languageMatters)
    narrow = DecodeDVBTextNarrow(text, length);
  else
    narrow = Utf16ToUtf8(wide);
}

void DecodeDVBTextA(const BYTE* text, size_t length, char* out, size_t outBytes) {
  if (!out || outBytes == 0) return;
  std::string s = DecodeDVBTextNarrow(text, length);
  size_t n = s.size() < outBytes - 1 ? s.size() : outBytes - 1;
  while (n > 0 && n < s.size() && (static_cast<BYTE>(s[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

LONGLONG BcdDurationSeconds(DWORD bcd) {
  int digits[6];
  for (int i = 0; i < 6; ++i) {
    digits[i] = (bcd >> (20 - 4 * i)) & 0xF;
    if (digits[i] > 9) return -1;
  }
  return (digits[0] * 10 + digits[1]) * 3600LL + (digits[2] * 10 + digits[3]) * 60 + digits[4] * 10 + digits[5];
}

LONGLONG MjdBcdToUtc(WORD mjd, DWORD bcdTime) {
  LONGLONG seconds = BcdDurationSeconds(bcdTime);
  if (seconds < 0) return -1;
  // MJD 40587 is 1970-01-01.
  return (static_cast<LONGLONG>(mjd) - 40587) * 86400 + seconds;
}

// tzset() reads the zone file each time, so it runs again only when TZ changes or a minute
// has passed (a changed /etc/localtime).
LONGLONG StandardOffsetWest() {
  static std::mutex lock;
  static std::string lastTz;
  static bool known = false, hadTz = false;
  static ULONGLONG lastSet = 0;
  std::lock_guard guard(lock);
  const char* tz = std::getenv("TZ");
  bool sameTz = known && (tz != nullptr) == hadTz && (!tz || lastTz == tz);
  ULONGLONG now = GetTickCount64();
  if (!sameTz || now - lastSet > 60000) {
    tzset();
    hadTz = tz != nullptr;
    lastTz = tz ? tz : "";
    lastSet = now;
    known = true;
  }
  return static_cast<LONGLONG>(timezone);
}

LONGLONG ShiftToLocalTime(LONGLONG utc) { return ShiftToLocalTime(utc, StandardOffsetWest()); }

LONGLONG ShiftToLocalTime(LONGLONG utc, LONGLONG standardOffsetWest) {
  LONGLONG shifted = utc - standardOffsetWest;
  // Within a billion years of 1970 the year fits gmtime's int: only beyond it can the call fail.
  constexpr LONGLONG kAlwaysBrokenDown = LONGLONG{1} << 55;
  if (shifted > -kAlwaysBrokenDown && shifted < kAlwaysBrokenDown) return shifted;
  time_t t = static_cast<time_t>(shifted);
  struct tm broken;
  if (!gmtime_r(&t, &broken)) return 0;
  return shifted;
}
