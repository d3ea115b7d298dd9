/*
 * Loads, edits, queries and saves XML trees through DOM-style handles laid over pugixml, taking
 * and giving UTF-16 while the tree itself holds UTF-8. Loading turns its input into UTF-8 and ends
 * in one routine that parses and checks a fresh tree, which replaces the current one only when it
 * passes; a failure leaves an empty document and a filled-in parse error. Handles share ownership
 * of their tree, and nodes taken out of it are parked under a holder element instead of freed, so
 * navigation, queries and saving all have to step around that holder. Saving uses the writer here,
 * not pugixml's.
 */
#include "platform/msxml/xmldom.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "platform/win32/format.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

namespace xmldom_detail {

// One loaded or built tree. The holder element, always the document's last child once it
// exists, parks detached nodes so that pugixml never frees a node a handle may still name.
struct DocumentState {
  // Handles reach this through a shared pointer, so a tree lives until its last handle goes, even
  // after the document object has loaded something else.
  pugi::xml_document doc;
  // Null until the first node is created or detached. What is parked below it is freed only
  // together with the whole tree.
  pugi::xml_node holder;

  // Made on first use, so a document that is only read never gets one. Being last is a rule other
  // code leans on: sibling walks stop at it, and appendChild inserts in front of it.
  pugi::xml_node ensureHolder() {
    if (!holder) {
      holder = doc.append_child(pugi::node_element);
      holder.set_name("corvexa-detached");
    }
    return holder;
  }
};

}  // namespace xmldom_detail

using xmldom_detail::DocumentState;

namespace {

// Fragment mode keeps text outside the top-level element, so that it can be rejected below.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments | pugi::parse_fragment;
// 256 MiB. The limit goes to the file reader, and load() reports a file over it as too large.
constexpr size_t kMaxFileBytes = 256u << 20;

std::string narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

bool isControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Clearing the lowest bit of the third byte matches BE and BF in one test. The size check comes
// first, so a sequence cut off at the end is not read past.
bool isNonCharacter(std::string_view text, size_t at) {
  // U+FFFE and U+FFFF: EF BF BE / EF BF BF.
  return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEF &&
         static_cast<unsigned char>(text[at + 1]) == 0xBF && (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

// Where the first character XML 1.0 cannot carry starts (bytes that are not UTF-8, control
// characters, surrogates, code points past U+10FFFF, U+FFFE, U+FFFF); npos when there is none.
// Character references can name all of them, so parsed values are checked too.
size_t firstNonXmlCharacter(std::string_view text) {
  // Printable ASCII, tab, LF and CR: the bulk of every file, skipped in a tight loop.
  static constexpr auto kPlain = [] {
    // Built at compile time. Bytes from 0x80 up stay false, so each multi-byte sequence leaves the
    // fast loop and is decoded in full.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = true;
    plain['\t'] = plain['\n'] = plain['\r'] = true;
    return plain;
  }();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const bool* plain = kPlain.data();  // indexed directly: this loop sees every byte of every file
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    while (i < size && plain[bytes[i]]) ++i;
    if (i == size) break;
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      if (isControl(c)) return i;
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned long codePoint = 0;
    // C0 and C1 are left out because they could only start an overlong two-byte form, which is why
    // the overlong test further down looks at lengths 3 and 4 only.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      codePoint = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      codePoint = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      codePoint = c & 0x07;
    } else {
      return i;
    }
    // A sequence cut off by the end of the text counts as bad at its first byte, so the loop below
    // never reads past the end.
    if (i + length > size) return i;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return i;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then 0x20AC,
      // the euro sign.
      codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
    }
    // A character must use its shortest form. E0 80 80 decodes to 0 with length 3, which is below
    // 0x800, so it is refused.
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFE ||
        codePoint == 0xFFFF)
      return i;
    i += length;
  }
  return std::string_view::npos;
}

// Whether a name comes twice. An element has a handful of attributes: compared pairwise, which
// costs less than sorting them (every element of every file loaded comes here); many are sorted.
bool hasRepeatedName(std::vector<std::string_view>& names) {
  // Sorting reorders the caller's vector, so the order of names must not be relied on after this
  // call. Equal names end up next to each other, which is all adjacent_find can see.
  if (names.size() > 16) {
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }
  for (size_t a = 0; a < names.size(); ++a)
    for (size_t b = a + 1; b < names.size(); ++b)
      if (names[a].size() == names[b].size() && std::memcmp(names[a].data(), names[b].data(), names[a].size()) == 0)
        return true;
  return false;
}

bool isXmlText(const char* value) { return firstNonXmlCharacter(value) == std::string_view::npos; }

// What XML 1.0 cannot carry at all (control characters, U+FFFE, U+FFFF) is dropped from values
// as they are set, so the saved file loads again and holds what the tree holds.
std::string cleanValue(std::u16string_view text) {
  // The string is compacted in place: kept never runs ahead of i, so no byte is overwritten before
  // it has been read.
  std::string out = Utf16ToUtf8(text);
  size_t kept = 0;
  for (size_t i = 0; i < out.size();) {
    if (isControl(static_cast<unsigned char>(out[i]))) {
      ++i;
    } else if (isNonCharacter(out, i)) {
      i += 3;
    } else {
      out[kept++] = out[i++];
    }
  }
  out.resize(kept);
  return out;
}

// A null pointer is read as empty text.
std::u16string wide(const char* text) { return Utf8ToUtf16(text ? text : ""); }

// Works on single UTF-16 units. Both halves of a surrogate pair lie above 0xC0, so names with
// characters past U+FFFF pass. The multiplication and division signs, D7 and F7, are the gaps in
// the Latin letters.
bool isNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0xFFFE && c != 0xFFFF);
}

bool isNameChar(char16_t c) {
  return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7;
}

bool isValidName(std::u16string_view name) {
  if (name.empty() || !isNameStart(name[0])) return false;
  for (char16_t c : name.substr(1))
    if (!isNameChar(c)) return false;
  return true;
}

// Matches the processing instruction that loadUtf8 puts in place of pugixml's own declaration
// node, and also one made by createProcessingInstruction with the target "xml". A raw
// node_declaration does not match.
bool isDeclaration(pugi::xml_node node) {
  return node.type() == pugi::node_pi && std::string_view(node.name()) == "xml";
}

