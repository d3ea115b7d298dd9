/*
 * Implements conversion, search, slicing, trimming, replacement, tokens and raw buffer access for
 * a UTF-16 string and its narrow UTF-8 sibling. Pointers to sets and search text go through View,
 * which turns null into empty text. Positions are checked or clamped before they become size_t,
 * since a negative int would turn into a huge offset. Left, Right and the Span methods come down
 * to Mid and return new strings, while the trims and replacements edit in place. A caller that
 * writes through GetBuffer must finish with ReleaseBuffer, which sets the final length.
 */
#include "platform/mfc/cstring.h"

#include <algorithm>

#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

std::u16string_view View(const WCHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// The range from \t to \r also takes in line feed, vertical tab and form feed; wider Unicode
// spaces such as U+00A0 are not trimmed.
bool IsSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

}  // namespace

// Copies exactly length units, NULs included, so text needs no terminator; null or a length of
// zero or less gives an empty string.
CString::CString(const WCHAR* text, int length) {
  if (text && length > 0) text_.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* utf8) : text_(utf8 ? Utf8ToUtf16(utf8) : std::u16string()) {}

CString::CString(const CStringA& narrow) : text_(Utf8ToUtf16(narrow.str())) {}

std::string CString::ToUtf8() const { return Utf16ToUtf8(text_); }

void CString::FormatV(const WCHAR* format, va_list args) { text_ = FormatWV(format, args); }

void CString::AppendFormatV(const WCHAR* format, va_list args) { text_ += FormatWV(format, args); }

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t at = text_.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

