// The printf conversions of a text in order ("%s", "%-5d", "%I64u", "%%"): what a translated text
// must keep of the original's. Plain code rather than std::regex, which costs a test unit seconds
// to compile.
#pragma once

#include <cstring>
#include <string>
#include <vector>

// Each match of %[-+ #0]*[0-9]*(\.[0-9]+)?(l|I64)?[dsSuxXc%], left to right, not overlapping.
inline std::vector<std::string> PrintfConversions(const std::string& text) {
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  std::vector<std::string> found;
  size_t at = 0;
  while ((at = text.find('%', at)) != std::string::npos) {
    size_t end = at + 1;
    while (end < text.size() && std::strchr("-+ #0", text[end]) != nullptr && text[end] != '\0') ++end;
    while (digit(end)) ++end;
    if (end < text.size() && text[end] == '.' && digit(end + 1)) {
      ++end;
      while (digit(end)) ++end;
    }
    if (end < text.size() && text[end] == 'l') {
      ++end;
    } else if (text.compare(end, 3, "I64") == 0) {
      end += 3;
    }
    if (end < text.size() && text[end] != '\0' && std::strchr("dsSuxXc%", text[end]) != nullptr) {
      found.push_back(text.substr(at, end + 1 - at));
      at = end + 1;
    } else {
      ++at;
    }
  }
  return found;
}
