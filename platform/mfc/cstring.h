// CString: the framework's string, UTF-16 inside. CStringA: its narrow (UTF-8) sibling.
// Positions and lengths are in UTF-16 units, as Windows counts them in WCHARs.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win32/format.h"
#include "platform/win32/types.h"

class CString;
class CStringA;

namespace mfc_detail {
// Format arguments: strings go to the formatter as pointers, numbers and pointers as they are.
// Other types must convert to a string (a u16string_view becomes a CString that lives until the
// text is made) or do not compile: through "..." they would go as raw bytes.
template <typename T>
concept PlainFormatArg = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
                         std::is_array_v<T> || std::is_null_pointer_v<T>;
template <PlainFormatArg T>
inline const T& FormatArg(const T& value) {
  return value;
}
inline const WCHAR* FormatArg(const CString& value);
inline const char* FormatArg(const CStringA& value);
inline const WCHAR* FormatArg(const std::u16string& value) { return value.c_str(); }
inline const char* FormatArg(const std::string& value) { return value.c_str(); }
}  // namespace mfc_detail

class CString {
 public:
  CString() = default;
  CString(const WCHAR* text) : text_(text ? text : u"") {}
  CString(const WCHAR* text, int length);
  CString(WCHAR ch, int repeat = 1) : text_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  CString(const char* utf8);  // narrow text is UTF-8
  CString(std::u16string text) : text_(std::move(text)) {}
  CString(std::u16string_view text) : text_(text) {}
  CString(const CStringA& narrow);

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  WCHAR GetAt(int index) const { return text_.at(static_cast<size_t>(index)); }
  void SetAt(int index, WCHAR ch) { text_.at(static_cast<size_t>(index)) = ch; }
  WCHAR operator[](int index) const { return GetAt(index); }
  const WCHAR* GetString() const { return text_.c_str(); }
  operator const WCHAR*() const { return text_.c_str(); }
  const std::u16string& str() const { return text_; }
  std::string ToUtf8() const;

  // Format and AppendFormat take CString arguments directly for %s.
  template <typename... Args>
  void Format(const WCHAR* format, const Args&... args) {
    text_ = FormatW(format, mfc_detail::FormatArg(args)...);
  }
  template <typename... Args>
  void AppendFormat(const WCHAR* format, const Args&... args) {
    text_ += FormatW(format, mfc_detail::FormatArg(args)...);
  }
  void FormatV(const WCHAR* format, va_list args);
  void AppendFormatV(const WCHAR* format, va_list args);

  // Searches return a zero-based position or -1.
  int Find(WCHAR ch, int start = 0) const;
  int Find(const WCHAR* sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  int FindOneOf(const WCHAR* set) const;

  // Out-of-range positions and counts are clamped, never an error.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const WCHAR* set) const;
  CString SpanExcluding(const WCHAR* set) const;

  CString& Trim();
  CString& Trim(WCHAR ch);
  CString& Trim(const WCHAR* set);
  CString& TrimLeft();
  CString& TrimLeft(WCHAR ch);
  CString& TrimLeft(const WCHAR* set);
  CString& TrimRight();
  CString& TrimRight(WCHAR ch);
  CString& TrimRight(const WCHAR* set);

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  // -1, 0 or 1; Compare by code unit, CompareNoCase with simple case folding.
  int Compare(const WCHAR* other) const;
  int CompareNoCase(const WCHAR* other) const;

  int Replace(WCHAR from, WCHAR to);
  int Replace(const WCHAR* from, const WCHAR* to);
  int Remove(WCHAR ch);
  int Insert(int index, WCHAR ch);
  int Insert(int index, const WCHAR* text);
  int Delete(int index, int count = 1);

  // Next token after `start` (skipping leading delimiters); `start` becomes -1 at the end.
  CString Tokenize(const WCHAR* delimiters, int& start) const;

  // Direct buffer access: write at most GetLength() (or minLength) units, then ReleaseBuffer.
  WCHAR* GetBuffer();
  WCHAR* GetBuffer(int minLength);
  WCHAR* GetBufferSetLength(int length);
  // newLength -1: the text ends at the first NUL written into the buffer.
  void ReleaseBuffer(int newLength = -1);

  CString& operator=(const WCHAR* text) {
    text_ = text ? text : u"";
    return *this;
  }
  CString& operator=(WCHAR ch) {
    text_.assign(1, ch);
    return *this;
  }
  CString& operator=(const char* utf8) { return *this = CString(utf8); }
  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  CString& operator+=(const WCHAR* text) {
    if (text) text_ += text;
    return *this;
  }
  CString& operator+=(WCHAR ch) {
    text_ += ch;
    return *this;
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend CString operator+(const CString& a, const WCHAR* b) { return CString(a.text_ + (b ? b : u"")); }
  friend CString operator+(const WCHAR* a, const CString& b) { return CString((a ? a : u"") + b.text_); }
  friend CString operator+(const CString& a, WCHAR b) { return CString(a.text_ + b); }
  friend CString operator+(WCHAR a, const CString& b) { return CString(a + b.text_); }

  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, const WCHAR* b) { return a.Compare(b) == 0; }
  friend auto operator<=>(const CString& a, const CString& b) { return a.text_ <=> b.text_; }
  friend auto operator<=>(const CString& a, const WCHAR* b) { return a.Compare(b) <=> 0; }

 private:
  std::u16string text_;
};

// Narrow string; the text is UTF-8.
class CStringA {
 public:
  CStringA() = default;
  CStringA(const char* text) : text_(text ? text : "") {}
  CStringA(const char* text, int length) : text_(text, length > 0 ? static_cast<size_t>(length) : 0) {}
  CStringA(std::string text) : text_(std::move(text)) {}
  explicit CStringA(const WCHAR* text);
  explicit CStringA(const CString& text);

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  const char* GetString() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }
  const std::string& str() const { return text_; }

  template <typename... Args>
  void Format(const char* format, const Args&... args) {
    text_ = FormatA(format, mfc_detail::FormatArg(args)...);
  }
  char* GetBuffer(int minLength = 0);
  void ReleaseBuffer(int newLength = -1);

  CStringA& operator+=(const CStringA& other) {
    text_ += other.text_;
    return *this;
  }
  CStringA& operator+=(const char* text) {
    if (text) text_ += text;
    return *this;
  }
  friend bool operator==(const CStringA& a, const CStringA& b) { return a.text_ == b.text_; }
  friend auto operator<=>(const CStringA& a, const CStringA& b) { return a.text_ <=> b.text_; }

 private:
  std::string text_;
};

namespace mfc_detail {
inline const WCHAR* FormatArg(const CString& value) { return value.GetString(); }
inline const char* FormatArg(const CStringA& value) { return value.GetString(); }
}  // namespace mfc_detail

template <>
struct std::hash<CString> {
  size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

CORVEXA_EXPORT_END