// Unlike the single-unit overload, start may equal the length: an empty sub is found there, so
// Find(u"", 3) on "abc" gives 3.
int CString::Find(const WCHAR* sub, int start) const {
  if (start < 0 || start > GetLength() || !sub) return -1;
  size_t at = text_.find(View(sub), static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(WCHAR ch) const {
  size_t at = text_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const WCHAR* set) const {
  size_t at = text_.find_first_of(View(set));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // first is clamped before count, because the room left for count depends on it: Mid(2, 9) on
  // "abcd" cuts 9 to 2 and gives "cd".
  first = Clamp(first, 0, GetLength());
  count = Clamp(count, 0, GetLength() - first);
  return CString(text_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  count = Clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(const WCHAR* set) const {
  size_t end = text_.find_first_not_of(View(set));
  return Left(end == std::u16string::npos ? GetLength() : static_cast<int>(end));
}

CString CString::SpanExcluding(const WCHAR* set) const {
  size_t end = text_.find_first_of(View(set));
  return Left(end == std::u16string::npos ? GetLength() : static_cast<int>(end));
}

CString& CString::TrimLeft() {
  auto it = std::find_if_not(text_.begin(), text_.end(), IsSpace);
  text_.erase(text_.begin(), it);
  return *this;
}

CString& CString::TrimLeft(WCHAR ch) {
  const WCHAR set[2] = {ch, 0};
  return TrimLeft(set);
}

CString& CString::TrimLeft(const WCHAR* set) {
  size_t start = text_.find_first_not_of(View(set));
  text_.erase(0, start == std::u16string::npos ? text_.size() : start);
  return *this;
}

CString& CString::TrimRight() {
  auto it = std::find_if_not(text_.rbegin(), text_.rend(), IsSpace);
  // base() is the position just after the last non-space unit; if the text is all spaces it equals
  // begin(), and everything is erased.
  text_.erase(it.base(), text_.end());
  return *this;
}

CString& CString::TrimRight(WCHAR ch) {
  const WCHAR set[2] = {ch, 0};
  return TrimRight(set);
}

CString& CString::TrimRight(const WCHAR* set) {
  size_t last = text_.find_last_not_of(View(set));
  text_.erase(last == std::u16string::npos ? 0 : last + 1);
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const WCHAR* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::MakeUpper() {
  for (auto& c : text_) c = towupper16(c);
  return *this;
}

CString& CString::MakeLower() {
  for (auto& c : text_) c = towlower16(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(text_.begin(), text_.end());
  return *this;
}

int CString::Compare(const WCHAR* other) const { return Sign(text_.compare(View(other))); }

int CString::CompareNoCase(const WCHAR* other) const {
  return Sign(_wcsicmp16(text_.c_str(), other ? other : u""));
}

int CString::Replace(WCHAR from, WCHAR to) {
  int count = 0;
  for (auto& c : text_) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const WCHAR* from, const WCHAR* to) {
  std::u16string_view old = View(from);
  std::u16string_view replacement = View(to);
  // An empty pattern would match at every position without moving pos on, so the loop below would
  // never end.
  if (old.empty()) return 0;
  int count = 0;
  std::u16string result;
  size_t pos = 0;
  // The search resumes after the match in the old text, so replacements are not scanned again:
  // "aa" to "b" in "aaa" gives "ba" and a count of 1.
  for (size_t at; (at = text_.find(old, pos)) != std::u16string::npos; pos = at + old.size()) {
    result.append(text_, pos, at - pos);
    result.append(replacement);
    ++count;
  }
  if (count == 0) return 0;
  result.append(text_, pos);
  text_ = std::move(result);
  return count;
}

int CString::Remove(WCHAR ch) {
  size_t before = text_.size();
  std::erase(text_, ch);
  return static_cast<int>(before - text_.size());
}

int CString::Insert(int index, WCHAR ch) {
  const WCHAR text[2] = {ch, 0};
  return Insert(index, text);
}

int CString::Insert(int index, const WCHAR* text) {
  index = Clamp(index, 0, GetLength());
  text_.insert(static_cast<size_t>(index), View(text));
  return GetLength();
}

int CString::Delete(int index, int count) {
  index = std::max(index, 0);
  if (count > 0 && index < GetLength()) {
    text_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  }
  return GetLength();
}

// Start with 0 and pass the same variable back until it is -1. On "a,b" with "," the calls give
// "a" with start 2, then "b" with start 4, which is past the end, so the third call returns an
// empty string and sets -1. Runs of delimiters are skipped, so a token found is never empty.
CString CString::Tokenize(const WCHAR* delimiters, int& start) const {
  if (start >= 0 && start < GetLength()) {
    std::u16string_view set = View(delimiters);
    size_t from = text_.find_first_not_of(set, static_cast<size_t>(start));
    if (from != std::u16string::npos) {
      size_t end = text_.find_first_of(set, from);
      if (end == std::u16string::npos) end = text_.size();
      // One past the delimiter that ended the token, as the framework's Tokenize does.
      start = static_cast<int>(end) + 1;
      return CString(text_.substr(from, end - from));
    }
  }
  start = -1;
  return CString();
}

WCHAR* CString::GetBuffer() { return text_.data(); }

// Growing changes the length itself and fills the new units with NULs, so the string reports the
// larger length until ReleaseBuffer cuts it.
WCHAR* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) text_.resize(static_cast<size_t>(minLength));
  return text_.data();
}

WCHAR* CString::GetBufferSetLength(int length) {
  text_.resize(static_cast<size_t>(std::max(length, 0)));
  return text_.data();
}

// Can only shorten: a newLength past the current size is cut to that size, and with -1 a buffer
// without a NUL keeps its whole length.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    size_t end = text_.find(u'\0');
    if (end != std::u16string::npos) text_.resize(end);
  } else {
    text_.resize(std::min(static_cast<size_t>(newLength), text_.size()));
  }
}

CStringA::CStringA(const WCHAR* text) : text_(Utf16ToUtf8(View(text))) {}

CStringA::CStringA(const CString& text) : text_(text.ToUtf8()) {}

// minLength counts UTF-8 bytes, not characters: one é takes 2.
char* CStringA::GetBuffer(int minLength) {
  if (minLength > GetLength()) text_.resize(static_cast<size_t>(minLength));
  return text_.data();
}

void CStringA::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    size_t end = text_.find('\0');
    if (end != std::string::npos) text_.resize(end);
  } else {
    text_.resize(std::min(static_cast<size_t>(newLength), text_.size()));
  }
}