// The top-level child of the holder that contains node, or a null node when node is in the tree.
pugi::xml_node detachedTop(const DocumentState& state, pugi::xml_node node) {
  // Needed before the walk: the document node has a null parent, which would compare equal to a
  // null holder and make an attached node look detached.
  if (!state.holder) return {};
  for (pugi::xml_node n = node; n; n = n.parent())
    if (n.parent() == state.holder) return n;
  return {};
}

// Document-order walk without recursion, so deeply nested input cannot exhaust the stack.
void appendText(pugi::xml_node top, pugi::xml_node holder, std::string& out) {
  pugi::xml_node node = top.first_child();
  while (node) {
    bool descend = false;
    // The holder is stepped over without going down into it, so parked text does not show up in
    // the document's text. A null holder matches no node and leaves the walk unfiltered.
    if (node != holder) {
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
      descend = node.type() == pugi::node_element && node.first_child();
    }
    if (descend) {
      node = node.first_child();
      continue;
    }
    while (node != top && !node.next_sibling()) node = node.parent();
    // The climb above ends at top once its last descendant is done; going on to a sibling from
    // there would collect text outside the subtree.
    if (node == top) break;
    node = node.next_sibling();
  }
}

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The value of the "encoding" pseudo-attribute of declaration data, lower-cased; empty if none.
std::string encodingOf(std::string_view data) {
  // Runs on declarations not yet checked for form, so every missing piece (no "=", no quote, no
  // closing quote) gives an empty result instead of an error.
  size_t at = data.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t i = at + 8;
  auto skipBlanks = [&] {
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  };
  skipBlanks();
  if (i >= data.size() || data[i] != '=') return {};
  ++i;
  skipBlanks();
  if (i >= data.size() || (data[i] != '"' && data[i] != '\'')) return {};
  char quote = data[i++];
  size_t end = data.find(quote, i);
  if (end == std::string_view::npos) return {};
  return lowerAscii(data.substr(i, end - i));
}

