/*
 * Checks a translated printf-style text against the kinds of arguments its caller passes, then
 * formats either that text or the built-in one. The check walks the format once, and each
 * conversion or star that needs an argument takes the next letter of the kinds list. The arguments
 * themselves are read only after the format has been chosen. The set of text ids already reported
 * is shared by all callers, so a mutex guards it.
 */
#include "player/shell/checked_format.h"

#include <cstdarg>
#include <mutex>
#include <set>

#include "platform/win32/format.h"
#include "player/base/log_tracker.h"

namespace {
bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Takes the next argument, which must be of `kind`.
bool Take(std::u16string_view kinds, size_t* next, char16_t kind) {
  // The bounds test comes first, so a format that wants more than the list holds fails without
  // reading past its end.
  if (*next >= kinds.size() || kinds[*next] != kind) return false;
  ++*next;
  return true;
}
}  // namespace

// With kinds "dds", "%-*d %s" fits: the star takes the first 'd', the conversion the second, and
// %s the 's'. With "ds" it fails, because after the star %d meets the 's'.
bool FormatFitsArguments(std::u16string_view format, std::u16string_view kinds) {
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    if (++i >= format.size()) return false;
    if (format[i] == u'%') continue;
    while (i < format.size() && IsFlag(format[i])) ++i;
    // A star makes the formatter read an integer argument before the value itself, so it uses up a
    // 'd' of its own.
    if (i < format.size() && format[i] == u'*') {
      if (!Take(kinds, &next, u'd')) return false;
      ++i;
    }
    while (i < format.size() && IsDigit(format[i])) ++i;
    if (i < format.size() && format[i] == u'.') {
      ++i;
      if (i < format.size() && format[i] == u'*') {
        if (!Take(kinds, &next, u'd')) return false;
        ++i;
      }
      while (i < format.size() && IsDigit(format[i])) ++i;
    }
    // Length modifiers: 'h', 'l' and 'w' keep 32 bits here; anything wider does not fit.
    while (i < format.size() && (format[i] == u'h' || format[i] == u'l' || format[i] == u'w')) {
      if (format[i] == u'l' && i + 1 < format.size() && format[i + 1] == u'l') return false;
      ++i;
    }
    // The text ended inside a conversion, as in "50%-", so there is no conversion letter to match.
    if (i >= format.size()) return false;
    switch (format[i]) {
      case u'd': case u'i': case u'u': case u'o': case u'x': case u'X': case u'c': case u'C':
        if (!Take(kinds, &next, u'd')) return false;
        break;
      case u's': case u'S':
        if (!Take(kinds, &next, u's')) return false;
        break;
      default:
        return false;  // floats, pointers, %n, 64-bit and unknown conversions
    }
  }
  return true;
}

std::u16string FormatResourceText(int textId, const std::u16string& text, const char16_t* defaultText,
                                  const char16_t* kinds, ...) {
  const char16_t* format = text.c_str();
  if (!FormatFitsArguments(text, kinds)) {
    format = defaultText;
    static std::mutex lock;
    static std::set<int> reported;
    std::lock_guard guard(lock);
    // insert reports true only the first time an id is added, which keeps a text that is shown
    // repeatedly from filling the log.
    if (reported.insert(textId).second) {
      KORVAN::LOG::NamedLogger* logger = KORVAN::LOG::GetLogger(u"CMainFrame");
      KORVAN::LOG::LogError(logger, u"Language text %d does not fit its arguments; the built-in text is shown.",
                            textId);
      KORVAN::LOG::ReleaseLogger(logger);
    }
  }
  va_list args;
  va_start(args, kinds);
  std::u16string result = FormatWV(format, args);
  va_end(args);
  return result;
}
