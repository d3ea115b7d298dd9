// The XML DOM the player's data files are read and written through, shaped after the
// platform's DOM document (nodes, attributes, typed values, XPath selection) on pugixml.
//
// Nodes are light handles that keep their document alive. No pugixml node is destroyed while
// its document lives: removed or replaced nodes, and nodes created but not yet inserted, are
// parked on a hidden holder element that never shows in navigation, selection or output. So a
// handle stays valid however the tree changes. Loading again gives the document a fresh tree;
// handles into the old tree keep the old tree alive and are no longer part of the document.
//
// Loading drops whitespace-only text, skips a DOCTYPE (no DTD is read, nothing external is
// fetched, only the five predefined entities and character references are expanded; any other
// entity reference stays as written) and rejects what the platform's parser rejects: more than
// one or no top-level element, duplicate attributes, a declaration without its version, and any
// character XML forbids, whether written as bytes or as a character reference. Saving writes
// every CR, and an element's whole whitespace-only value (but a lone line feed, the line break
// inside an element still empty), as character references, so what is saved loads back the same.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

enum DOMNodeType : int32_t {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
};

// How `save` encodes the file. FromDeclaration follows the encoding named by the document's
// "xml" declaration (UTF-8 when there is none), as the platform's DOM does.
enum class XmlSaveEncoding { FromDeclaration, Utf8, Utf16 };

// Why the last load failed; errorCode is S_OK after a successful load. line and linepos are
// 1-based (linepos counts UTF-16 code units); filepos is the offset in the decoded text.
struct XmlParseError {
  HRESULT errorCode = S_OK;
  std::u16string reason;
  LONG line = 0;
  LONG linepos = 0;
  LONG filepos = 0;
};

// Text-to-number conversions with the platform's variant rules: surrounding blanks allowed,
// an optional sign, decimals rounded half to even, an optional exponent; empty, non-numeric and
// out-of-range text gives nullopt.
std::optional<double> XmlTextToDouble(std::u16string_view text);
std::optional<int32_t> XmlTextToInt32(std::u16string_view text);
std::optional<int16_t> XmlTextToInt16(std::u16string_view text);
std::optional<uint8_t> XmlTextToByte(std::u16string_view text);

// Writers that build XML text themselves (as bulk savers do) escape values as save would write
// them after putText / setAttribute: the same characters dropped, the same references. The text
// is an element's whole content, and is always a value: a lone line feed goes as a reference too.
void XmlAppendTextValue(std::string& out, std::u16string_view text);
void XmlAppendAttributeValue(std::string& out, std::u16string_view text);

// A borrowed view of an element for bulk readers: no handle, no reference counting, names and
// texts in UTF-8. Valid only while its document lives and its tree is not changed.
class XmlElementView {
 public:
  XmlElementView() = default;
  explicit operator bool() const { return static_cast<bool>(node_); }
  std::string_view name() const;
  // All descendant text, as XmlDomNode::text.
  std::string text() const;
  std::optional<std::string_view> attribute(const char* name) const;
  XmlElementView firstChildElement() const;
  XmlElementView nextSiblingElement() const;

 private:
  friend class XmlDomNode;
  explicit XmlElementView(pugi::xml_node node) : node_(node) {}
  pugi::xml_node node_;
};

namespace xmldom_detail {
struct DocumentState;
}

class XmlDomNode;
using XmlDomNodeList = std::vector<XmlDomNode>;

class XmlDomNode {
 public:
  XmlDomNode() = default;

  explicit operator bool() const { return valid(); }
  // Same node of the same document.
  bool operator==(const XmlDomNode& other) const;

  std::u16string nodeName() const;
  DOMNodeType nodeType() const;
  // Value of text, CDATA, comment, processing-instruction and attribute nodes; empty for
  // elements and the document, whose value cannot be set.
  std::u16string nodeValue() const;
  bool putNodeValue(std::u16string_view value);
  // Text content: for elements and the document all descendant text in document order.
  // Setting it on an element replaces all its children with one text node.
  std::u16string text() const;
  bool putText(std::u16string_view value);

  // The documents have no schema, so the typed value is the text; the As… forms convert it.
  std::u16string nodeTypedValue() const { return text(); }
  std::optional<int32_t> nodeTypedValueAsInt32() const { return XmlTextToInt32(text()); }
  std::optional<int16_t> nodeTypedValueAsInt16() const { return XmlTextToInt16(text()); }
  std::optional<uint8_t> nodeTypedValueAsByte() const { return XmlTextToByte(text()); }
  std::optional<double> nodeTypedValueAsDouble() const { return XmlTextToDouble(text()); }
  // Store a number as text: integers in decimal, floating-point values in the shortest form
  // that reads back to the same value ("19.2", "30").
  bool putNodeTypedValue(int32_t value);
  bool putNodeTypedValue(float value);
  bool putNodeTypedValue(double value);