// The data of an "xml" declaration at the very start of text, without surrounding blanks.
std::optional<std::string_view> declarationData(std::string_view text) {
  // The length test makes text[5] readable. The blank required there keeps "<?xml-stylesheet" from
  // being taken for a declaration.
  if (text.size() < 6 || text.substr(0, 5) != "<?xml") return std::nullopt;
  char after = text[5];
  if (after != ' ' && after != '\t' && after != '\r' && after != '\n') return std::nullopt;
  size_t end = text.find("?>", 5);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view data = text.substr(5, end - 5);
  while (!data.empty() && (data.front() == ' ' || data.front() == '\t' || data.front() == '\r' || data.front() == '\n'))
    data.remove_prefix(1);
  while (!data.empty() && (data.back() == ' ' || data.back() == '\t' || data.back() == '\r' || data.back() == '\n'))
    data.remove_suffix(1);
  return data;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The data of an "xml" declaration as XML 1.0 allows it: the version ("1." and digits), then
// optionally the encoding (a letter, then letters, digits, ".", "_" or "-") and standalone ("yes"
// or "no"), in that order, each as name = quoted value, separated by blanks.
bool isWellFormedDeclaration(std::string_view data) {
  size_t i = 0;
  // Reads `name` = 'value' at i; false (i unchanged) when another name stands there.
  auto pseudoAttribute = [&](std::string_view name, std::string_view& value) {
    if (data.substr(i, name.size()) != name) return false;
    size_t k = i + name.size();
    while (k < data.size() && isBlank(data[k])) ++k;
    if (k >= data.size() || data[k] != '=') return false;
    ++k;
    while (k < data.size() && isBlank(data[k])) ++k;
    if (k >= data.size() || (data[k] != '"' && data[k] != '\'')) return false;
    const size_t end = data.find(data[k], k + 1);
    if (end == std::string_view::npos) return false;
    value = data.substr(k + 1, end - k - 1);
    // The position moves only once the whole pair has been read, so after a failed try the caller
    // can test for the next name at the same place.
    i = end + 1;
    return true;
  };
  auto skipBlanks = [&] {
    const size_t start = i;
    while (i < data.size() && isBlank(data[i])) ++i;
    return i > start;
  };
  auto isAsciiLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

  std::string_view value;
  if (!pseudoAttribute("version", value)) return false;
  // At least one digit must follow "1.", so "1.0" and "1.1" pass while "1." and "2.0" do not.
  if (value.size() < 3 || value.substr(0, 2) != "1." || !std::all_of(value.begin() + 2, value.end(), isDigit))
    return false;
  // The blank is remembered because it is required between pairs. In version="1.0"encoding="utf-8"
  // none is found, both optional parts are skipped, and the end test fails.
  bool blank = skipBlanks();
  if (blank && pseudoAttribute("encoding", value)) {
    if (value.empty() || !isAsciiLetter(value.front())) return false;
    for (char c : value)
      if (!isAsciiLetter(c) && !isDigit(c) && c != '.' && c != '_' && c != '-') return false;
    blank = skipBlanks();
  }
  // When no encoding was present, blank still holds the result from after the version, so
  // version="1.0" standalone="yes" is accepted.
  if (blank && pseudoAttribute("standalone", value)) {
    if (value != "yes" && value != "no") return false;
    skipBlanks();
  }
  // Whatever is left over, such as an unknown name or parts in the wrong order, makes the
  // declaration malformed.
  return i == data.size();
}

std::string utf16BytesToUtf8(std::span<const BYTE> bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    BYTE a = bytes[2 * i], b = bytes[2 * i + 1];
    // The bytes 3C 00 give 0x003C when read low byte first, and 00 3C gives the same unit when
    // bigEndian is set.
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return Utf16ToUtf8(units);
}

std::string latin1ToUtf8(std::span<const BYTE> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (BYTE b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // The top two bits go into the lead byte and the lower six into the next: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Callers test for success themselves; a value without its own case, zero included, comes out as
// E_FAIL.
HRESULT hresultFromErrno(int error) {
  switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS: return E_ACCESSDENIED;
    case ENOSPC: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case ENAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    default: return E_FAIL;
  }
}

// Writes beside the target and renames over it, so a failure leaves the old file whole.
HRESULT writeFileReplacing(const std::string& path, const std::string& bytes) {
  const int error = WriteFileReplacing(path, bytes);
  return error == 0 ? S_OK : hresultFromErrno(error);
}

void appendCharacterReference(std::string& out, unsigned char c) {
  out += "&#";
  // Pads to two digits, so a tab is written as "&#09;" and a carriage return as "&#13;".
  if (c < 10) out += '0';
  out += std::to_string(c);
  out += ';';
}

// Text as it must be written to read back the same: markup characters escaped, control
// characters as references, and CR as a reference too, as a parser turns a written CR into LF.
// Whitespace-only text is dropped on load, so when it is an element's whole content (a value,
// not indentation between elements) every character goes as a reference and survives; a lone
// line feed stays as it is, the line break writers put inside an element still empty.
void appendEscaped(std::string& out, std::string_view value, bool attribute, bool wholeWhitespaceValue) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      // Escaping it in text means the sequence "]]>", which XML forbids in character data, cannot
      // appear. Attribute values have no such rule.
      case '>':
        if (attribute)
          out += '>';
        else
          out += "&gt;";
        break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += '"';
        break;
      default:
        // Tab and line feed are plain in ordinary text but become references in attributes, where
        // a parser would turn them into spaces. Bytes of multi-byte characters are above this
        // range and go out unchanged.
        if (c < 0x20 && (attribute || wholeWhitespaceValue || (c != '\t' && c != '\n'))) {
          appendCharacterReference(out, c);
        } else if (c == ' ' && wholeWhitespaceValue) {
          appendCharacterReference(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

bool isWhitespaceValue(std::string_view value) {
  // An empty value needs no protection, and a lone line feed is taken as layout, so neither counts
  // as a value here.
  if (value.empty() || value == "\n") return false;
  return value.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// A comment cannot hold "--" or end with "-": a space goes after such a dash.
void appendComment(std::string& out, const char* value) {
  out += "<!--";
  for (const char* p = value; *p; ++p) {
    out += *p;
    // Looking one ahead is fine on the last character, as it then reads the terminating zero.
    // "a--b" is written as "a- -b" and "a-" as "a- ".
    if (*p == '-' && (p[1] == '-' || p[1] == 0)) out += ' ';
  }
  out += "-->";
}

// "]]>" cannot stand inside a CDATA section: the section is split between "]]" and ">".
void appendCdata(std::string& out, const char* value) {
  std::string_view rest(value);
  for (;;) {
    out += "<![CDATA[";
    const size_t end = rest.find("]]>");
    if (end == std::string_view::npos) {
      out += rest;
      out += "]]>";
      return;
    }
    // The cut falls after the two brackets: "a]]>b" gives a first section holding "a]]" and a
    // second holding ">b", which read back as the same text.
    out += rest.substr(0, end + 2);
    out += "]]>";
    rest.remove_prefix(end + 2);
  }
}

void appendOpenTag(std::string& out, pugi::xml_node element) {
  out += '<';
  out += element.name();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    // The quote character is escaped in this mode because the value is always written between
    // double quotes.
    appendEscaped(out, a.value(), true, false);
    out += '"';
  }
}

// One node and its subtree, without indentation; a walk without recursion, so nesting depth
// cannot exhaust the stack.
void appendNode(std::string& out, pugi::xml_node top) {
  pugi::xml_node node = top;
  for (;;) {
    switch (node.type()) {
      case pugi::node_element:
        appendOpenTag(out, node);
        // An element with children gets its closing tag later, in the climb below; one without is
        // closed here as "/>".
        if (node.first_child()) {
          out += '>';
          node = node.first_child();
          continue;
        }
        out += "/>";
        break;
      case pugi::node_pcdata: {
        // Only text that is the sole child of an element counts as a whole value. Blanks beside
        // other nodes are written as they are.
        const pugi::xml_node parent = node.parent();
        const bool wholeValue = parent.type() == pugi::node_element && !node.previous_sibling() &&
                                !node.next_sibling() && isWhitespaceValue(node.value());
        appendEscaped(out, node.value(), false, wholeValue);
        break;
      }
      case pugi::node_cdata: appendCdata(out, node.value()); break;
      case pugi::node_comment: appendComment(out, node.value()); break;
      case pugi::node_pi:
      case pugi::node_declaration:
        out += "<?";
        out += node.name();
        if (*node.value()) {
          out += ' ';
          out += node.value();
        }
        out += "?>";
        break;
      default: break;
    }
    // Each step up leaves an element whose last child is done, so this is where closing tags are
    // written, innermost first. Stopping at top keeps its own siblings out of the output.
    while (node != top && !node.next_sibling()) {
      node = node.parent();
      out += "</";
      out += node.name();
      out += '>';
    }
    if (node == top) break;
    node = node.next_sibling();
  }
}

// Parses as a double, rounds, then checks the range, so fractions and exponents are accepted:
// "1e2" gives 100. Halves go to the even neighbour, so "2.5" gives 2 and "3.5" gives 4.
template <typename T>
std::optional<T> roundedInteger(std::u16string_view text) {
  std::optional<double> value = XmlTextToDouble(text);
  if (!value) return std::nullopt;
  double rounded = std::nearbyint(*value);  // the default rounding mode is half to even
  // Tested after rounding and before the cast, which would be undefined out of range. For a byte,
  // "255.4" rounds to 255 and passes, while "255.5" rounds to 256 and is refused.
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(rounded);
}

}  // namespace

std::optional<double> XmlTextToDouble(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string s;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    s += static_cast<char>(c);
  }
  // Accept only [+-] digits [. digits] [e [+-] digits]; from_chars alone would take "inf".
  size_t i = 0;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading "+"; it is put back
  // on the result at the end.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t start = i, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass, but "." and a bare sign
  // do not.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  // Text of the right form can still fail here: "1e999" does not fit a double, so there is no
  // value.
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int32_t> XmlTextToInt32(std::u16string_view text) { return roundedInteger<int32_t>(text); }
std::optional<int16_t> XmlTextToInt16(std::u16string_view text) { return roundedInteger<int16_t>(text); }
std::optional<uint8_t> XmlTextToByte(std::u16string_view text) { return roundedInteger<uint8_t>(text); }

void XmlAppendTextValue(std::string& out, std::u16string_view text) {
  const std::string value = cleanValue(text);
  // A value, so even a lone line feed is one.
  appendEscaped(out, value, false, !value.empty() && value.find_first_not_of(" \t\n\r") == std::string::npos);
}

void XmlAppendAttributeValue(std::string& out, std::u16string_view text) {
  // The result must stand between double quotes, since an apostrophe is not escaped. The caller
  // writes the quotes.
  appendEscaped(out, cleanValue(text), true, false);
}

// ---- XmlElementView ----

std::string_view XmlElementView::name() const { return node_.name(); }

// Joins the text and CDATA of all descendants in document order; comments and processing
// instructions add nothing.
std::string XmlElementView::text() const {
  // The common case, one text child, without a walk.
  const pugi::xml_node first = node_.first_child();
  if (first && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
    return first.value();
  std::string out;
  appendText(node_, pugi::xml_node(), out);
  return out;
}

// A missing attribute gives nullopt and an empty one an empty view. The view points into the tree,
// so it must not be used after the attribute is changed or the tree is gone.
std::optional<std::string_view> XmlElementView::attribute(const char* attributeName) const {
  const pugi::xml_attribute a = node_.attribute(attributeName);
  if (!a) return std::nullopt;
  return std::string_view(a.value());
}

XmlElementView XmlElementView::firstChildElement() const {
  pugi::xml_node child = node_.first_child();
  while (child && child.type() != pugi::node_element) child = child.next_sibling();
  return XmlElementView(child);
}

XmlElementView XmlElementView::nextSiblingElement() const {
  pugi::xml_node next = node_.next_sibling();
  while (next && next.type() != pugi::node_element) next = next.next_sibling();
  // The holder of detached nodes is a sibling of the document element only, never of a child.
  if (next && next.parent().type() == pugi::node_document) return XmlElementView();
  return XmlElementView(next);
}

// An attribute handle also carries a node, its owner element, so the type is tested first to avoid
// handing out the owner. The view gets only the pugixml node and does not keep the tree alive;
// some handle or the document must.
XmlElementView XmlDomNode::elementView() const {
  if (nodeType() != NODE_ELEMENT) return XmlElementView();
  return XmlElementView(node_);
}

// ---- XmlDomNode ----

XmlDomNode::XmlDomNode(std::shared_ptr<DocumentState> state, pugi::xml_node node, std::string attributeName)
    : state_(std::move(state)), node_(node), attributeName_(std::move(attributeName)) {}

// An attribute handle turns invalid when its attribute is removed from the owner, since the name
// is looked up afresh on each call.
bool XmlDomNode::valid() const {
  if (!state_ || !node_) return false;
  return !isAttribute() || attribute();
}

// A handle stores the owner and the attribute's name, not a pugixml attribute that could dangle
// after a removal.
pugi::xml_attribute XmlDomNode::attribute() const {
  return node_ ? node_.attribute(attributeName_.c_str()) : pugi::xml_attribute();
}

XmlDomNode XmlDomNode::wrap(pugi::xml_node node) const {
  if (!node) return {};
  return XmlDomNode(state_, node);
}

bool XmlDomNode::operator==(const XmlDomNode& other) const {
  // Two invalid handles are equal whatever they once named, and an invalid one never equals a
  // valid one.
  if (!valid() || !other.valid()) return valid() == other.valid();
  return state_ == other.state_ && node_ == other.node_ && attributeName_ == other.attributeName_;
}

std::u16string XmlDomNode::nodeName() const {
  switch (nodeType()) {
    case NODE_ELEMENT:
    case NODE_PROCESSING_INSTRUCTION: return wide(node_.name());
    case NODE_ATTRIBUTE: return wide(attributeName_.c_str());
    case NODE_TEXT: return u"#text";
    case NODE_CDATA_SECTION: return u"#cdata-section";
    case NODE_COMMENT: return u"#comment";
    case NODE_DOCUMENT: return u"#document";
    default: return {};
  }
}

// Most other methods start from this result, so a null handle or a removed attribute reaches their
// default branch and does no harm to the tree.
DOMNodeType XmlDomNode::nodeType() const {
  if (!valid()) return NODE_INVALID;
  if (isAttribute()) return NODE_ATTRIBUTE;
  switch (node_.type()) {
    case pugi::node_element: return NODE_ELEMENT;
    case pugi::node_pcdata: return NODE_TEXT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_pi:
    case pugi::node_declaration: return NODE_PROCESSING_INSTRUCTION;
    case pugi::node_comment: return NODE_COMMENT;
    case pugi::node_document: return NODE_DOCUMENT;
    default: return NODE_INVALID;
  }
}

std::u16string XmlDomNode::nodeValue() const {
  switch (nodeType()) {
    case NODE_ATTRIBUTE: return wide(attribute().value());
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION: return wide(node_.value());
    default: return {};
  }
}

// Characters XML cannot carry are dropped silently, but text that would end a comment or
// processing instruction early is refused and the old value kept. Elements and documents have no
// value to set.
bool XmlDomNode::putNodeValue(std::u16string_view value) {
  std::string v = cleanValue(value);
  switch (nodeType()) {
    case NODE_ATTRIBUTE: return attribute().set_value(v.c_str());
    case NODE_TEXT: return node_.set_value(v.c_str());
    case NODE_CDATA_SECTION:
      // pugixml splits "]]>" when writing, so any text round-trips.
      return node_.set_value(v.c_str());
    case NODE_COMMENT:
      if (v.find("--") != std::string::npos || (!v.empty() && v.back() == '-')) return false;
      return node_.set_value(v.c_str());
    case NODE_PROCESSING_INSTRUCTION:
      if (v.find("?>") != std::string::npos) return false;
      return node_.set_value(v.c_str());
    default: return false;
  }
}

std::u16string XmlDomNode::text() const {
  switch (nodeType()) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT: {
      std::string out;
      // Passing the holder matters for the document node, whose children include it; below an
      // element it is never met.
      appendText(node_, state_->holder, out);
      return wide(out.c_str());
    }
    default: return nodeValue();
  }
}

bool XmlDomNode::putText(std::u16string_view value) {
  switch (nodeType()) {
    case NODE_ELEMENT: {
      // Old children are parked, not deleted, so handles to them still work and simply have no
      // parent any more.
      pugi::xml_node holder = state_->ensureHolder();
      while (pugi::xml_node child = node_.first_child()) holder.append_move(child);
      // An empty value leaves the element without children, so it is saved as an empty tag.
      if (!value.empty()) node_.append_child(pugi::node_pcdata).set_value(cleanValue(value).c_str());
      return true;
    }
    case NODE_DOCUMENT:
    case NODE_INVALID: return false;
    default: return putNodeValue(value);
  }
}

bool XmlDomNode::putNodeTypedValue(int32_t value) {
  return putText(Utf8ToUtf16(std::to_string(value)));
}

// to_chars gives the shortest text that reads back as the same float, with no locale involved.
// Going through the double overload would write 0.1f as 0.10000000149011612 instead of 0.1.
bool XmlDomNode::putNodeTypedValue(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return putText(Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer))));
}

