/*
 * Converts GUIDs to their text form and back. One formatter and one parser serve both the UTF-16
 * and the narrow functions, so the two stay in step. Parsing gives nullopt for a wrong length, a
 * misplaced brace or dash, or a character that is not a hex digit.
 */
#include "platform/com/guid.h"

#include <array>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Field order of the text form: Data1 (4 bytes), Data2, Data3 (2 each), Data4[0..1], Data4[2..7].
std::array<char, 38> formatGuid(const GUID& g) {
  // Exactly filled: 2 braces, 4 dashes and 32 digits make 38, with no terminator.
  std::array<char, 38> out{};
  size_t pos = 0;
  auto put = [&](uint64_t value, int digits) {
    // Highest digit first: put(0x1A2B, 4) shifts by 12, 8, 4 and 0 and writes 1A2B.
    for (int i = digits - 1; i >= 0; --i) out[pos++] = kHex[(value >> (i * 4)) & 0xF];
  };
  out[pos++] = '{';
  put(g.Data1, 8);
  out[pos++] = '-';
  put(g.Data2, 4);
  out[pos++] = '-';
  put(g.Data3, 4);
  out[pos++] = '-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  out[pos++] = '-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  out[pos++] = '}';
  return out;
}

int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

template <class Char>
std::optional<GUID> parseGuid(std::basic_string_view<Char> text) {
  // A text of 38 characters must have both braces; one with a single brace has 37 and fails the
  // length test below.
  if (text.size() == 38) {
    if (text.front() != Char('{') || text.back() != Char('}')) return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  BYTE bytes[16];
  size_t byteCount = 0;
  for (size_t i = 0; i < 36;) {
    // The groups between these positions have even lengths, so reading text[i + 1] neither crosses
    // a dash nor passes the end.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != Char('-')) return std::nullopt;
      ++i;
      continue;
    }
    int hi = hexValue(static_cast<char32_t>(text[i]));
    int lo = hexValue(static_cast<char32_t>(text[i + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[byteCount++] = static_cast<BYTE>(hi * 16 + lo);
    i += 2;
  }
  // The text lists Data1..Data3 most significant byte first.
  GUID g{};
  g.Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  // Data4 is a plain byte array, so its bytes keep the order of the text.
  std::memcpy(g.Data4, bytes + 8, 8);
  return g;
}

}  // namespace

std::u16string GuidToString(const GUID& guid) {
  auto text = formatGuid(guid);
  return std::u16string(text.begin(), text.end());
}

std::string GuidToStringA(const GUID& guid) {
  auto text = formatGuid(guid);
  return std::string(text.begin(), text.end());
}

std::optional<GUID> GuidFromString(std::u16string_view text) { return parseGuid(text); }

std::optional<GUID> GuidFromStringA(std::string_view text) { return parseGuid(text); }