  // Attributes of an element (names compare case-sensitively).
  std::optional<std::u16string> getAttribute(std::u16string_view name) const;
  XmlDomNode getAttributeNode(std::u16string_view name) const;
  bool setAttribute(std::u16string_view name, std::u16string_view value);
  // Sets an attribute made by createAttribute (or taken from another element) on this element,
  // replacing one of the same name; the handle then refers to the element's attribute.
  bool setAttributeNode(XmlDomNode& attribute);
  bool removeAttribute(std::u16string_view name);
  XmlDomNodeList attributes() const;

  bool hasChildNodes() const;
  XmlDomNodeList childNodes() const;
  XmlDomNode firstChild() const;
  XmlDomNode lastChild() const;
  XmlDomNode nextSibling() const;
  XmlDomNode previousSibling() const;
  XmlDomNode parentNode() const;

  // Tree changes move the node (out of its old place if it had one) and return it, or a null
  // node when the change is not allowed (wrong kind of node, other document, a node into its
  // own subtree, a second top-level element, the declaration anywhere but first).
  XmlDomNode appendChild(const XmlDomNode& newChild);
  // A null refChild appends.
  XmlDomNode insertBefore(const XmlDomNode& newChild, const XmlDomNode& refChild);
  XmlDomNode removeChild(const XmlDomNode& child);
  // Returns the replaced node.
  XmlDomNode replaceChild(const XmlDomNode& newChild, const XmlDomNode& oldChild);

  // XPath 1.0 from this node; results in document order. A malformed expression selects
  // nothing.
  XmlDomNode selectSingleNode(std::u16string_view xpath) const;

  // This element as a borrowed view (empty for other nodes).
  XmlElementView elementView() const;
  XmlDomNodeList selectNodes(std::u16string_view xpath) const;

 protected:
  XmlDomNode(std::shared_ptr<xmldom_detail::DocumentState> state, pugi::xml_node node, std::string attributeName = {});

  bool valid() const;
  bool isAttribute() const { return !attributeName_.empty(); }
  pugi::xml_attribute attribute() const;
  XmlDomNode wrap(pugi::xml_node node) const;
  bool canInsert(const XmlDomNode& newChild, pugi::xml_node before, pugi::xml_node replaced = {}) const;

  std::shared_ptr<xmldom_detail::DocumentState> state_;
  pugi::xml_node node_;  // the node, or for an attribute the element that carries it
  std::string attributeName_;  // UTF-8; set for attribute nodes, looked up on each use

  friend class XmlDomDocument;
};

class XmlDomDocument : public XmlDomNode {
 public:
  XmlDomDocument();

  // Paths follow the file layer's rule: '\' counts as '/'.
  // Loading replaces the whole tree. On failure the document is empty, parseError says why and
  // a line with the source, position and reason goes to the debug output.
  bool load(std::u16string_view path);
  // UTF-8 (with or without a byte-order mark), UTF-16 LE or BE (by byte-order mark or by the
  // shape of the first characters) or ISO-8859-1 / US-ASCII when the declaration says so.
  bool loadBuffer(std::span<const BYTE> bytes);
  // The text is already Unicode: an encoding in its declaration is ignored.
  bool loadXML(std::u16string_view xml);
  const XmlParseError& parseError() const { return parseError_; }

  // Writes the top-level nodes, each followed by CR LF; UTF-16 is little-endian with a
  // byte-order mark, UTF-8 has none. The file is written beside the target and renamed over
  // it, so a failed save leaves an existing file whole. E_FAIL when the declaration names an
  // encoding other than UTF-8 or UTF-16.
  HRESULT save(std::u16string_view path, XmlSaveEncoding encoding = XmlSaveEncoding::FromDeclaration) const;
  // The bytes save would write, in memory.
  HRESULT saveToBuffer(std::string& bytes, XmlSaveEncoding encoding = XmlSaveEncoding::FromDeclaration) const;

  XmlDomNode documentElement() const;

  // New nodes belong to this document and have no parent until inserted. Invalid names (and
  // processing-instruction data holding "?>") give a null node.
  XmlDomNode createElement(std::u16string_view name);
  XmlDomNode createTextNode(std::u16string_view text);
  XmlDomNode createAttribute(std::u16string_view name);
  XmlDomNode createProcessingInstruction(std::u16string_view target, std::u16string_view data);

 private:
  bool loadBytes(std::span<const BYTE> bytes);
  bool loadUtf8(std::string_view text);
  // One debug-output line with the source, position and reason of the last failed load.
  void logLoadFailure(std::u16string_view source) const;
  void fail(HRESULT code, std::u16string reason, const std::string_view* text = nullptr, size_t offset = 0);

  XmlParseError parseError_;
};

// XPath expressions evaluated in this process so far (every selectNodes and selectSingleNode),
// for the benchmarks that report how many a task asks.
uint64_t XmlXPathEvaluations();

CORVEXA_EXPORT_END