bool XmlDomNode::putNodeTypedValue(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return putText(Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer))));
}

std::optional<std::u16string> XmlDomNode::getAttribute(std::u16string_view name) const {
  if (nodeType() != NODE_ELEMENT) return std::nullopt;
  pugi::xml_attribute a = node_.attribute(narrow(name).c_str());
  if (!a) return std::nullopt;
  return wide(a.value());
}

XmlDomNode XmlDomNode::getAttributeNode(std::u16string_view name) const {
  if (nodeType() != NODE_ELEMENT) return {};
  std::string n = narrow(name);
  if (!node_.attribute(n.c_str())) return {};
  return XmlDomNode(state_, node_, n);
}

// An existing attribute keeps its place and gets the new value; a new one goes last. Looking first
// is what keeps names unique, as pugixml would append a second one of the same name.
bool XmlDomNode::setAttribute(std::u16string_view name, std::u16string_view value) {
  if (nodeType() != NODE_ELEMENT || !isValidName(name)) return false;
  std::string n = narrow(name);
  pugi::xml_attribute a = node_.attribute(n.c_str());
  if (!a) a = node_.append_attribute(n.c_str());
  return a.set_value(cleanValue(value).c_str());
}

bool XmlDomNode::setAttributeNode(XmlDomNode& attributeNode) {
  if (nodeType() != NODE_ELEMENT || attributeNode.nodeType() != NODE_ATTRIBUTE || attributeNode.state_ != state_)
    return false;
  // Only a detached attribute may be set; one in use by an element stays where it is.
  if (attributeNode.node_.parent() != state_->holder) return false;
  // Copied out first, because the attribute cannot be moved between elements: it is written again
  // on this element and then removed from its carrier.
  std::string value = attributeNode.attribute().value();
  pugi::xml_attribute a = node_.attribute(attributeNode.attributeName_.c_str());
  if (!a) a = node_.append_attribute(attributeNode.attributeName_.c_str());
  if (!a.set_value(value.c_str())) return false;
  attributeNode.node_.remove_attribute(attributeNode.attributeName_.c_str());
  // The caller's handle now names the attribute on this element, so later changes through it reach
  // the tree. An attribute of the same name that was already here has been overwritten.
  attributeNode.node_ = node_;
  return true;
}

