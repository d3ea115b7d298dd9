/*
 * Turns numbers, GUIDs and the current time into text and back where a reverse is offered,
 * converts between UTF-8 and UTF-16, and splits strings. The functions are free-standing, keep no
 * state between calls and can be called in any order. Results are built in standard strings and
 * then wrapped in a CString, or copied to the heap where the caller wants a raw pointer.
 */
#include "player/base/text_utils.h"

#include <algorithm>
#include <ctime>

#include "platform/win32/clock.h"
#include "platform/win32/format.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace KORVAN::UTIL {

namespace {
// Counted in UTF-16 units after conversion; a stamp such as "2024-06-12 12:00:10" fills it
// exactly.
constexpr size_t kTimeStampMaxUnits = 19;
constexpr size_t kGuidTextLength = 38;  // braces included
}  // namespace

CString IntToText(INT value) { return CString(FormatW(u"%d", value)); }

CString DwordToText(DWORD value) { return CString(FormatW(u"%u", value)); }

CString LongToText(LONG value) { return CString(FormatW(u"%ld", value)); }

CString FloatToText(double value) { return CString(FormatW(u"%.02f", value)); }

INT TextToInt(const CString& text) { return _wtoi(text); }

LONG TextToLong(const CString& text) { return _wtol(text); }

CString NarrowToText(const char* narrow) { return CString(Utf8ToUtf16(narrow != nullptr ? narrow : "")); }

char* WideToAnsi(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  const std::string narrow = Utf16ToUtf8(text);
  // Sized from the converted bytes, not from the wide units: one accented letter can take two
  // bytes in UTF-8.
  char* copy = new char[narrow.size() + 1];
  std::copy(narrow.begin(), narrow.end(), copy);
  copy[narrow.size()] = '\0';
  return copy;
}

WCHAR* AnsiToWide(const char* narrow) {
  if (narrow == nullptr) return nullptr;
  const std::u16string wide = Utf8ToUtf16(narrow);
  WCHAR* copy = new WCHAR[wide.size() + 1];
  std::copy(wide.begin(), wide.end(), copy);
  copy[wide.size()] = u'\0';
  return copy;
}

BSTR TextToBstr(const CString& text) { return SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength())); }

CString TimeStampText(const CString& prefix, const CString& pattern, const CString& suffix) {
  const std::time_t now = static_cast<std::time_t>(ClockNow());
  std::tm local{};
  std::u16string stamp;
  if (localtime_r(&now, &local) != nullptr && !pattern.IsEmpty()) {
    const std::string format = pattern.ToUtf8();
    // Room for any sensible pattern; the result is cut afterwards.
    char buffer[256];
    // strftime returns 0 when the text and its terminator do not fit, and the buffer is then
    // unspecified. Taking exactly length characters turns that case into an empty stamp between
    // prefix and suffix.
    const size_t length = std::strftime(buffer, sizeof(buffer), format.c_str(), &local);
    stamp = Utf8ToUtf16(std::string_view(buffer, length));
    if (stamp.size() > kTimeStampMaxUnits) stamp.resize(kTimeStampMaxUnits);
  }
  return CString(prefix.str() + stamp + suffix.str());
}

bool EndsWith(const CString& text, const CString& suffix) {
  const std::u16string& whole = text.str();
  const std::u16string& end = suffix.str();
  // The size test must come first: with a longer suffix the subtraction would wrap round and
  // compare would throw.
  return end.size() <= whole.size() && whole.compare(whole.size() - end.size(), end.size(), end) == 0;
}

// "a;b;" gives "a", "b" and an empty part, and an empty text gives one empty part.
void SplitToArray(const CString& text, WCHAR separator, CStringArray& parts) {
  parts.RemoveAll();
  const std::u16string& whole = text.str();
  size_t from = 0;
  for (;;) {
    const size_t at = whole.find(separator, from);
    if (at == std::u16string::npos) {
      parts.Add(CString(whole.substr(from)));
      return;
    }
    parts.Add(CString(whole.substr(from, at - from)));
    from = at + 1;
  }
}

BOOL SplitToVector(const CString& text, WCHAR separator, std::vector<CString>& parts) {
  if (text.IsEmpty()) return 0;
  const std::u16string& whole = text.str();
  size_t from = 0;
  while (from <= whole.size()) {
    size_t at = whole.find(separator, from);
    if (at == std::u16string::npos) at = whole.size();
    if (at > from) parts.emplace_back(whole.substr(from, at - from));
    // Past the last part this becomes size + 1, which ends the loop. "a;;b" appends "a" and "b"; a
    // text of separators alone appends nothing yet still returns 1.
    from = at + 1;
  }
  return 1;
}

CString GuidToText(const GUID& guid) {
  return CString(FormatW(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                         guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                         guid.Data4[6], guid.Data4[7]));
}

BOOL TextToGuid(const CString& text, GUID* guid) {
  if (guid == nullptr) return 0;
  const std::u16string& value = text.str();
  // Checked in full before anything is read, so a short or damaged text cannot be read past.
  if (value.size() != kGuidTextLength || value.front() != u'{' || value.back() != u'}') return 0;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    // Dash positions count the opening brace: 1 + 8 = 9, then four digits and a dash further each
    // time, 14, 19 and 24.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const WCHAR ch = value[i];
    const bool hex = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
    if (dash ? ch != u'-' : !hex) return 0;
  }
  const std::optional<GUID> parsed = GuidFromString(value);
  if (!parsed) return 0;
  *guid = *parsed;
  return 1;
}

}  // namespace KORVAN::UTIL
