/*
 * Builds an XML tree in memory and saves it, or loads one and walks the children of its root.
 * Writing starts with Create; elements are then made detached, filled, and hung into the tree by
 * AppendChild, which also lays down the line breaks and tabs as text nodes. Reading goes through
 * Open or OpenBuffer, then SelectRoot, then NextChild until AtEnd. Both paths share the document,
 * the root node and a state that decides which calls are accepted. The free functions at the end
 * turn nodes into texts, numbers and flags and hold no state.
 */
#include "player/base/xml_document.h"

#include "platform/win32/file.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

// The state leaves kEmpty only after a Create, Open or OpenBuffer that succeeded in full, so a
// failed attempt does not open the way for SetAttribute or SelectRoot.
constexpr int kEmpty = 0;
constexpr int kReading = 1;
constexpr int kWriting = 2;

bool containsTab(std::u16string_view text) { return text.find(u'\t') != std::u16string_view::npos; }

// Text must be made by the document that owns the parent. The result is false when either making
// or appending the node fails; callers that only lay down white space ignore it, because a lost
// line break does not change the data.
bool appendTextNode(XmlDomDocument& document, XmlDomNode& parent, std::u16string_view text) {
  XmlDomNode node = document.createTextNode(text);
  return node && parent.appendChild(node);
}

}  // namespace

// Keeps a document that is already there, so a second Open after a failed load works on the same
// object instead of making another.
bool XmlDocument::ensureDocument() {
  if (!document_) document_ = std::make_unique<XmlDomDocument>();
  return document_ != nullptr;
}

int XmlDocument::Create(std::u16string_view rootName) {
  if (state_ != kEmpty) return 1;
  document_ = std::make_unique<XmlDomDocument>();
  // The declaration goes in before the root element, because XML allows it only at the very start
  // of the document.
  if (!AddDeclaration()) return 0;
  XmlDomNode root = document_->createElement(rootName);
  if (!root || !document_->appendChild(root)) return 0;
  root_ = root;
  // This line break puts the first child on its own line below the root's start tag.
  appendTextNode(*document_, root_, u"\n");
  // Checks that the document really took the new element as its root; the state is set only after
  // this, so a failure here keeps SetAttribute refusing.
  if (!(document_->documentElement() == root_)) return 0;
  state_ = kWriting;
  return 1;
}

int XmlDocument::AddDeclaration() {
  if (!document_) return 0;
  // The encoding named here is part of the saved file, so a reader of that file decodes it by this
  // text.
  XmlDomNode declaration = document_->createProcessingInstruction(u"xml", u"version='1.0' encoding='utf-8'");
  if (!declaration) return 0;
  document_->appendChild(declaration);
  return 1;
}

// The element belongs to the document but hangs nowhere until AppendChild places it. It starts
// with a line break so that nested children begin on a line of their own. A null node comes back
// when there is no document or a step fails.
XmlDomNode XmlDocument::CreateElement(std::u16string_view name) {
  if (!document_) return {};
  XmlDomNode element = document_->createElement(name);
  if (!element || !appendTextNode(*document_, element, u"\n")) return {};
  return element;
}

// If the text cannot be set, the half-made element is dropped and a null node returned, which
// AddTextElement turns into 0 without touching the parent.
XmlDomNode XmlDocument::CreateTextElement(std::u16string_view name, std::u16string_view text) {
  XmlDomNode element = CreateElement(name);
  if (!element || !element.putText(text)) return {};
  return element;
}

int XmlDocument::AppendText(XmlDomNode& parent, std::u16string_view text) {
  if (!document_ || !parent) return 0;
  return appendTextNode(*document_, parent, text) ? 1 : 0;
}

// Places a child and keeps the parent's white space in step, where depth is the number of tabs
// before the child. With depth 2 in a fresh element holding "\n", the first call adds two tabs,
// the child, "\n" and one tab, which indents the parent's end tag. The second call removes that
// one tab, then adds two tabs, its child, "\n" and one tab again. With depth 0 the child gets a
// line break after it but no tabs.
int XmlDocument::AppendChild(XmlDomNode& parent, const XmlDomNode& child, int depth) {
  if (!document_ || !parent || !child) return 0;
  if (depth > 0) {
    // A last child holding tabs is the end-tag indentation left by the previous call.
    XmlDomNode last = parent.lastChild();
    // The line break and the tabs after it are appended as separate nodes, so removing the last
    // one takes away only the tabs and the next child still starts on a new line. At depth 1 the
    // last node is just "\n", which has no tab and stays.
    if (last && containsTab(last.nodeValue())) parent.removeChild(last);
    appendTextNode(*document_, parent, std::u16string(static_cast<size_t>(depth), u'\t'));
  }
  // Only a failure to append the child itself makes the call fail; the white space around it is
  // not checked.
  if (!parent.appendChild(child)) return 0;
  appendTextNode(*document_, parent, u"\n");
  // The end tag of the parent sits one level further out than its children, hence depth - 1; at
  // depth 1 that is no tabs at all, so nothing is added.
  if (depth > 1) appendTextNode(*document_, parent, std::u16string(static_cast<size_t>(depth - 1), u'\t'));
  return 1;
}

// Builds and places a leaf element in one call; depth has the same meaning as in AppendChild.
int XmlDocument::AddTextElement(XmlDomNode& parent, std::u16string_view name, std::u16string_view text, int depth) {
  XmlDomNode element = CreateTextElement(name, text);
  if (!element) return 0;
  return AppendChild(parent, element, depth);
}