// Reports success even when no such attribute exists; false only means that this is not an
// element.
bool XmlDomNode::removeAttribute(std::u16string_view name) {
  if (nodeType() != NODE_ELEMENT) return false;
  node_.remove_attribute(narrow(name).c_str());
  return true;
}

XmlDomNodeList XmlDomNode::attributes() const {
  XmlDomNodeList list;
  if (nodeType() != NODE_ELEMENT) return list;
  for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute())
    list.push_back(XmlDomNode(state_, node_, a.name()));
  return list;
}

bool XmlDomNode::hasChildNodes() const { return static_cast<bool>(firstChild()); }

// The list is a snapshot: later insertions or removals do not change it, though its handles still
// follow their nodes.
XmlDomNodeList XmlDomNode::childNodes() const {
  XmlDomNodeList list;
  for (XmlDomNode child = firstChild(); child; child = child.nextSibling()) list.push_back(child);
  return list;
}

XmlDomNode XmlDomNode::firstChild() const {
  if (!valid() || isAttribute()) return {};
  pugi::xml_node child = node_.first_child();
  // The holder comes last, so finding it first means the document has no real children.
  return child == state_->holder ? XmlDomNode() : wrap(child);
}

XmlDomNode XmlDomNode::lastChild() const {
  if (!valid() || isAttribute()) return {};
  pugi::xml_node child = node_.last_child();
  // One step back is enough, since there is a single holder and nothing follows it.
  if (child && child == state_->holder) child = child.previous_sibling();
  return wrap(child);
}

XmlDomNode XmlDomNode::nextSibling() const {
  // Parked nodes are neighbours under the holder only by chance, so the top of a detached subtree
  // reports no siblings. Nodes deeper inside it navigate as usual.
  if (!valid() || isAttribute() || node_.parent() == state_->holder) return {};
  pugi::xml_node next = node_.next_sibling();
  return next == state_->holder ? XmlDomNode() : wrap(next);
}

// No test for the holder as a result is needed here: it is the last child, so it never comes
// before another node.
XmlDomNode XmlDomNode::previousSibling() const {
  if (!valid() || isAttribute() || node_.parent() == state_->holder) return {};
  return wrap(node_.previous_sibling());
}

// Hides the holder, so a detached node looks parentless. Attributes report no parent either.
XmlDomNode XmlDomNode::parentNode() const {
  if (!valid() || isAttribute()) return {};
  pugi::xml_node parent = node_.parent();
  return parent == state_->holder ? XmlDomNode() : wrap(parent);
}

// Whether newChild may go before `before` (null: at the end) among this node's children, with
// `replaced` (if any) leaving at the same time.
bool XmlDomNode::canInsert(const XmlDomNode& newChild, pugi::xml_node before, pugi::xml_node replaced) const {
  DOMNodeType parentType = nodeType();
  DOMNodeType childType = newChild.nodeType();
  if (parentType != NODE_ELEMENT && parentType != NODE_DOCUMENT) return false;
  if (childType == NODE_INVALID || childType == NODE_ATTRIBUTE || childType == NODE_DOCUMENT) return false;
  // Nodes cannot cross from one document to another, as pugixml moves them only within one tree.
  if (newChild.state_ != state_) return false;
  for (pugi::xml_node n = node_; n; n = n.parent())
    if (n == newChild.node_) return false;  // a node into its own subtree
  bool childIsDeclaration = isDeclaration(newChild.node_);
  if (parentType == NODE_ELEMENT) return !childIsDeclaration;

  // From here on the parent is the document, which takes one element, one leading declaration,
  // comments and other processing instructions, but no text.
  if (childType == NODE_TEXT || childType == NODE_CDATA_SECTION) return false;
  pugi::xml_node declaration, firstOther;
  bool hasElement = false;
  for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) {
    // The moving and the leaving node do not count. When the top-level element is replaced, the
    // old one is skipped here, hasElement stays false, and the new one is allowed.
    if (c == state_->holder || c == newChild.node_ || c == replaced) continue;
    if (!firstOther) firstOther = c;
    if (c.type() == pugi::node_element) hasElement = true;
    if (isDeclaration(c)) declaration = c;
  }
  if (childType == NODE_ELEMENT && hasElement) return false;
  if (childIsDeclaration) return !declaration && (!firstOther || before == firstOther || (replaced && before == replaced));
  // Anything else may go wherever it does not push the declaration off the first place. Appending
  // passes a null position and so always gets through.
  return !declaration || before != declaration;
}

