/*
 * Scans a translated format one conversion at a time and uses the built-in fallback unless the
 * single conversion matches the argument type.
 */
#include "player/ui/pages/routing/resource_format.h"

bool IsSingleConversionFormat(const CString& format, char16_t kind) {
  const WCHAR* p = format.GetString();
  int conversions = 0;
  while (*p != 0) {
    if (*p++ != u'%') continue;
    if (*p == u'%') {
      ++p;
      continue;
    }
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') ++p;
    while (*p >= u'0' && *p <= u'9') ++p;
    if (*p == u'.') {
      ++p;
      while (*p >= u'0' && *p <= u'9') ++p;
    }
    // Also rejects a lone percent sign at the end, where p is on the terminator, and length
    // prefixes: "%ls" fails for kind s.
    if (*p != kind) return false;
    ++p;
    ++conversions;
  }
  return conversions == 1;
}

CString FormatResourceText(const CString& format, const char16_t* fallback, const CString& value) {
  CString text;
  text.Format(IsSingleConversionFormat(format, u's') ? format.GetString() : fallback, value);
  return text;
}

CString FormatResourceText(const CString& format, const char16_t* fallback, int value) {
  CString text;
  text.Format(IsSingleConversionFormat(format, u'd') ? format.GetString() : fallback, value);
  return text;
}