// Accepted only after a successful Create, so the attributes of an opened document cannot be
// changed through this method.
int XmlDocument::SetAttribute(XmlDomNode& element, std::u16string_view name, std::u16string_view value) {
  if (state_ != kWriting || !element) return 0;
  return element.setAttribute(name, value) ? 1 : 0;
}

// Needs a document but does not look at the state, so a document that was opened for reading can
// be written out as well.
int XmlDocument::Save(std::u16string_view path) {
  if (!document_) return 0;
  return SUCCEEDED(document_->save(path)) ? 1 : 0;
}

int XmlDocument::SaveToBuffer(std::string& bytes) {
  if (!document_) return 0;
  return SUCCEEDED(document_->saveToBuffer(bytes)) ? 1 : 0;
}

// Works only on an object still in the empty state: a second Open after a successful one returns 0
// and leaves the loaded document alone. A failed load keeps the state empty, so another path can
// be tried.
int XmlDocument::Open(std::u16string_view path) {
  if (state_ != kEmpty) return 0;
  if (!ensureDocument() || !document_->load(path)) return 0;
  state_ = kReading;
  return 1;
}

int XmlDocument::OpenBuffer(std::span<const BYTE> bytes) {
  if (state_ != kEmpty) return 0;
  if (!ensureDocument() || !document_->loadBuffer(bytes)) return 0;
  state_ = kReading;
  return 1;
}

// Must follow a successful Open or OpenBuffer, and must come before AtEnd and NextChild give
// anything. The name has to match exactly, case included, which lets the caller reject a
// well-formed file of another kind. On a mismatch the earlier root and position stay as they were.
int XmlDocument::SelectRoot(std::u16string_view rootName) {
  if (state_ != kReading || !document_) return 0;
  XmlDomNode element = document_->documentElement();
  if (!element || element.nodeName() != rootName) return 0;
  root_ = element;
  // The child list and its count are taken once here, and the index goes back to 0, so calling
  // SelectRoot again restarts the walk from the first child.
  children_ = std::make_unique<XmlDomNodeList>(root_.childNodes());
  childCount_ = static_cast<int>(children_->size());
  nextIndex_ = 0;
  return 1;
}

// Answers true for everything that cannot be walked: nothing opened, no root selected, or a root
// without children. A loop that runs while AtEnd is false therefore ends at once in these cases.
bool XmlDocument::AtEnd() const {
  if (state_ != kReading || !document_ || !root_ || !children_ || childCount_ <= 0) return true;
  return nextIndex_ >= childCount_;
}

XmlDomNode XmlDocument::NextChild() {
  if (state_ != kReading || AtEnd()) return {};
  // The index moves on after the node is fetched: with three children the calls return items 0, 1
  // and 2, then AtEnd turns true and further calls return a null node.
  return (*children_)[static_cast<size_t>(nextIndex_++)];
}

void XmlDocument::Release() {
  // The child list and the root node are let go before the document they came from.
  children_.reset();
  root_ = XmlDomNode();
  document_.reset();
}

std::u16string XmlNodeName(const XmlDomNode& node) { return node ? node.nodeName() : std::u16string(); }

std::u16string XmlNodeText(const XmlDomNode& node) { return node ? node.nodeTypedValue() : std::u16string(); }

// Counts attributes from 0; a negative index, or one equal to or above the count, gives the empty
// text rather than an error.
std::u16string XmlAttributeAt(const XmlDomNode& node, int index) {
  if (!node || index < 0) return {};
  XmlDomNodeList attributes = node.attributes();
  if (static_cast<size_t>(index) >= attributes.size()) return {};
  return attributes[static_cast<size_t>(index)].nodeValue();
}

std::u16string XmlGetAttribute(const XmlDomNode& node, std::u16string_view name) {
  if (!node) return {};
  // A missing attribute and one with an empty value look the same to the caller.
  return node.getAttribute(name).value_or(std::u16string());
}

int XmlNodeInt(const XmlDomNode& node) { return _wtoi(XmlNodeText(node).c_str()); }

// True only for a number above zero: "1" and "2" are true, while "0", "-1" and the word "true",
// which has no leading digits, are false.
bool XmlNodeBool(const XmlDomNode& node) { return XmlNodeInt(node) > 0; }

// Adds to the end of texts without clearing it. Children with empty text are added too, so the new
// entries line up one to one with the child nodes.
void XmlChildTexts(const XmlDomNode& node, std::vector<std::u16string>& texts) {
  if (!node) return;
  for (const XmlDomNode& child : node.childNodes()) texts.push_back(XmlNodeText(child));
}

// Looks only at direct children and takes the first with that name; later ones with the same name
// are ignored. No match gives the empty text, just as a matching child without text does.
std::u16string XmlChildText(const XmlDomNode& node, std::u16string_view name) {
  if (!node) return {};
  for (const XmlDomNode& child : node.childNodes())
    if (child.nodeName() == name) return XmlNodeText(child);
  return {};
}

int XmlChildInt(const XmlDomNode& node, std::u16string_view name) {
  const std::u16string text = XmlChildText(node, name);
  // A missing child, an empty one and one holding "0" all read as 0, so a caller that must tell
  // them apart should use XmlChildText.
  return text.empty() ? 0 : _wtoi(text.c_str());
}