XmlDomNode XmlDomNode::appendChild(const XmlDomNode& newChild) {
  if (!canInsert(newChild, {})) return {};
  pugi::xml_node moved;
  // Appending at the very end would put the node behind the holder and break the rule that the
  // holder is last.
  if (nodeType() == NODE_DOCUMENT && state_->holder)
    moved = node_.insert_move_before(newChild.node_, state_->holder);
  else
    moved = node_.append_move(newChild.node_);
  return wrap(moved);
}

XmlDomNode XmlDomNode::insertBefore(const XmlDomNode& newChild, const XmlDomNode& refChild) {
  if (!refChild) return appendChild(newChild);
  if (refChild.state_ != state_ || refChild.isAttribute() || refChild.node_.parent() != node_ ||
      refChild.node_ == state_->holder)
    return {};
  // Must come before the move, since pugixml refuses to place a node before itself and returns a
  // null node.
  if (newChild == refChild) return newChild;
  if (!canInsert(newChild, refChild.node_)) return {};
  return wrap(node_.insert_move_before(newChild.node_, refChild.node_));
}

XmlDomNode XmlDomNode::removeChild(const XmlDomNode& child) {
  if (!valid() || isAttribute() || !child.valid() || child.isAttribute() || child.state_ != state_ ||
      child.node_.parent() != node_ || child.node_ == state_->holder)
    return {};
  // The node is moved, not copied, so its subtree goes with it and existing handles, the returned
  // one included, still name it. It can be inserted again later.
  state_->ensureHolder().append_move(child.node_);
  return child;
}

XmlDomNode XmlDomNode::replaceChild(const XmlDomNode& newChild, const XmlDomNode& oldChild) {
  if (!valid() || isAttribute() || !oldChild.valid() || oldChild.isAttribute() || oldChild.state_ != state_ ||
      oldChild.node_.parent() != node_ || oldChild.node_ == state_->holder)
    return {};
  if (newChild == oldChild) return oldChild;
  // The old child is passed twice: as the position and as the node about to leave.
  if (!canInsert(newChild, oldChild.node_, oldChild.node_)) return {};
  // The new node goes in first because the old one marks the place. If the move fails, the old
  // child is still where it was.
  if (!node_.insert_move_before(newChild.node_, oldChild.node_)) return {};
  state_->ensureHolder().append_move(oldChild.node_);
  return oldChild;
}

namespace {
// A plain counter that orders no other memory, so relaxed operations are enough.
std::atomic<uint64_t> g_xpathEvaluations{0};
}  // namespace

uint64_t XmlXPathEvaluations() { return g_xpathEvaluations.load(std::memory_order_relaxed); }

XmlDomNodeList XmlDomNode::selectNodes(std::u16string_view xpath) const {
  // Counted before any check, so calls on invalid handles and with malformed expressions are
  // included, as are those from selectSingleNode.
  g_xpathEvaluations.fetch_add(1, std::memory_order_relaxed);
  XmlDomNodeList list;
  if (!valid()) return list;
  std::string expression = narrow(xpath);
  try {
    pugi::xpath_query query(expression.c_str());
    // An expression such as "count(item)" yields a number, not nodes, and gives an empty list.
    if (query.return_type() != pugi::xpath_type_node_set) return list;
    pugi::xpath_node context = isAttribute() ? pugi::xpath_node(attribute(), node_) : pugi::xpath_node(node_);
    pugi::xpath_node_set found = query.evaluate_node_set(context);
    found.sort();
    // Detached nodes are reachable only from inside their own detached subtree.
    pugi::xml_node home = detachedTop(*state_, node_);
    for (const pugi::xpath_node& x : found) {
      pugi::xml_node owner = x.attribute() ? x.parent() : x.node();
      if (!owner || owner == state_->holder || detachedTop(*state_, owner) != home) continue;
      if (x.attribute())
        list.push_back(XmlDomNode(state_, owner, x.attribute().name()));
      else
        list.push_back(wrap(owner));
    }
  } catch (const pugi::xpath_exception&) {
    // A malformed expression gives an empty list, the same result as one that matches nothing.
    list.clear();
  }
  return list;
}

XmlDomNode XmlDomNode::selectSingleNode(std::u16string_view xpath) const {
  // The whole set is evaluated and sorted first, so the result is the first match in document
  // order, or a null handle.
  XmlDomNodeList list = selectNodes(xpath);
  return list.empty() ? XmlDomNode() : list.front();
}

// ---- XmlDomDocument ----

XmlDomDocument::XmlDomDocument() {
  state_ = std::make_shared<DocumentState>();
  // The document object is itself a handle to the root node, so the inherited navigation and
  // editing methods work on it directly.
  node_ = state_->doc;
}

XmlDomNode XmlDomDocument::documentElement() const {
  // The holder is an element too, so type alone would report it as the document element of an
  // otherwise empty document.
  for (pugi::xml_node c = state_->doc.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && c != state_->holder) return wrap(c);
  return {};
}

XmlDomNode XmlDomDocument::createElement(std::u16string_view name) {
  if (!isValidName(name)) return {};
  // New nodes start out parked under the holder and become part of the document only through
  // appendChild, insertBefore or replaceChild.
  return wrap(state_->ensureHolder().append_child(narrow(name).c_str()));
}

XmlDomNode XmlDomDocument::createTextNode(std::u16string_view text) {
  pugi::xml_node node = state_->ensureHolder().append_child(pugi::node_pcdata);
  node.set_value(cleanValue(text).c_str());
  return wrap(node);
}

