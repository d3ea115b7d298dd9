/*
 * Checks XmlDocument in its two roles. A writer goes through Create, the element calls and Save or
 * SaveToBuffer; a reader goes through Open or OpenBuffer, then SelectRoot, then NextChild until
 * AtEnd. GetState tells the roles apart: 0 for empty, 1 for opened, 2 for created, and an object
 * that has taken one role does not change to the other. Output is compared byte for byte, so tabs
 * and line ends are part of the expected result. The free Xml functions are checked on the nodes a
 * reader or writer hands out.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "player/base/xml_document.h"
#include "platform/testing/file_bytes.h"
#include "player/base/tests/test_folder_support.h"

namespace fs = std::filesystem;

namespace {

// Gives a view and not a copy. A temporary string made from a literal lasts until the end of the
// full expression, which covers a call such as OpenBuffer(Bytes("...")), but the span must not be
// kept in a variable beyond it.
std::span<const BYTE> Bytes(const std::string& text) {
  return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// Gives each test its own folder, removed afterwards, and turns file names in it into the UTF-16
// paths that XmlDocument takes.
class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("xmldocument");
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::u16string Path(const char* name) const { return Utf8ToUtf16((folder_ / name).string()); }

  fs::path folder_;
};

// Two records at depth 1, two text elements at depth 2 in each.
const char kTwoRecords[] =
    "<?xml version='1.0' encoding='utf-8'?>\r\n"  // declaration; top-level nodes end in CR LF
    "<programs version=\"3\">\n"                  // root and its first line-feed child
    "\t<program id=\"1\" enable=\"1\">\n"         // depth 1
    "\t\t<name>Das Erste</name>\n"                // depth 2
    "\t\t<ch>5</ch>\n"
    "\t</program>\n"                              // record end tag: depth 2 - 1 tabs
    "\t<program id=\"2\" enable=\"0\">\n"
    "\t\t<name>ZDF &amp; more</name>\n"
    "\t\t<ch>-7</ch>\n"
    "\t</program>\n"
    "</programs>\r\n";  // no stray tab before the root's end tag

// Builds the document that kTwoRecords spells out, so the two must be changed together. ASSERT
// leaves just this helper: after a failure the calling test goes on and fails at its own
// comparison.
void WriteTwoRecords(XmlDocument& document) {
  ASSERT_EQ(1, document.Create(u"programs"));
  ASSERT_EQ(1, document.SetAttribute(document.GetRoot(), u"version", u"3"));
  const struct {
    const char16_t* id;
    const char16_t* enable;
    const char16_t* name;
    const char16_t* ch;
  } records[] = {{u"1", u"1", u"Das Erste", u"5"}, {u"2", u"0", u"ZDF & more", u"-7"}};
  for (const auto& record : records) {
    // A new element already holds one line feed, which is the line break after the <program> start
    // tag in the saved text.
    XmlDomNode element = document.CreateElement(u"program");
    ASSERT_TRUE(element);
    ASSERT_EQ(1, document.SetAttribute(element, u"id", record.id));
    ASSERT_EQ(1, document.SetAttribute(element, u"enable", record.enable));
    // The depth is the number of tabs before the element: 2 for the texts in a record, 1 for the
    // record under the root. The end tag of the parent stands one tab further left.
    ASSERT_EQ(1, document.AddTextElement(element, u"name", record.name, 2));
    ASSERT_EQ(1, document.AddTextElement(element, u"ch", record.ch, 2));
    ASSERT_EQ(1, document.AppendChild(document.GetRoot(), element, 1));
  }
}

TEST_F(XmlDocumentTest, SavedDocumentHasDeclarationAndTabIndentation) {
  XmlDocument document;
  WriteTwoRecords(document);
  ASSERT_EQ(1, document.Save(Path("list.xml")));
  EXPECT_EQ(kTwoRecords, ReadBytes(folder_ / "list.xml"));
  std::string bytes;
  // Saving to a file does not use the document up; the same object then writes the same bytes to
  // memory.
  ASSERT_EQ(1, document.SaveToBuffer(bytes));
  EXPECT_EQ(kTwoRecords, bytes);
  document.Release();
}

TEST_F(XmlDocumentTest, EmptyRootHoldsOneLineFeed) {
  XmlDocument document;
  ASSERT_EQ(1, document.Create(u"plan"));
  EXPECT_EQ(2, document.GetState());
  ASSERT_EQ(1, document.Save(Path("plan.xml")));
  EXPECT_EQ("<?xml version='1.0' encoding='utf-8'?>\r\n<plan>\n</plan>\r\n", ReadBytes(folder_ / "plan.xml"));
}

TEST_F(XmlDocumentTest, SavedDocumentReadsBackAndWalks) {
  {
    // The writer is closed before the reader starts, so all that is read comes from the file.
    XmlDocument writer;
    WriteTwoRecords(writer);
    ASSERT_EQ(1, writer.Save(Path("list.xml")));
    writer.Release();
  }
  XmlDocument reader;
  ASSERT_EQ(1, reader.Open(Path("list.xml")));
  EXPECT_EQ(1, reader.GetState());
  ASSERT_EQ(1, reader.SelectRoot(u"programs"));
  EXPECT_EQ(u"3", XmlGetAttribute(reader.GetRoot(), u"version"));

  struct Expected {
    const char16_t* id;
    bool enable;
    const char16_t* name;
    int ch;
  };
  const Expected expected[] = {{u"1", true, u"Das Erste", 5}, {u"2", false, u"ZDF & more", -7}};
  size_t index = 0;
  while (!reader.AtEnd()) {
    // The line feeds and tabs between the records are text nodes in the file, yet they are not
    // handed out: each child is a <program>.
    XmlDomNode child = reader.NextChild();
    ASSERT_TRUE(child);
    // Stops the test before the table is read past its end if the reader returns too many records;
    // the check of index after the loop catches too few.
    ASSERT_LT(index, std::size(expected));
    const Expected& e = expected[index++];
    EXPECT_EQ(u"program", XmlNodeName(child));
    // Attributes count from 0 in the order they were written, so id comes first and enable second.
    EXPECT_EQ(e.id, XmlAttributeAt(child, 0));
    EXPECT_EQ(e.id, XmlGetAttribute(child, u"id"));
    EXPECT_EQ(e.enable, XmlGetAttribute(child, u"enable") == u"1");
    EXPECT_EQ(e.name, XmlChildText(child, u"name"));
    EXPECT_EQ(e.ch, XmlChildInt(child, u"ch"));
    // The entry put in first shows that XmlChildTexts appends to the vector and does not clear it.
    std::vector<std::u16string> texts{u"before"};
    XmlChildTexts(child, texts);
    // The texts follow in document order, name before ch, so the second record gives "before",
    // "ZDF & more" and "-7".
    EXPECT_EQ((std::vector<std::u16string>{u"before", e.name, e.ch > 0 ? u"5" : u"-7"}), texts);
  }
  EXPECT_EQ(2u, index);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.NextChild());
  reader.Release();
  reader.Release();  // harmless
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.NextChild());
}

TEST_F(XmlDocumentTest, OpensDocumentFromMemory) {
  XmlDocument reader;
  ASSERT_EQ(1, reader.OpenBuffer(Bytes(kTwoRecords)));
  ASSERT_EQ(1, reader.SelectRoot(u"programs"));
  XmlDomNode first = reader.NextChild();
  EXPECT_EQ(u"Das Erste", XmlChildText(first, u"name"));
  // The bytes are valid and loaded a moment ago; the call is refused because the object already
  // holds a document.
  EXPECT_EQ(0, reader.OpenBuffer(Bytes(kTwoRecords)));  // one document per object
}

// A wrong root name returns 0 but keeps the document, so the caller can try several names on one
// object. Until one matches there is nothing to walk and AtEnd is true.
TEST_F(XmlDocumentTest, RootNameComparesCaseSensitively) {
  XmlDocument reader;
  ASSERT_EQ(1, reader.OpenBuffer(Bytes(kTwoRecords)));
  EXPECT_EQ(0, reader.SelectRoot(u"Programs"));
  EXPECT_EQ(0, reader.SelectRoot(u"plan"));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(1, reader.SelectRoot(u"programs"));
  EXPECT_FALSE(reader.AtEnd());
}

TEST_F(XmlDocumentTest, RootWithoutChildrenIsAtEndAtOnce) {
  XmlDocument reader;
  // The line feed inside <plan> is text and does not count as a child.
  ASSERT_EQ(1, reader.OpenBuffer(Bytes("<?xml version='1.0'?>\r\n<plan>\n</plan>\r\n")));
  ASSERT_EQ(1, reader.SelectRoot(u"plan"));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.NextChild());
}

TEST_F(XmlDocumentTest, DocumentThatDoesNotLoadLeavesStateEmpty) {
  // <program> is never closed, so the parser has to refuse the file.
  WriteBytes(folder_ / "bad.xml", "<programs><program></programs>");
  const struct {
    const char* name;
    std::u16string path;
  } cases[] = {{"missing file", Path("absent.xml")}, {"malformed", Path("bad.xml")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument reader;
    EXPECT_EQ(0, reader.Open(c.path));
    EXPECT_EQ(0, reader.GetState());
    EXPECT_EQ(0, reader.SelectRoot(u"programs"));
    EXPECT_TRUE(reader.AtEnd());
  }
}

TEST_F(XmlDocumentTest, ObjectServesOneDocumentOnly) {
  XmlDocument writer;
  ASSERT_EQ(1, writer.Create(u"programs"));
  // The result 1 does not mean that the name was used: the root is still called "programs".
  EXPECT_EQ(1, writer.Create(u"other"));  // does nothing
  EXPECT_EQ(u"programs", XmlNodeName(writer.GetRoot()));
  EXPECT_EQ(0, writer.Open(Path("x.xml")));
  // The name is right, but SelectRoot serves opened documents and returns 0 for a created one.
  EXPECT_EQ(0, writer.SelectRoot(u"programs"));

  XmlDocument reader;
  ASSERT_EQ(1, reader.OpenBuffer(Bytes(kTwoRecords)));
  EXPECT_EQ(0, reader.Open(Path("x.xml")));
  EXPECT_EQ(1, reader.Create(u"x"));  // returns 1 and changes nothing
  EXPECT_EQ(1, reader.GetState());
  ASSERT_EQ(1, reader.SelectRoot(u"programs"));
  XmlDomNode child = reader.NextChild();
  EXPECT_EQ(0, reader.SetAttribute(child, u"id", u"9"));  // reading: no attribute changes
  EXPECT_EQ(u"1", XmlGetAttribute(child, u"id"));
}

// A name with a space is not a valid XML name. The failed call leaves state 0, so the same object
// can still be created with a good name.
TEST_F(XmlDocumentTest, CreateWithInvalidRootNameFailsAndStaysEmpty) {
  XmlDocument writer;
  EXPECT_EQ(0, writer.Create(u"two words"));
  EXPECT_EQ(0, writer.GetState());
  EXPECT_EQ(1, writer.Create(u"programs"));
  EXPECT_EQ(2, writer.GetState());
}

// The root starts with its own line feed, then comes <a>x</a> without a tab, then the line feed of
// AppendChild. AppendText adds nothing of its own, so "tail" touches the end tag.
TEST_F(XmlDocumentTest, AppendChildAtDepthZeroAddsOnlyALineFeed) {
  XmlDocument writer;
  ASSERT_EQ(1, writer.Create(u"r"));
  XmlDomNode child = writer.CreateTextElement(u"a", u"x");
  ASSERT_TRUE(child);
  ASSERT_EQ(1, writer.AppendChild(writer.GetRoot(), child, 0));
  ASSERT_EQ(1, writer.AppendText(writer.GetRoot(), u"tail"));
  std::string bytes;
  ASSERT_EQ(1, writer.SaveToBuffer(bytes));
  EXPECT_EQ("<?xml version='1.0' encoding='utf-8'?>\r\n<r>\n<a>x</a>\ntail</r>\r\n", bytes);
}

// Lookups that find nothing give an empty text or 0, also for positions out of range, and a null
// node is accepted throughout. Callers therefore cannot tell a missing child from one holding 0.
TEST_F(XmlDocumentTest, MissingNodesReadAsEmptyOrZero) {
  XmlDocument reader;
  ASSERT_EQ(1, reader.OpenBuffer(Bytes("<r><p a=\"1\"><n>12abc</n><z>0</z><m>-3</m><e></e><w>  +4</w></p></r>")));
  ASSERT_EQ(1, reader.SelectRoot(u"r"));
  XmlDomNode p = reader.NextChild();
  ASSERT_TRUE(p);
  EXPECT_EQ(u"", XmlGetAttribute(p, u"missing"));
  EXPECT_EQ(u"", XmlGetAttribute(p, u"A"));  // case-sensitive
  EXPECT_EQ(u"", XmlAttributeAt(p, 1));
  EXPECT_EQ(u"", XmlAttributeAt(p, -1));
  EXPECT_EQ(u"", XmlChildText(p, u"missing"));
  EXPECT_EQ(0, XmlChildInt(p, u"missing"));
  // Numbers are taken from the start of the text: "12abc" gives 12 and "  +4" gives 4.
  EXPECT_EQ(12, XmlChildInt(p, u"n"));
  EXPECT_EQ(4, XmlChildInt(p, u"w"));

  const XmlDomNode null;
  EXPECT_EQ(u"", XmlNodeName(null));
  EXPECT_EQ(u"", XmlNodeText(null));
  EXPECT_EQ(0, XmlNodeInt(null));
  EXPECT_FALSE(XmlNodeBool(null));
  std::vector<std::u16string> texts;
  XmlChildTexts(null, texts);
  EXPECT_TRUE(texts.empty());

  // A node is true when its leading number is above 0, not merely different from 0: "-3" and "0"
  // are false, as is an empty element, while "12abc" is true.
  const struct {
    const char16_t* child;
    bool value;
  } flags[] = {{u"z", false}, {u"m", false}, {u"e", false}, {u"w", true}, {u"n", true}};
  for (const auto& f : flags) {
    XmlDomNode node = p.selectSingleNode(f.child);
    ASSERT_TRUE(node);
    EXPECT_EQ(f.value, XmlNodeBool(node)) << Utf16ToUtf8(f.child);
  }
}

TEST_F(XmlDocumentTest, TextElementReplacesItsLineFeed) {
  XmlDocument writer;
  ASSERT_EQ(1, writer.Create(u"r"));
  XmlDomNode element = writer.CreateTextElement(u"t", u"value");
  ASSERT_TRUE(element);
  EXPECT_EQ(u"value", XmlNodeText(element));
  // The single child is the text itself: it took the place of the line feed that a plain element
  // holds, so no line break gets into the value.
  EXPECT_EQ(1u, element.childNodes().size());
  XmlDomNode plain = writer.CreateElement(u"e");
  ASSERT_TRUE(plain);
  EXPECT_EQ(u"\n", XmlNodeText(plain));
  // An invalid name is reported in the form each call has: CreateElement returns a null node,
  // AddTextElement returns 0.
  EXPECT_FALSE(writer.CreateElement(u"bad name"));
  EXPECT_EQ(0, writer.AddTextElement(writer.GetRoot(), u"<", u"x", 1));
}

}  // namespace
