/*
 * Pins down how the XML document class loads, queries, edits and saves. Load tests feed raw bytes
 * or UTF-16 text and compare the resulting nodes, or the error code, line and position of a
 * refusal. Tree tests go through node handles, where a refused change shows as a null handle or
 * false. Save tests write into a scratch folder or a buffer, compare exact bytes and often load
 * the result again, so loader and writer are held to the same rules. Some tests also ask xmllint,
 * and skip themselves when it is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "platform/msxml/xmldom.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder that lives as long as the object and is deleted with its contents. It has to
// outlive every read of the files in it, which is why tests declare it before using any path.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "xmldom-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of
    // `pattern`.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  // Only builds the path; nothing is created, which the missing-file test relies on.
  std::u16string file(const char* name) const { return Utf8ToUtf16((fs::path(path_) / name).string()); }

 private:
  std::string path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readBytes(const std::u16string& path) {
  std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::u16string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes can be read back by
  // the next one. An existing file is truncated.
  std::ofstream(Utf16ToUtf8(path), std::ios::binary) << bytes;
}

// Writes code units, not characters, so a surrogate pair becomes two units in order. U+65E5 comes
// out as E5 65. Without `bom` the loader has to recognise the encoding from the text bytes alone.
std::string utf16le(std::u16string_view text, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// The same units with the high byte first, and always with the FE FF mark.
std::string utf16be(std::u16string_view text) {
  std::string out = "\xFE\xFF";
  for (char16_t u : text) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

bool loadBytes(XmlDomDocument& doc, const std::string& bytes) {
  return doc.loadBuffer(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
}

// Every node with its type, name, value and attributes, one per line, indented by depth.
std::string dump(const XmlDomNode& node, int depth = 0) {
  // Turns a subtree into text so that two trees can be compared as strings. `<UID
  // LastChannel="7">12</UID>` gives "1 UID [] LastChannel=7" and, one blank deeper, "3 #text
  // [12]". It recurses once per level, so it is meant for shallow trees.
  std::string out(static_cast<size_t>(depth), ' ');
  out += std::to_string(node.nodeType()) + " " + Utf16ToUtf8(node.nodeName()) + " [" + Utf16ToUtf8(node.nodeValue()) + "]";
  for (const XmlDomNode& a : node.attributes()) out += " " + Utf16ToUtf8(a.nodeName()) + "=" + Utf16ToUtf8(a.nodeValue());
  out += "\n";
  for (const XmlDomNode& c : node.childNodes()) out += dump(c, depth + 1);
  return out;
}

// Has no declaration, so each test can put its own in front. The second name mixes an escaped
// ampersand, accented letters, CJK and a character beyond U+FFFF, which needs a surrogate pair in
// UTF-16 and four bytes in UTF-8.
constexpr char16_t kGroups[] =
    u"<groups type=\"TV\">\r\n"
    u"  <group name=\"News\">\r\n"
    u"    <UID LastChannel=\"7\">12</UID>\r\n"
    u"    <UID>3</UID>\r\n"
    u"  </group>\r\n"
    u"  <group name=\"Sport &amp; Ünïcødé 日本 \U0001D11E\">\r\n"
    u"    <UID LastChannel=\"1\">40</UID>\r\n"
    u"  </group>\r\n"
    u"</groups>\r\n";

TEST(XmlDomLoad, Utf16WithBomAndUtf8LoadToTheSameTree) {
  std::u16string utf16Text = std::u16string(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n") + kGroups;
  std::u16string utf8Text = std::u16string(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + kGroups;
  std::string utf8 = Utf16ToUtf8(utf8Text);

  XmlDomDocument reference;
  ASSERT_TRUE(loadBytes(reference, utf8)) << Utf16ToUtf8(reference.parseError().reason);
  // Only the top-level element is dumped: the declarations name different encodings, so dumps of
  // whole documents would differ.
  std::string expected = dump(reference.documentElement());
  EXPECT_NE(expected.find("Sport & Ünïcødé 日本 \U0001D11E"), std::string::npos);

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE with BOM", utf16le(utf16Text, true)},
      {"UTF-16 BE with BOM", utf16be(utf16Text)},
      {"UTF-16 LE without BOM", utf16le(utf16Text, false)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    // Each case overwrites the same file, so a fresh document per case is what keeps the results
    // apart.
    std::u16string path = folder.file("groups.xml");
    writeBytes(path, c.bytes);
    XmlDomDocument doc;
    ASSERT_TRUE(doc.load(path)) << c.name << ": " << Utf16ToUtf8(doc.parseError().reason);
    EXPECT_EQ(dump(doc.documentElement()), expected) << c.name;
  }
}

TEST(XmlDomLoad, Latin1DeclaredFileIsDecoded) {
  XmlDomDocument doc;
  // E9 followed by `<` is not valid UTF-8, so the text can only come out right if the declared
  // encoding is used.
  ASSERT_TRUE(loadBytes(doc, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"));
  EXPECT_EQ(doc.documentElement().text(), u"café");
}

TEST(XmlDomLoad, LoadXmlTakesUnicodeTextAndIgnoresDeclaredEncoding) {
  XmlDomDocument doc;
  // The text is already UTF-16 in memory. The declaration does not affect decoding but is kept as
  // the first child, with its attributes as one unparsed value.
  ASSERT_TRUE(doc.loadXML(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><a b=\"日本\">x</a>"));
  EXPECT_EQ(doc.documentElement().getAttribute(u"b"), u"日本");
  EXPECT_EQ(doc.firstChild().nodeName(), u"xml");
  EXPECT_EQ(doc.firstChild().nodeType(), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(doc.firstChild().nodeValue(), u"version=\"1.0\" encoding=\"utf-16\"");
}

TEST(XmlDomLoad, WhitespaceOnlyTextIsDropped) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<a>\n\t<b> x </b>\r\n  <c>  </c>\n</a>"));
  XmlDomNodeList children = doc.documentElement().childNodes();
  // Of the blanks in this text only those around the x remain; the line breaks between elements
  // and the content of `c` leave no nodes.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].nodeName(), u"b");
  EXPECT_EQ(children[0].text(), u" x ");  // text with content keeps its blanks
  EXPECT_FALSE(children[1].hasChildNodes());
}

TEST(XmlDomLoad, EntitiesAndDtdAreNotExpanded) {
  // An external entity must not pull the file in; an internal one must not grow the text.
  const char16_t* documents[] = {
      u"<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
      u"<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><x>&e;</x>",
      u"<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY e \"&a;&a;&a;&a;&a;\">]><x>&e;</x>",
  };
  // The reference stays in the text as the three characters &e; in all cases. Expanded, the third
  // document would give 5 x 10 = 50 letters.
  for (const char16_t* text : documents) {
    XmlDomDocument doc;
    ASSERT_TRUE(doc.loadXML(text)) << Utf16ToUtf8(text);
    EXPECT_EQ(doc.documentElement().text(), u"&e;") << Utf16ToUtf8(text);
    EXPECT_EQ(doc.firstChild(), doc.documentElement()) << "no DOCTYPE node is kept";
  }
  XmlDomDocument doc;
  // The five predefined entities and numeric references are still decoded: &#65; is A, &#x42; is B
  // and &#x65E5; is 日.
  ASSERT_TRUE(doc.loadXML(u"<x a=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\">&lt;&#x65E5;</x>"));
  EXPECT_EQ(doc.documentElement().getAttribute(u"a"), u"<&>\"'AB");
  EXPECT_EQ(doc.documentElement().text(), u"<日");
}

// An element with `count` attributes a0, a1, ...; the last repeats the first when `repeat`.
std::string ManyAttributes(int count, bool repeat) {
  std::string text = "<a>\n<b";
  // With a count of 40 and `repeat`, the names run a0 to a38 and then a0 again, so the repeat is
  // as far from the original as possible.
  for (int i = 0; i < count; ++i) text += " a" + std::to_string(repeat && i == count - 1 ? 0 : i) + "=\"v\"";
  return text + "/></a>";
}

TEST(XmlDomLoad, MalformedXmlFailsWithLineAndReason) {
  struct Case {
    const char* name;
    std::string text;
    LONG line;
    // Counted from 1 within the line. For the mismatched end tag it points at the c of `</c>`,
    // column 8; for the bad attribute at the unquoted 1, column 6. A bad reference in text is
    // reported where it begins, but one in an attribute value, like a duplicate attribute, at the
    // start of its element.
    LONG linepos;
  } cases[] = {
      {"mismatched end tag", "<?xml version=\"1.0\"?>\n<a>\n  <b></c>\n</a>", 3, 8},
      {"unclosed element", "<a>\n<b>\n", 2, 0},  // the parser stops at the end; column not pinned
      {"bad attribute", "<a>\r\n<b x=1/></a>", 2, 6},
      {"second top-level element", "<a/>\n <b/>", 2, 2},
      {"no top-level element", "<?xml version=\"1.0\"?>\n", 2, 1},
      {"text outside the top-level element", "<a/>\nhello", 2, 1},
      {"duplicate attribute", "<a>\n<b x=\"1\" x=\"2\"/></a>", 2, 1},
      {"duplicate attribute apart", "<a>\n<b x=\"1\" y=\"2\" xy=\"3\" y=\"4\"/></a>", 2, 1},
      {"duplicate among many attributes", ManyAttributes(40, true), 2, 1},
      {"declaration after the element", "<a/>\n<?xml version=\"1.0\"?>", 2, 1},
      {"blank before the declaration", "\n <?xml version=\"1.0\"?><a/>", 2, 2},
      {"invalid UTF-8", "<a>\n\xC3(</a>", 2, 1},
      {"raw control character", "<a>\n x\x01</a>", 2, 3},
      {"reference to a control character", "<a>\n<b c=\"&#1;\"/></a>", 2, 1},
      {"reference to a surrogate", "<a>\n<b>&#xD800;</b></a>", 2, 4},
      {"reference past U+10FFFF", "<a>\n<b c=\"&#x110000;\"/></a>", 2, 1},
      {"reference to U+FFFF", "<a>\n<b>&#65535;</b></a>", 2, 4},
      {"raw U+FFFE", "<a>\n x\xEF\xBF\xBE</a>", 2, 3},
      {"encoded surrogate", "<a>\n\xED\xA0\x80</a>", 2, 1},
      {"declaration without a version", "<?xml encoding=\"utf-8\"?>\n<a/>", 1, 1},
  };
  for (const Case& c : cases) {
    XmlDomDocument doc;
    EXPECT_FALSE(loadBytes(doc, c.text)) << c.name;
    const XmlParseError& error = doc.parseError();
    EXPECT_TRUE(FAILED(error.errorCode)) << c.name;
    EXPECT_FALSE(error.reason.empty()) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name << ": " << Utf16ToUtf8(error.reason);
    // Zero stands for a position that is not compared; real positions start at 1.
    if (c.linepos != 0) {
      EXPECT_EQ(error.linepos, c.linepos) << c.name << ": " << Utf16ToUtf8(error.reason);
    }
    EXPECT_FALSE(doc.documentElement()) << c.name << ": a failed load leaves the document empty";
  }
  // Names alike but not the same are no repeat, few or many.
  for (const std::string& text : {std::string("<a x=\"1\" xy=\"2\" y=\"3\"/>"), ManyAttributes(40, false)}) {
    XmlDomDocument doc;
    EXPECT_TRUE(loadBytes(doc, text)) << text;
  }
}

TEST(XmlDomLoad, FailedLoadLogsSourceLineAndReason) {
  TempFolder folder;
  const std::u16string path = folder.file("broken.xml");
  {
    // The enclosing block closes the stream, so the file is complete before it is loaded.
    std::ofstream out(Utf16ToUtf8(path), std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<a>\n  <b></c>\n</a>";
  }
  std::string log;
  // The sink is global to the process and this one writes to a local string. All results are
  // therefore collected first and the old sink put back before any assertion, since a failing
  // ASSERT would leave the function with the dangling sink still installed.
  DebugOutputSink previous = SetDebugOutputSink([&](std::u16string_view text) { log += Utf16ToUtf8(text); });
  XmlDomDocument doc;
  const bool fileLoaded = doc.load(path);
  // Copied before `log` is cleared, so each load is judged by its own output.
  const std::string fileLine = log;
  const std::string fileReason = Utf16ToUtf8(doc.parseError().reason);
  log.clear();
  const bool bufferLoaded = loadBytes(doc, "<a>\n<b x=1/></a>");
  const std::string bufferLine = log;
  log.clear();
  const bool loaded = doc.loadXML(u"<a/>");
  SetDebugOutputSink(std::move(previous));

  EXPECT_FALSE(fileLoaded);
  EXPECT_NE(fileLine.find(Utf16ToUtf8(path)), std::string::npos) << fileLine;
  EXPECT_NE(fileLine.find("line 3, position 8"), std::string::npos) << fileLine;
  ASSERT_FALSE(fileReason.empty());
  EXPECT_NE(fileLine.find(fileReason), std::string::npos) << fileLine;
  EXPECT_EQ(std::count(fileLine.begin(), fileLine.end(), '\n'), 1) << "one line per failure: " << fileLine;
  EXPECT_FALSE(bufferLoaded);
  EXPECT_NE(bufferLine.find("line 2, position 6"), std::string::npos) << bufferLine;
  EXPECT_TRUE(loaded);
  EXPECT_EQ(log, "") << "a good load logs nothing";
}

TEST(XmlDomLoad, MissingFileReportsFileNotFound) {
  TempFolder folder;
  XmlDomDocument doc;
  EXPECT_FALSE(doc.load(folder.file("missing.xml")));
  // An HRESULT wrapping the Win32 code, so callers can tell a missing file from malformed XML.
  EXPECT_EQ(doc.parseError().errorCode, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(XmlDomLoad, SuccessfulLoadClearsTheLastError) {
  XmlDomDocument doc;
  EXPECT_FALSE(doc.loadXML(u"<a>"));
  ASSERT_TRUE(doc.loadXML(u"<a/>"));
  // The first load failed on the unclosed element; its code and line must not linger after a good
  // one.
  EXPECT_EQ(doc.parseError().errorCode, S_OK);
  EXPECT_EQ(doc.parseError().line, 0);
}

TEST(XmlDomXPath, SelectsWithAttributePredicatesInDocumentOrder) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(kGroups));
  XmlDomNode groups = doc.selectSingleNode(u"groups");
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups, doc.documentElement());

  // The path is relative to the node it is called on, so no leading slash is needed.
  XmlDomNodeList news = groups.selectNodes(u"group[@name='News']/UID");
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0].text(), u"12");
  EXPECT_EQ(news[1].text(), u"3");

  // The UID holding 3 has no such attribute and is passed over; the other two come back in
  // document order across both groups.
  XmlDomNodeList withLast = doc.selectNodes(u"//UID[@LastChannel]");
  ASSERT_EQ(withLast.size(), 2u);
  EXPECT_EQ(withLast[0].text(), u"12");
  EXPECT_EQ(withLast[1].text(), u"40");

  EXPECT_EQ(doc.selectSingleNode(u"//UID[@LastChannel='1']").text(), u"40");
  // XPath positions start at 1, so this is the Sport group. An attribute can be selected as a node
  // of its own.
  XmlDomNode name = doc.selectSingleNode(u"/groups/group[2]/@name");
  EXPECT_EQ(name.nodeType(), NODE_ATTRIBUTE);
  EXPECT_EQ(name.nodeValue(), u"Sport & Ünïcødé 日本 \U0001D11E");
  EXPECT_EQ(news[0].selectSingleNode(u"../@name").nodeValue(), u"News");

  EXPECT_FALSE(doc.selectSingleNode(u"//group[@name='Movies']"));
  // A malformed expression and one that yields a number both give an empty list, so callers see no
  // difference from a query without matches.
  EXPECT_TRUE(doc.selectNodes(u"//group[").empty()) << "malformed expression";
  EXPECT_TRUE(doc.selectNodes(u"count(//UID)").empty()) << "not a node set";
}

TEST(XmlDomXPath, DetachedNodesAreNotSelectedFromTheTree) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<a><b/></a>"));
  // Belongs to the document but was never attached. Together with the removed `b` it shows that
  // searches walk the tree and not all nodes the document has made.
  XmlDomNode loose = doc.createElement(u"b");
  XmlDomNode removed = doc.documentElement().removeChild(doc.documentElement().firstChild());
  ASSERT_TRUE(removed);
  EXPECT_TRUE(doc.selectNodes(u"//b").empty());
  // Detached elements must not turn up as extra top-level ones either.
  EXPECT_TRUE(doc.selectNodes(u"/*[2]").empty());
  ASSERT_TRUE(loose.appendChild(doc.createElement(u"c")));
  EXPECT_EQ(loose.selectNodes(u"c").size(), 1u) << "a detached subtree still selects inside itself";
}

TEST(XmlDomNodes, NavigationAndKinds) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<?xml version='1.0'?><!--c--><a x='1'>t<b/><![CDATA[<d>]]><?p q?></a>"));
  EXPECT_EQ(doc.nodeType(), NODE_DOCUMENT);
  EXPECT_EQ(doc.nodeName(), u"#document");
  // The declaration is the first of the three, then the comment, then the element.
  XmlDomNodeList top = doc.childNodes();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[1].nodeType(), NODE_COMMENT);
  EXPECT_EQ(top[1].nodeValue(), u"c");
  XmlDomNode a = doc.documentElement();
  EXPECT_EQ(a, top[2]);
  EXPECT_EQ(doc.lastChild(), a);
  EXPECT_FALSE(a.nextSibling());
  EXPECT_EQ(a.previousSibling(), top[1]);
  EXPECT_EQ(a.parentNode(), doc);

  struct Expected {
    DOMNodeType type;
    const char16_t* name;
    const char16_t* value;
  } expected[] = {
      {NODE_TEXT, u"#text", u"t"},
      {NODE_ELEMENT, u"b", u""},
      {NODE_CDATA_SECTION, u"#cdata-section", u"<d>"},
      {NODE_PROCESSING_INSTRUCTION, u"p", u"q"},
  };
  XmlDomNode child = a.firstChild();
  for (const Expected& e : expected) {
    ASSERT_TRUE(child);
    EXPECT_EQ(child.nodeType(), e.type);
    EXPECT_EQ(child.nodeName(), e.name);
    EXPECT_EQ(child.nodeValue(), e.value);
    EXPECT_EQ(child.parentNode(), a);
    child = child.nextSibling();
  }
  EXPECT_FALSE(child);
  EXPECT_EQ(a.lastChild().previousSibling().nodeName(), u"#cdata-section");
  // Text and CDATA are joined, t and then <d>. The instruction adds nothing, and at document level
  // neither do the declaration and the comment.
  EXPECT_EQ(a.text(), u"t<d>");
  EXPECT_EQ(doc.text(), u"t<d>");
}

TEST(XmlDomNodes, TreeChangesKeepHandlesValid) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<r><a/><b/><c/></r>"));
  XmlDomNode r = doc.documentElement();
  XmlDomNode a = r.firstChild(), b = a.nextSibling(), c = b.nextSibling();

  // The handle stays usable after removal: it loses parent and siblings, while its neighbours a
  // and c are linked to each other.
  XmlDomNode removed = r.removeChild(b);
  EXPECT_EQ(removed, b);
  EXPECT_FALSE(b.parentNode());
  EXPECT_FALSE(b.nextSibling());
  EXPECT_EQ(a.nextSibling(), c);
  b.setAttribute(u"k", u"v");  // still a live node

  // The child order from here is b,a,c; then b,a,#text after the replacement, b,a,#text,c after c
  // returns, and a,#text,c,b once b has moved to the end.
  EXPECT_EQ(r.insertBefore(b, a), b);
  EXPECT_EQ(r.firstChild(), b);
  // Hands back the node that was replaced, not the new one, so c can be appended again.
  EXPECT_EQ(r.replaceChild(doc.createTextNode(u"T"), c), c);
  EXPECT_EQ(r.appendChild(c), c);
  EXPECT_EQ(r.appendChild(b), b) << "appending a node in the tree moves it";
  std::u16string names;
  for (const XmlDomNode& n : r.childNodes()) names += n.nodeName() + u",";
  EXPECT_EQ(names, u"a,#text,c,b,");
  EXPECT_EQ(b.getAttribute(u"k"), u"v");

  // Would make a cycle, since b is a child of r. This and the following refusals give a null
  // handle.
  EXPECT_FALSE(b.appendChild(r)) << "a node into its own subtree";
  EXPECT_FALSE(r.removeChild(r)) << "not a child";
  EXPECT_FALSE(r.firstChild().nextSibling().appendChild(doc.createElement(u"x"))) << "text nodes have no children";
  XmlDomDocument other;
  EXPECT_FALSE(r.appendChild(other.createElement(u"x"))) << "nodes of another document";
}

TEST(XmlDomNodes, DocumentLevelRules) {
  XmlDomDocument doc;
  XmlDomNode root = doc.createElement(u"root");
  ASSERT_TRUE(doc.appendChild(root));
  EXPECT_FALSE(doc.appendChild(doc.createElement(u"second"))) << "one top-level element";
  EXPECT_FALSE(doc.appendChild(doc.createTextNode(u"t")));
  XmlDomNode declaration = doc.createProcessingInstruction(u"xml", u"version='1.0'");
  EXPECT_FALSE(doc.appendChild(declaration)) << "the declaration goes first only";
  EXPECT_FALSE(root.appendChild(declaration));
  // In front of the top-level element the declaration is accepted, where appending it after the
  // element was refused.
  EXPECT_EQ(doc.insertBefore(declaration, root), declaration);
  // Nothing may go before the declaration, since XML allows it only at the very start.
  EXPECT_FALSE(doc.insertBefore(doc.createProcessingInstruction(u"p", u""), declaration));
  // There is still one top-level element afterwards, so this does not break the rule that stopped
  // the second append.
  EXPECT_EQ(doc.replaceChild(doc.createElement(u"other"), root), root) << "replacing the top-level element";
  EXPECT_EQ(doc.documentElement().nodeName(), u"other");

  EXPECT_FALSE(doc.createElement(u"1bad"));
  EXPECT_FALSE(doc.createElement(u"has space"));
  EXPECT_FALSE(doc.createElement(u""));
  // The ?> inside the data would end the instruction early once written out.
  EXPECT_FALSE(doc.createProcessingInstruction(u"p", u"a?>b"));
  EXPECT_FALSE(root.setAttribute(u"bad name", u"v"));
}

TEST(XmlDomNodes, ReloadKeepsOldHandlesAliveButDetached) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<a><b>old</b></a>"));
  // Held across the second load to show that replacing the tree does not free nodes that a handle
  // still refers to.
  XmlDomNode b = doc.documentElement().firstChild();
  ASSERT_TRUE(doc.loadXML(u"<n/>"));
  EXPECT_EQ(b.text(), u"old");
  EXPECT_FALSE(doc.appendChild(b));
  EXPECT_EQ(doc.documentElement().nodeName(), u"n");
}

TEST(XmlDomAttributes, SetGetRemoveAndWalkInOrder) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<a z='1' y='2'/>"));
  XmlDomNode a = doc.documentElement();
  EXPECT_TRUE(a.setAttribute(u"x", u"3 & <4>"));
  // An existing name is overwritten in place, so z stays first in the walk, while the new x goes
  // to the end.
  EXPECT_TRUE(a.setAttribute(u"z", u"9"));
  EXPECT_EQ(a.getAttribute(u"z"), u"9");
  EXPECT_EQ(a.getAttribute(u"Z"), std::nullopt) << "names are case-sensitive";
  std::u16string walk;
  for (const XmlDomNode& attr : a.attributes()) walk += attr.nodeName() + u"=" + attr.text() + u";";
  EXPECT_EQ(walk, u"z=9;y=2;x=3 & <4>;");

  XmlDomNode y = a.getAttributeNode(u"y");
  EXPECT_TRUE(y.putNodeValue(u"22"));
  EXPECT_EQ(a.getAttribute(u"y"), u"22");
  // An attribute has no parent node, even while it belongs to an element.
  EXPECT_FALSE(y.parentNode());
  EXPECT_TRUE(a.removeAttribute(u"y"));
  EXPECT_FALSE(y) << "a removed attribute's handle turns null";
  EXPECT_EQ(a.getAttribute(u"y"), std::nullopt);
  // Removing a name that is not there counts as success.
  EXPECT_TRUE(a.removeAttribute(u"missing"));

  XmlDomNode made = doc.createAttribute(u"w");
  EXPECT_TRUE(made.putText(u"new"));
  EXPECT_FALSE(made.parentNode());
  // Attaches the attribute without cutting the handle off: the write through `made` on the next
  // line shows up on the element.
  EXPECT_TRUE(a.setAttributeNode(made));
  EXPECT_TRUE(made.putNodeValue(u"changed"));
  EXPECT_EQ(a.getAttribute(u"w"), u"changed") << "the handle now names the element's attribute";
  XmlDomNode z = a.getAttributeNode(u"z");
  EXPECT_FALSE(doc.createElement(u"e").setAttributeNode(z)) << "an attribute in use stays where it is";
}

TEST(XmlDomText, DeepNestingLoadsAndJoinsText) {
  std::u16string text;
  // About 1.4 million characters of nested tags. Any walk that uses one stack frame per level, in
  // loading, joining text or freeing the tree, could exhaust the stack here.
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) text += u"<a>";
  text += u"x";
  for (int i = 0; i < kDepth; ++i) text += u"</a>";
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(text));
  EXPECT_EQ(doc.documentElement().text(), u"x");
}

TEST(XmlDomText, PutTextReplacesChildrenAndTextJoinsDescendants) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<a>x<b>y<c>z</c></b>w</a>"));
  XmlDomNode a = doc.documentElement();
  XmlDomNode b = a.firstChild().nextSibling();
  EXPECT_EQ(a.text(), u"xyzw");
  // Both the text y and the element c with its z go; a single text node takes their place.
  EXPECT_TRUE(b.putText(u"new"));
  EXPECT_EQ(a.text(), u"xneww");
  ASSERT_EQ(b.childNodes().size(), 1u);
  EXPECT_EQ(b.firstChild().nodeType(), NODE_TEXT);
  // Empty text removes the children without leaving an empty text node behind.
  EXPECT_TRUE(b.putText(u""));
  EXPECT_FALSE(b.hasChildNodes());
  EXPECT_FALSE(a.putNodeValue(u"v")) << "elements have no value";
  EXPECT_FALSE(doc.putText(u"v"));
}

TEST(XmlDomTypedValue, TextConvertsByVariantRules) {
  struct Case {
    // The whole text must be a number apart from blanks around it, so 12abc fails instead of
    // giving 12. Each width checks its own range: 32768 is one above the 16-bit maximum, 256 one
    // above the byte maximum, and negative values never fit a byte. Fractions are rounded, with
    // halves going to the even neighbour: 1.5 and 2.5 both give 2.
    const char16_t* text;
    std::optional<int32_t> int32;
    std::optional<int16_t> int16;
    std::optional<uint8_t> byte;
  } cases[] = {
      {u"42", 42, 42, 42},
      {u" -7\t", -7, -7, std::nullopt},
      {u"+5", 5, 5, 5},
      {u"1.5", 2, 2, 2},
      {u"2.5", 2, 2, 2},  // half to even
      {u"-2.5", -2, -2, std::nullopt},
      {u"1e3", 1000, 1000, std::nullopt},
      {u"255", 255, 255, 255},
      {u"256", 256, 256, std::nullopt},
      {u"32768", 32768, std::nullopt, std::nullopt},
      {u"2147483647", 2147483647, std::nullopt, std::nullopt},
      {u"2147483648", std::nullopt, std::nullopt, std::nullopt},
      {u"", std::nullopt, std::nullopt, std::nullopt},
      {u"abc", std::nullopt, std::nullopt, std::nullopt},
      {u"12abc", std::nullopt, std::nullopt, std::nullopt},
      {u"inf", std::nullopt, std::nullopt, std::nullopt},
      {u"0x10", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    XmlDomDocument doc;
    XmlDomNode e = doc.appendChild(doc.createElement(u"v"));
    ASSERT_TRUE(e.putText(c.text));
    // The untyped value is the text as stored, with its blanks; trimming belongs to the
    // conversions only.
    EXPECT_EQ(e.nodeTypedValue(), c.text);
    EXPECT_EQ(e.nodeTypedValueAsInt32(), c.int32) << Utf16ToUtf8(c.text);
    EXPECT_EQ(e.nodeTypedValueAsInt16(), c.int16) << Utf16ToUtf8(c.text);
    EXPECT_EQ(e.nodeTypedValueAsByte(), c.byte) << Utf16ToUtf8(c.text);
  }
  EXPECT_EQ(XmlTextToDouble(u"19.2"), 19.2);
  // Only a point separates decimals; a comma makes the text no number at all.
  EXPECT_EQ(XmlTextToDouble(u"19,2"), std::nullopt);
}

TEST(XmlDomTypedValue, NumbersAreStoredAsShortDecimalText) {
  XmlDomDocument doc;
  XmlDomNode e = doc.appendChild(doc.createElement(u"v"));
  // Written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_TRUE(e.putNodeTypedValue(int32_t{-2147483647 - 1}));
  EXPECT_EQ(e.text(), u"-2147483648");
  // 19.2f widened to double is about 19.2000008, so the short text has to be worked out at float
  // precision.
  EXPECT_TRUE(e.putNodeTypedValue(19.2f));
  EXPECT_EQ(e.text(), u"19.2");
  EXPECT_TRUE(e.putNodeTypedValue(360.0 - 330.0));
  EXPECT_EQ(e.text(), u"30");
}

// Builds the groups file the way the player does: declaration, root with an attribute, nested
// elements with typed values, no white space between elements.
XmlDomDocument buildGroups(const char16_t* declarationData) {
  // The subtree is built from detached nodes and joined to the document last. The name holds an
  // ampersand, quotes and non-ASCII letters, so saving has to both escape and encode it.
  XmlDomDocument doc;
  doc.appendChild(doc.createProcessingInstruction(u"xml", declarationData));
  XmlDomNode root = doc.createElement(u"groups");
  root.setAttribute(u"type", u"TV");
  XmlDomNode group = doc.createElement(u"group");
  group.setAttribute(u"name", u"Ünï & \"日\"");
  XmlDomNode uid = doc.createElement(u"UID");
  uid.setAttribute(u"LastChannel", u"3");
  uid.putNodeTypedValue(int32_t{5});
  group.appendChild(uid);
  root.appendChild(group);
  doc.appendChild(root);
  return doc;
}

// The exact output for the tree of buildGroups, declaration excluded. Quotes inside attribute
// values are escaped, and a CR LF closes the file.
constexpr char16_t kGroupsBody[] =
    u"<groups type=\"TV\"><group name=\"Ünï &amp; &quot;日&quot;\"><UID LastChannel=\"3\">5</UID></group></groups>\r\n";

TEST(XmlDomSave, Utf16DeclarationWritesLittleEndianWithBomAndRoundTrips) {
  TempFolder folder;
  std::u16string path = folder.file("groups.xml");
  XmlDomDocument doc = buildGroups(u"version='1.0' encoding='utf-16'");
  ASSERT_EQ(doc.save(path), S_OK);
  std::string bytes = readBytes(path);
  // FF FE byte-order mark, then the declaration as written and the tree, in UTF-16 LE.
  std::string expected = utf16le(std::u16string(u"<?xml version='1.0' encoding='utf-16'?>\r\n") + kGroupsBody, true);
  EXPECT_EQ(bytes, expected);

  XmlDomDocument again;
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.documentElement().selectSingleNode(u"group/UID").nodeTypedValueAsInt32(), 5);
  std::u16string second = folder.file("second.xml");
  ASSERT_EQ(again.save(second), S_OK);
  // Holds because the loader keeps the declaration's data as written, down to its single quotes.
  EXPECT_EQ(readBytes(second), expected) << "load then save repeats the file byte for byte";
}

TEST(XmlDomSave, Utf8DeclarationWritesUtf8WithoutBom) {
  TempFolder folder;
  std::u16string path = folder.file("list.xml");
  XmlDomDocument doc = buildGroups(u"version='1.0' encoding='utf-8'");
  ASSERT_EQ(doc.save(path), S_OK);
  std::string expected = Utf16ToUtf8(std::u16string(u"<?xml version='1.0' encoding='utf-8'?>\r\n") + kGroupsBody);
  EXPECT_EQ(readBytes(path), expected);
  XmlDomDocument again;
  ASSERT_TRUE(again.load(path));
  // Saves over the very file it was loaded from, which must not disturb the tree or the output.
  ASSERT_EQ(again.save(path), S_OK);
  EXPECT_EQ(readBytes(path), expected);
}

TEST(XmlDomSave, ChosenEncodingOverridesTheDeclaration) {
  TempFolder folder;
  std::u16string path = folder.file("x.xml");
  XmlDomDocument doc = buildGroups(u"version='1.0'");
  // The argument decides the bytes, but the declaration is written as it stands and gains no
  // encoding name. Without argument and without a declared encoding the output is UTF-8, as the
  // next save shows.
  ASSERT_EQ(doc.save(path, XmlSaveEncoding::Utf16), S_OK);
  EXPECT_EQ(readBytes(path), utf16le(std::u16string(u"<?xml version='1.0'?>\r\n") + kGroupsBody, true));
  ASSERT_EQ(doc.save(path), S_OK);
  EXPECT_EQ(readBytes(path), Utf16ToUtf8(std::u16string(u"<?xml version='1.0'?>\r\n") + kGroupsBody));
}

TEST(XmlDomSave, IndentationTextIsWrittenAsGiven) {
  TempFolder folder;
  std::u16string path = folder.file("programs.xml");
  XmlDomDocument doc;
  doc.appendChild(doc.createProcessingInstruction(u"xml", u"version='1.0' encoding='utf-8'"));
  XmlDomNode root = doc.appendChild(doc.createElement(u"programs"));
  // Text nodes are the only source of indentation. The writer itself adds just a CR LF after the
  // declaration and one at the end.
  root.appendChild(doc.createTextNode(u"\n\t"));
  XmlDomNode program = root.appendChild(doc.createElement(u"program"));
  program.appendChild(doc.createTextNode(u"\n"));
  root.appendChild(doc.createTextNode(u"\n"));
  ASSERT_EQ(doc.save(path), S_OK);
  EXPECT_EQ(readBytes(path), "<?xml version='1.0' encoding='utf-8'?>\r\n<programs>\n\t<program>\n</program>\n</programs>\r\n");
  XmlDomDocument again;
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.documentElement().childNodes().size(), 1u) << "the indentation is dropped on load";
}

TEST(XmlDomSave, DetachedNodesAreNotWritten) {
  TempFolder folder;
  std::u16string path = folder.file("x.xml");
  XmlDomDocument doc;
  XmlDomNode root = doc.appendChild(doc.createElement(u"r"));
  doc.createElement(u"loose");
  // Attached and removed again in one statement, so this node was once part of the tree, unlike
  // the other two.
  root.removeChild(root.appendChild(doc.createElement(u"gone")));
  doc.createAttribute(u"a");
  ASSERT_EQ(doc.save(path), S_OK);
  EXPECT_EQ(readBytes(path), "<r/>\r\n");
}

TEST(XmlDomSave, AttributeTabsAndLineBreaksSurviveARoundTrip) {
  TempFolder folder;
  std::u16string path = folder.file("x.xml");
  XmlDomDocument doc;
  // A literal tab or line feed in an attribute value is turned into a blank by an XML parser, so
  // the value only survives if save writes character references for them.
  doc.appendChild(doc.createElement(u"r")).setAttribute(u"a", u"1\t2\n3 <&>\"'");
  ASSERT_EQ(doc.save(path), S_OK);
  XmlDomDocument again;
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.documentElement().getAttribute(u"a"), u"1\t2\n3 <&>\"'");
}

TEST(XmlDomSave, ControlCharactersAreDroppedSoTheFileStaysLoadable) {
  TempFolder folder;
  std::u16string path = folder.file("x.xml");
  XmlDomDocument doc;
  XmlDomNode root = doc.appendChild(doc.createElement(u"r"));
  // A hex escape takes in every hex digit after it. The letters behind these escapes are y and q;
  // a letter from a to f would become part of the escape.
  root.setAttribute(u"a", u"x\x01y");
  root.putText(u"p\x02q\tr");
  // Tab is a control character that XML allows, so it stays while U+0002 goes.
  EXPECT_EQ(root.text(), u"pq\tr") << "dropped when set, so the tree holds what is saved";
  ASSERT_EQ(doc.save(path), S_OK);
  XmlDomDocument again;
  ASSERT_TRUE(again.load(path)) << Utf16ToUtf8(again.parseError().reason);
  EXPECT_EQ(again.documentElement().text(), u"pq\tr");
  EXPECT_EQ(again.documentElement().getAttribute(u"a"), u"xy");
}

TEST(XmlDomSave, FailureLeavesTheOldFileWhole) {
  TempFolder folder;
  std::u16string path = folder.file("sat.xml");
  writeBytes(path, "<old/>");
  XmlDomDocument doc = buildGroups(u"version='1.0' encoding='iso-8859-1'");
  // ISO-8859-1 is supported for loading only. The save is refused as a whole and does not fall
  // back to UTF-8 under a false declaration.
  EXPECT_EQ(doc.save(path), E_FAIL) << "an encoding we cannot write";
  EXPECT_EQ(readBytes(path), "<old/>");
  EXPECT_TRUE(FAILED(doc.save(folder.file("no-such-folder/x.xml"))));
  // Counts the entries of the folder: after two failed saves only sat.xml may be there.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(Utf16ToUtf8(path)).parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST(XmlDomSave, BackslashPathsNameFolders) {
  TempFolder folder;
  fs::create_directory(fs::path(Utf16ToUtf8(folder.file("plans"))));
  std::u16string path = folder.file("plans");
  // Added as plain text because a backslash is an ordinary file name character to the POSIX file
  // system; save and load must themselves take it as a separator. The check below looks for de.xml
  // inside the folder.
  path += u"\\de.xml";
  XmlDomDocument doc = buildGroups(u"version='1.0' encoding='utf-8'");
  ASSERT_EQ(doc.save(path), S_OK);
  EXPECT_TRUE(fs::exists(Utf16ToUtf8(folder.file("plans/de.xml"))));
  XmlDomDocument again;
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.documentElement().nodeName(), doc.documentElement().nodeName());
}

TEST(XmlDomSave, SavingOverAFileKeepsItsPermissions) {
  TempFolder folder;
  std::u16string path = folder.file("plan.xml");
  writeBytes(path, "<old/>");
  // Read and write for the owner only, usually narrower than what a newly created file gets, so a
  // save that replaces the file has to carry the mode over.
  fs::permissions(Utf16ToUtf8(path), fs::perms::owner_read | fs::perms::owner_write);
  XmlDomDocument doc = buildGroups(u"version='1.0' encoding='utf-8'");
  ASSERT_EQ(doc.save(path), S_OK);
  EXPECT_EQ(fs::status(Utf16ToUtf8(path)).permissions(), fs::perms::owner_read | fs::perms::owner_write)
      << "a private file stays private after a save";
}

TEST(XmlDomSave, OutputIsWellFormedForXmllint) {
  // The shell's exit status tells whether the tool exists; without it the test is skipped, not
  // failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  TempFolder folder;
  for (const char16_t* declaration : {u"version='1.0' encoding='utf-16'", u"version='1.0' encoding='utf-8'"}) {
    std::u16string path = folder.file("lint.xml");
    ASSERT_EQ(buildGroups(declaration).save(path), S_OK);
    std::string command = "xmllint --noout --nonet '" + Utf16ToUtf8(path) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << Utf16ToUtf8(declaration);
  }
}

// What the loader refuses, the reference parser refuses too; what it takes, both take.
TEST(XmlDomLoad, AgreesWithXmllintOnForbiddenCharactersAndDeclarations) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  TempFolder folder;
  const struct {
    const char* name;
    std::string text;
    // The expected verdict for both parsers.
    bool wellFormed;
  } cases[] = {
      {"surrogate reference", "<a>&#xD800;</a>", false},
      {"low surrogate reference", "<a b=\"&#xDFFF;\"/>", false},
      {"reference past U+10FFFF", "<a>&#x110000;</a>", false},
      {"reference to U+FFFE", "<a>&#xFFFE;</a>", false},
      {"declaration without version", "<?xml encoding=\"UTF-8\"?><a/>", false},
      {"declaration with the version second", "<?xml encoding=\"UTF-8\" version=\"1.0\"?><a/>", false},
      {"last code point", "<a>&#x10FFFF;</a>", true},
      {"supplementary character", "<a>&#x1F600;\xF0\x9F\x98\x80</a>", true},
      {"reference to CR", "<a>&#13;</a>", true},
      {"declaration with blanks around the equals sign", "<?xml version = \"1.0\"?><a/>", true},
      {"declaration with every pseudo-attribute", "<?xml version='1.0' encoding='UTF-8' standalone='no'?><a/>", true},
      {"declaration running over markup", "<?xml version=\"1.0\"/><a/>?>", false},
      {"declaration with an unknown pseudo-attribute", "<?xml version=\"1.0\" color=\"red\"?><a/>", false},
      {"standalone neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", false},
  };
  for (const auto& c : cases) {
    const std::u16string path = folder.file("case.xml");
    writeBytes(path, c.text);
    const std::string command = "xmllint --noout --nonet '" + Utf16ToUtf8(path) + "' 2>/dev/null";
    // Checks the case itself before the loader is tried: if xmllint sees it differently, the table
    // is wrong and the loader's result would prove nothing.
    ASSERT_EQ(std::system(command.c_str()) == 0, c.wellFormed) << c.name << ": the oracle disagrees with the case";
    XmlDomDocument doc;
    EXPECT_EQ(doc.load(path), c.wellFormed) << c.name;
  }
}

TEST(XmlDomLoad, FifoAndDeviceAreRefusedWithoutBlocking) {
  TempFolder folder;
  const std::u16string fifo = folder.file("pipe.xml");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo(Utf16ToUtf8(fifo).c_str(), 0600), 0);
  const std::u16string device = folder.file("zero.xml");
  // /dev/zero never ends, so reading it whole would not finish. It is reached through a symlink,
  // so the file type has to be judged by the target and not by the link.
  fs::create_symlink("/dev/zero", Utf16ToUtf8(device));
  for (const std::u16string& path : {fifo, device}) {
    XmlDomDocument doc;
    EXPECT_FALSE(doc.load(path)) << Utf16ToUtf8(path);
    EXPECT_EQ(doc.parseError().errorCode, E_ACCESSDENIED) << Utf16ToUtf8(path);
  }
}

// Text the loader would change (CR to LF) or drop (whitespace only) is written so it reads back.
TEST(XmlDomSave, CarriageReturnsAndWhitespaceValuesSurviveARoundTrip) {
  TempFolder folder;
  // An XML parser turns a lone CR and a CR LF pair into one LF, and this loader drops text made
  // only of blanks. Each value would be changed or lost if written literally, and each is tried
  // both as text and as an attribute.
  const std::u16string values[] = {u"A\rB", u" ", u"\t \r\n", u"\r", u"  lead and trail  ", u"x\r\ny"};
  for (const std::u16string& value : values) {
    const std::u16string path = folder.file("x.xml");
    XmlDomDocument doc;
    XmlDomNode root = doc.appendChild(doc.createElement(u"r"));
    XmlDomNode element = root.appendChild(doc.createElement(u"v"));
    ASSERT_TRUE(element.putText(value));
    root.setAttribute(u"a", value);
    ASSERT_EQ(doc.save(path), S_OK);
    XmlDomDocument again;
    ASSERT_TRUE(again.load(path)) << Utf16ToUtf8(again.parseError().reason);
    EXPECT_EQ(again.documentElement().selectSingleNode(u"v").text(), value) << Utf16ToUtf8(value);
    EXPECT_EQ(again.documentElement().getAttribute(u"a"), value) << Utf16ToUtf8(value);
  }
}

TEST(XmlDomSave, CarriageReturnsAndWhitespaceValuesAreWrittenAsReferences) {
  XmlDomDocument doc;
  XmlDomNode root = doc.appendChild(doc.createElement(u"r"));
  root.appendChild(doc.createElement(u"p")).putText(u"A\rB\n");
  // The value is blanks only, so it is written as references to survive the loader. The lone line
  // feed in `e` and the text node between elements stay literal.
  root.appendChild(doc.createElement(u"q")).putText(u" \t");
  root.appendChild(doc.createElement(u"e")).putText(u"\n");
  root.appendChild(doc.createTextNode(u"\n\t"));
  // The > is escaped too, because ]]> may not appear literally in character data.
  root.appendChild(doc.createElement(u"s")).putText(u"<]]>&");
  std::string bytes;
  ASSERT_EQ(doc.saveToBuffer(bytes), S_OK);
  EXPECT_EQ(bytes,
            // A CR anywhere; a whole whitespace value; a lone line feed and indentation between
            // elements as written.
            "<r><p>A&#13;B\n</p><q>&#32;&#09;</q><e>\n</e>\n\t<s>&lt;]]&gt;&amp;</s></r>\r\n");
}

TEST(XmlDomSave, BufferHoldsTheBytesOfTheFile) {
  TempFolder folder;
  const std::u16string path = folder.file("x.xml");
  for (const char16_t* declaration : {u"version='1.0' encoding='utf-16'", u"version='1.0' encoding='utf-8'"}) {
    // The document is const: saving to a buffer or a file must not change the tree, so the two
    // outputs can be compared.
    const XmlDomDocument doc = buildGroups(declaration);
    std::string bytes;
    ASSERT_EQ(doc.saveToBuffer(bytes), S_OK);
    ASSERT_EQ(doc.save(path), S_OK);
    EXPECT_EQ(bytes, readBytes(path)) << Utf16ToUtf8(declaration);
  }
}

// Comments, sections and instructions keep the shapes a reader expects.
TEST(XmlDomSave, CommentsCdataAndInstructionsAreWrittenWellFormed) {
  XmlDomDocument doc;
  // The characters ]]> would end a CDATA section, so they are split over two, x]] and >y. Merging
  // the sections on save would break the file. The instruction without data must come back without
  // a trailing blank.
  ASSERT_TRUE(doc.loadXML(u"<?xml version='1.0'?><r><!-- a - b --><![CDATA[x]]]]><![CDATA[>y]]><?t d?><?u?><e/></r>"));
  std::string bytes;
  ASSERT_EQ(doc.saveToBuffer(bytes), S_OK);
  EXPECT_EQ(bytes, "<?xml version='1.0'?>\r\n<r><!-- a - b --><![CDATA[x]]]]><![CDATA[>y]]><?t d?><?u?><e/></r>\r\n");
}

}  // namespace