XmlDomNode XmlDomDocument::createAttribute(std::u16string_view name) {
  if (!isValidName(name)) return {};
  // Each detached attribute gets its own carrier element, so two of one name can coexist.
  pugi::xml_node carrier = state_->ensureHolder().append_child("attribute");
  std::string n = narrow(name);
  carrier.append_attribute(n.c_str());
  return XmlDomNode(state_, carrier, n);
}

XmlDomNode XmlDomDocument::createProcessingInstruction(std::u16string_view target, std::u16string_view data) {
  if (!isValidName(target)) return {};
  std::string d = cleanValue(data);
  // This would end the instruction early when written. The check comes before the node is created,
  // so a refusal leaves nothing parked.
  if (d.find("?>") != std::string::npos) return {};
  pugi::xml_node node = state_->ensureHolder().append_child(pugi::node_pi);
  node.set_name(narrow(target).c_str());
  node.set_value(d.c_str());
  return wrap(node);
}

void XmlDomDocument::fail(HRESULT code, std::u16string reason, const std::string_view* text, size_t offset) {
  // The current tree is dropped for an empty one, while handles from earlier keep the old tree
  // alive and usable.
  state_ = std::make_shared<DocumentState>();
  node_ = state_->doc;
  parseError_ = XmlParseError{};
  parseError_.errorCode = code;
  parseError_.reason = std::move(reason);
  // Without text, as for a missing file, the position fields keep their initial values.
  if (!text) return;
  offset = std::min(offset, text->size());
  LONG line = 1, column = 0, position = 0;
  for (size_t i = 0; i < offset; ++i) {
    auto byte = static_cast<unsigned char>((*text)[i]);
    if ((byte & 0xC0) == 0x80) continue;  // UTF-8 continuation
    // Positions count UTF-16 units, as the callers' strings do: a four-byte UTF-8 character is a
    // surrogate pair and counts as two.
    LONG units = byte >= 0xF0 ? 2 : 1;
    position += units;
    if (byte == '\n' || (byte == '\r' && (i + 1 >= text->size() || (*text)[i + 1] != '\n'))) {
      ++line;
      column = 0;
    } else if (byte != '\r') {
      column += units;
    }
  }
  parseError_.line = line;
  parseError_.linepos = column + 1;
  parseError_.filepos = position;
}

bool XmlDomDocument::load(std::u16string_view path) {
  // Reads the error details, so it has to run after fail() has stored them.
  const auto failed = [&] {
    logLoadFailure(path);
    return false;
  };
  std::string bytes;
  int error = 0;
  switch (ReadWholeRegularFile(NativePath(path), bytes, kMaxFileBytes, &error)) {
    case WholeFileRead::ok: break;
    case WholeFileRead::missing:
      fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"The system cannot open the file specified.");
      return failed();
    case WholeFileRead::notRegular:
      fail(E_ACCESSDENIED, u"The path is not a file.");
      return failed();
    case WholeFileRead::tooLarge:
      fail(E_OUTOFMEMORY, u"The file is too large.");
      return failed();
    case WholeFileRead::failed:
      fail(error == EACCES || error == EPERM ? E_ACCESSDENIED : hresultFromErrno(error), u"The file cannot be read.");
      return failed();
  }
  // loadBytes does not log, which lets load() and loadBuffer() each report a failure once under
  // their own source name.
  if (!loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()))) return failed();
  return true;
}

void XmlDomDocument::logLoadFailure(std::u16string_view source) const {
  // Copied because a string view need not end in a zero, which %s relies on.
  const std::u16string where(source);
  OutputDebugStringW(FormatW(u"xml: cannot load %s: line %ld, position %ld: %s (0x%08lX)\n", where.c_str(),
                             parseError_.line, parseError_.linepos, parseError_.reason.c_str(),
                             static_cast<DWORD>(parseError_.errorCode))
                         .c_str());
}

bool XmlDomDocument::loadBuffer(std::span<const BYTE> bytes) {
  if (loadBytes(bytes)) return true;
  logLoadFailure(u"(memory)");
  return false;
}

bool XmlDomDocument::loadBytes(std::span<const BYTE> bytes) {
  auto startsWith = [&](std::initializer_list<BYTE> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
  };
  // A byte-order mark is tested first and overrides whatever encoding the declaration names. It is
  // cut off before parsing.
  if (startsWith({0xEF, 0xBB, 0xBF}))
    return loadUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3));
  if (startsWith({0xFF, 0xFE})) return loadUtf8(utf16BytesToUtf8(bytes.subspan(2), false));
  if (startsWith({0xFE, 0xFF})) return loadUtf8(utf16BytesToUtf8(bytes.subspan(2), true));
  // Without a byte-order mark, "<" as a 16-bit unit gives UTF-16 away.
  if (startsWith({0x3C, 0x00})) return loadUtf8(utf16BytesToUtf8(bytes, false));
  if (startsWith({0x00, 0x3C})) return loadUtf8(utf16BytesToUtf8(bytes, true));

  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string declared;
  if (auto data = declarationData(raw)) declared = encodingOf(*data);
  // A declared utf-16 is read as UTF-8 here: real UTF-16 text starting with "<" was caught by the
  // byte tests above, so these bytes are not in 16-bit units.
  if (declared.empty() || declared == "utf-8" || declared == "utf8" || declared == "utf-16" || declared == "unicode")
    return loadUtf8(raw);
  // ASCII can share the Latin-1 conversion, which leaves bytes below 0x80 as they are.
  if (declared == "iso-8859-1" || declared == "latin1" || declared == "us-ascii" || declared == "ascii")
    return loadUtf8(latin1ToUtf8(bytes));
  fail(E_FAIL, u"The encoding named in the declaration is not supported.");
  return false;
}

bool XmlDomDocument::loadXML(std::u16string_view xml) {
  // The text is already decoded, so only the mark is removed and the encoding named in the
  // declaration plays no part in reading it.
  if (!xml.empty() && xml.front() == 0xFEFF) xml.remove_prefix(1);
  if (loadUtf8(narrow(xml))) return true;
  logLoadFailure(u"(text)");
  return false;
}

bool XmlDomDocument::loadUtf8(std::string_view text) {
  // Done on the raw text before parsing, so the error position is exact and the later check can be
  // limited to character references.
  if (const size_t bad = firstNonXmlCharacter(text); bad != std::string::npos) {
    fail(E_FAIL, u"An invalid character was found in the text.", &text, bad);
    return false;
  }

  // Built aside so that no half-checked tree is ever visible through this document. load_buffer
  // copies the text, so the caller's string may go away afterwards.
  auto state = std::make_shared<DocumentState>();
  pugi::xml_parse_result result = state->doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
  if (!result) {
    fail(E_FAIL, wide(result.description()), &text, static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)));
    return false;
  }

  // Where a node starts in the text, for error positions: the "<" of a tag, the first
  // non-blank character of text.
  auto startOf = [&](pugi::xml_node node) {
    size_t at = static_cast<size_t>(std::max<ptrdiff_t>(node.offset_debug(), 0));
    if (node.type() == pugi::node_pcdata) {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    } else {
      // pugixml gives the offset of the name or value inside the markup, so the search runs
      // backwards: for "<root>" it starts at 1 and finds the bracket at 0.
      at = text.rfind('<', at);
      if (at == std::string::npos) at = 0;
    }
    return at;
  };

  pugi::xml_node root;
  for (pugi::xml_node c = state->doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      fail(E_FAIL, u"Text is not allowed outside the top-level element.", &text, startOf(c));
      return false;
    }
    // The text is tested as well as the node order, because a blank line before the declaration
    // leaves it the first node but not at the start. Passing this test also guarantees that
    // declarationData has a value for the next one.
    if (c.type() == pugi::node_declaration && (c != state->doc.first_child() || !declarationData(text))) {
      fail(E_FAIL, u"The xml declaration is only allowed at the very beginning of the document.", &text, startOf(c));
      return false;
    }
    if (c.type() == pugi::node_declaration && !isWellFormedDeclaration(*declarationData(text))) {
      fail(E_FAIL, u"The xml declaration is not well formed.", &text, startOf(c));
      return false;
    }
    if (c.type() != pugi::node_element) continue;
    if (root) {
      fail(E_FAIL, u"Only one top level element is allowed in an XML document.", &text, startOf(c));
      return false;
    }
    root = c;
  }
  // Reached by a document of comments only, for example, since fragment mode lets pugixml accept
  // it.
  if (!root) {
    fail(E_FAIL, u"XML document must have a top level element.", &text, text.size());
    return false;
  }

  // pugixml keeps repeated attributes and character references to characters XML forbids; a
  // well-formed document has neither. The text is checked already, so values need checking
  // only when a character reference may have made something new.
  const bool hasReferences = text.find("&#") != std::string_view::npos;
  // An explicit stack instead of recursion, so deep nesting uses heap memory. The names vector is
  // shared by all elements to save allocations.
  std::vector<pugi::xml_node> pending{root};
  std::vector<std::string_view> names;
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    if (hasReferences && !isXmlText(node.value())) {
      fail(E_FAIL, u"An invalid character was found in the text.", &text, startOf(node));
      return false;
    }
    names.clear();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      names.push_back(a.name());
      if (hasReferences && !isXmlText(a.value())) {
        fail(E_FAIL, u"An invalid character was found in the text.", &text, startOf(node));
        return false;
      }
    }
    if (names.size() > 1 && hasRepeatedName(names)) {
      fail(E_FAIL, u"Duplicate attribute.", &text, startOf(node));
      return false;
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) pending.push_back(c);
  }

  // The declaration becomes the "xml" processing instruction with its data as written, so a
  // saved file repeats it byte for byte.
  pugi::xml_node first = state->doc.first_child();
  if (first.type() == pugi::node_declaration) {
    std::string data(declarationData(text).value_or(std::string_view()));
    // pugixml keeps a declaration as attributes, not as text, so the data is taken from the source
    // again. The new node goes in before the old one is removed to keep the first place; no handle
    // names this tree yet, so removing is fine.
    pugi::xml_node pi = state->doc.insert_child_before(pugi::node_pi, first);
    pi.set_name("xml");
    pi.set_value(data.c_str());
    state->doc.remove_child(first);
  }

  // The only point where a loaded tree takes effect; it also clears the error of an earlier failed
  // load.
  state_ = std::move(state);
  node_ = state_->doc;
  parseError_ = XmlParseError{};
  return true;
}

HRESULT XmlDomDocument::saveToBuffer(std::string& bytes, XmlSaveEncoding encoding) const {
  std::string text;
  pugi::xml_node declaration;
  for (pugi::xml_node c = state_->doc.first_child(); c; c = c.next_sibling()) {
    if (c == state_->holder) continue;
    if (isDeclaration(c)) declaration = c;
    appendNode(text, c);
    // Each top-level node ends its line. Nothing is added inside elements, where it would change
    // their content.
    text += "\r\n";
  }
  if (encoding == XmlSaveEncoding::FromDeclaration) {
    // No declaration, or one without an encoding, means UTF-8. Any name other than the two below,
    // such as iso-8859-1, returns E_FAIL and leaves the caller's buffer untouched.
    std::string declared = declaration ? encodingOf(declaration.value()) : std::string();
    if (declared.empty() || declared == "utf-8")
      encoding = XmlSaveEncoding::Utf8;
    else if (declared == "utf-16")
      encoding = XmlSaveEncoding::Utf16;
    else
      return E_FAIL;
  }
  if (encoding == XmlSaveEncoding::Utf8) {
    bytes = std::move(text);
    return S_OK;
  }
  std::u16string units = Utf8ToUtf16(text);
  std::string utf16;
  utf16.reserve(2 + units.size() * 2);
  // The little-endian byte-order mark, by which loadBytes recognises the file again. UTF-8 output
  // gets no mark.
  utf16 += '\xFF';
  utf16 += '\xFE';
  for (char16_t u : units) {
    // Low byte first, so 0x20AC is written as AC 20.
    utf16 += static_cast<char>(u & 0xFF);
    utf16 += static_cast<char>(u >> 8);
  }
  bytes = std::move(utf16);
  return S_OK;
}

HRESULT XmlDomDocument::save(std::u16string_view path, XmlSaveEncoding encoding) const {
  std::string bytes;
  // The whole output is built in memory first, so an unsupported encoding is reported before the
  // file is touched.
  if (const HRESULT built = saveToBuffer(bytes, encoding); FAILED(built)) return built;
  return writeFileReplacing(NativePath(path), bytes);
}
