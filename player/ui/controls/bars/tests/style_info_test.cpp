// The style files: what the reader keeps and drops, case by case, and the two shipped files
// against xmllint's reading of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/msxml/xmldom.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/bars/style_info.h"

namespace style_info_test {

namespace {

// Feeds small XML documents to the style reader and compares the resulting CStyleInfo field by
// field. Control and Doc assemble the text, Read writes it into a fresh temporary folder and
// parses it, and the folder is removed after each test. A null style means the file could not be
// read as XML, so tests assert the pointer before using it. The last test runs shipped files
// through both the reader and the xmllint command and compares the answers as text.
class StyleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array rather
    // than a pointer to a literal.
    char name[] = "/tmp/style_info_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  // Writes `xml` and reads it back.
  std::unique_ptr<CStyleInfo> Read(const std::string& xml) {
    const std::string path = folder_ + "/Style.xml";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before ReadXML opens it. Each call truncates the same file, which lets a table of cases call
    // Read in a loop.
    std::ofstream(path) << xml;
    // The raw pointer from ReadXML belongs to the caller; a null one simply becomes an empty
    // unique_ptr.
    return std::unique_ptr<CStyleInfo>(ReadXML(Utf8ToUtf16(path).c_str()));
  }
  std::string folder_;
};

// Arguments are pasted in without escaping, so a name holding & or < would break the document.
// `position` is a whole element, or empty for a control without one.
std::string Control(const std::string& type, const std::string& name, const std::string& position) {
  return "<Control type=\"" + type + "\"><Name>" + name + "</Name>" + position + "</Control>";
}
// `attributes` is joined straight onto the tag name and must begin with a space when it is not
// empty.
std::string Doc(const std::string& controls, const std::string& region = "", const std::string& attributes = "") {
  return "<Style" + attributes + ">" + region + "<Controls>" + controls + "</Controls></Style>";
}

TEST_F(StyleFileTest, MissingOrBrokenFileGivesNoStyle) {
  EXPECT_EQ(std::unique_ptr<CStyleInfo>(ReadXML(Utf8ToUtf16(folder_ + "/absent.xml").c_str())), nullptr);
  // Controls is closed by the wrong tag, so this is not well-formed. A well-formed file with a
  // different root gives a style object instead, as the next test shows.
  EXPECT_EQ(Read("<Style><Controls></Style>"), nullptr);
}

TEST_F(StyleFileTest, OtherRootGivesAnEmptyStyle) {
  // The root carries a minimum width and a valid button, so the empty lists and the -1 sizes below
  // show that neither is read under another root.
  auto style = Read("<Frame MinWidth=\"300\"><Controls>" + Control("Button", "A", "") + "</Controls></Frame>");
  ASSERT_TRUE(style);
  EXPECT_TRUE(style->buttons.empty());
  EXPECT_TRUE(style->images.empty());
  EXPECT_TRUE(style->regionPoints.empty());
  EXPECT_EQ(style->minWidth, -1);
  EXPECT_EQ(style->minHeight, -1);
}

// Which controls stay: the type exactly as written, a control without PositionInfo stays with
// a zero rectangle at the upper left, a coordinate that does not convert (letters, 40000) drops it.
TEST_F(StyleFileTest, ControlsKeptAndDropped) {
  struct Case {
    const char* type;
    const char* position;
    bool kept;
    // Compared for kept rows only; in dropped rows these are fillers. An absent RelateCorner gives
    // 1 but an unmatched word gives 0, while SizeCorner gives 0 in both cases.
    int relateCorner, sizeCorner, x, width;
  };
  // 40000 is dropped because it exceeds 32767, the largest signed 16-bit value; spaces around a
  // number, as in " 12 ", do no harm.
  static constexpr Case kCases[] = {
      {"Button", "", true, 1, 0, 0, 0},
      {"button", "", false, 0, 0, 0, 0},
      {"Knob", "", false, 0, 0, 0, 0},
      {"Button", "<PositionInfo><XPos>-120</XPos><YPos>4</YPos><Width>30</Width><Height>20</Height></PositionInfo>",
       true, 1, 0, -120, 30},
      {"Button", "<PositionInfo><XPos>abc</XPos></PositionInfo>", false, 0, 0, 0, 0},
      {"Button", "<PositionInfo><XPos>40000</XPos></PositionInfo>", false, 0, 0, 0, 0},
      {"Button", "<PositionInfo><Width>40000</Width></PositionInfo>", false, 0, 0, 0, 0},
      {"Button", "<PositionInfo><XPos> 12 </XPos></PositionInfo>", true, 1, 0, 12, 0},
      {"Button", "<PositionInfo><RelateCorner>upper-right</RelateCorner><XPos>-76</XPos></PositionInfo>", true, 2, 0,
       -76, 0},
      {"Button", "<PositionInfo><RelateCorner>UPPER-RIGHT</RelateCorner></PositionInfo>", true, 0, 0, 0, 0},
      {"Button", "<PositionInfo><RelateCorner>middle</RelateCorner></PositionInfo>", true, 0, 0, 0, 0},
      {"Button", "<PositionInfo SizeCorner=\"down-right\"><Width>-10</Width></PositionInfo>", true, 1, 4, 0, -10},
      {"Button", "<PositionInfo SizeCorner=\"Down-Right\"></PositionInfo>", true, 1, 0, 0, 0},
      {"Label", "<PositionInfo><RelateCorner>down-left</RelateCorner></PositionInfo>", true, 3, 0, 0, 0},
      {"ComboBox", "<PositionInfo><XPos>7</XPos></PositionInfo>", true, 1, 0, 7, 0},
      {"ListCtrl", "<PositionInfo><YPos>x</YPos></PositionInfo>", false, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    auto style = Read(Doc(Control(c.type, "Home", c.position)));
    ASSERT_TRUE(style) << c.type << " " << c.position;
    const CPositionInfo* info = nullptr;
    // Summing the four lists makes a dropped control show as 0, whichever type the row names.
    const size_t total = style->buttons.size() + style->labels.size() + style->comboBoxes.size() + style->listCtrls.size();
    if (!style->buttons.empty()) info = style->buttons[0].get();
    if (!style->labels.empty()) info = style->labels[0].get();
    if (!style->comboBoxes.empty()) info = style->comboBoxes[0].get();
    if (!style->listCtrls.empty()) info = style->listCtrls[0].get();
    EXPECT_EQ(total, c.kept ? 1u : 0u) << c.type << " " << c.position;
    // The count check above does not stop the test, so a control that should have been kept but is
    // missing arrives here with a null pointer.
    if (!c.kept || info == nullptr) continue;
    EXPECT_EQ(std::u16string(info->name.GetString()), u"Home");
    EXPECT_EQ(info->relateCorner, c.relateCorner) << c.position;
    EXPECT_EQ(info->sizeCorner, c.sizeCorner) << c.position;
    EXPECT_EQ(info->xPos, c.x) << c.position;
    EXPECT_EQ(info->width, c.width) << c.position;
    EXPECT_EQ(info->controlId, -1);
  }
}

// A region point keeps its place in the list whatever its coordinates hold; its corner word is
// matched exactly and an absent one is the upper left.
TEST_F(StyleFileTest, RegionPointsStayWithZeroForBadCoordinates) {
  auto style = Read(Doc("",
                        "<Region><Point RelateCorner=\"upper-right\"><XPos>-20</XPos><YPos>3</YPos></Point>"
                        "<Point><XPos>40000</XPos><YPos>9</YPos></Point>"
                        "<Point RelateCorner=\"Down-Left\"><XPos>abc</XPos></Point>"
                        "<Point RelateCorner=\"down-right\"/></Region>",
                        " MinWidth=\"640abc\" MinHeight=\"x72\""));
  ASSERT_TRUE(style);
  // Minimum sizes convert from their leading digits: "640abc" gives 640 and "x72" gives 0. A
  // present but unreadable attribute therefore differs from an absent one, which leaves -1.
  EXPECT_EQ(style->minWidth, 640);
  EXPECT_EQ(style->minHeight, 0);
  ASSERT_EQ(style->regionPoints.size(), 4u);
  struct Expect {
    int x, y, corner;
  };
  // The second point has 40000, which becomes 0 while its y of 9 survives. The third has a corner
  // word in the wrong case, giving corner 0, and no YPos, giving 0. A control with the same
  // coordinates would be dropped.
  static constexpr Expect kPoints[] = {{-20, 3, 2}, {0, 9, 1}, {0, 0, 0}, {0, 0, 4}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(style->regionPoints[i]->xPos, kPoints[i].x) << i;
    EXPECT_EQ(style->regionPoints[i]->yPos, kPoints[i].y) << i;
    EXPECT_EQ(style->regionPoints[i]->corner, kPoints[i].corner) << i;
  }
}

// Colours: channels Red, Green, Blue; a missing one is 255, one that does not convert 0, an
// empty colour element white, an absent one leaves the default.
TEST_F(StyleFileTest, ColourChannels) {
  struct Case {
    const char* element;
    COLORREF label;  // the label's text colour
  };
  // A channel must fit 0 to 255, so 300, x and -1 each become 0 and the third row is black, not
  // white.
  static constexpr Case kCases[] = {
      {"<TextColor><Red>10</Red><Green>20</Green><Blue>30</Blue></TextColor>", RGB(10, 20, 30)},
      {"<TextColor><Red>10</Red></TextColor>", RGB(10, 255, 255)},
      {"<TextColor><Red>300</Red><Green>x</Green><Blue>-1</Blue></TextColor>", RGB(0, 0, 0)},
      {"<TextColor/>", RGB(255, 255, 255)},
      {"", 0},
  };
  for (const Case& c : kCases) {
    auto style = Read(Doc("<Control type=\"Label\"><Name>L</Name>" + std::string(c.element) + "</Control>"));
    ASSERT_TRUE(style);
    ASSERT_EQ(style->labels.size(), 1u) << c.element;
    EXPECT_EQ(style->labels[0]->textColor, c.label) << c.element;
    // As a COLORREF, -1 has all bits set, while RGB() leaves the top byte zero, so it cannot be
    // mistaken for a real white.
    EXPECT_EQ(style->labels[0]->backgroundColor, static_cast<COLORREF>(-1)) << "no background unless given";
  }
  // Blue comes first here to show that channels are found by name, not by order.
  auto style = Read(Doc(
      "<Control type=\"Button\"><Name>B</Name><UpTextColor><Blue>255</Blue><Red>0</Red><Green>0</Green></UpTextColor>"
      "<UpBMPFile>up.bmp</UpBMPFile><DisableBMPFile>off.bmp</DisableBMPFile></Control>"
      "<Control type=\"ComboBox\"><Name>C</Name></Control>"));
  ASSERT_TRUE(style);
  ASSERT_EQ(style->buttons.size(), 1u);
  EXPECT_EQ(style->buttons[0]->upTextColor, RGB(0, 0, 255));
  // The document gives no disabled text colour, so this is the default.
  EXPECT_EQ(style->buttons[0]->disableTextColor, RGB(132, 130, 132));
  EXPECT_EQ(std::u16string(style->buttons[0]->upBmpFile.GetString()), u"up.bmp");
  EXPECT_EQ(std::u16string(style->buttons[0]->downBmpFile.GetString()), u"");
  EXPECT_EQ(std::u16string(style->buttons[0]->disableBmpFile.GetString()), u"off.bmp");
  ASSERT_EQ(style->comboBoxes.size(), 1u);
  // A combo box without a background colour is white, unlike a label, which has -1.
  EXPECT_EQ(style->comboBoxes[0]->backgroundColor, RGB(255, 255, 255));
}

TEST_F(StyleFileTest, ReadNodeValueKinds) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<E><A>12</A><B>300</B><C>text</C><D>70000</D></E>"));
  const XmlDomNode e = doc.documentElement();
  // Starting from 5 makes a write of 0 distinguishable from a variable left alone.
  SHORT s = 5;
  BYTE b = 5;
  INT i = 5;
  CString t;
  EXPECT_EQ(CStyleInfo::ReadNodeValue(e, u"A", &s, kValueInt16), S_OK);
  EXPECT_EQ(s, 12);
  // S_FALSE counts as success under SUCCEEDED, so a caller has to compare with S_OK to notice an
  // absent element.
  EXPECT_EQ(CStyleInfo::ReadNodeValue(e, u"Z", &s, kValueInt16), S_FALSE);
  EXPECT_EQ(s, 12) << "absent: unchanged";
  EXPECT_EQ(CStyleInfo::ReadNodeValue(e, u"B", &b, kValueByte), E_FAIL);
  EXPECT_EQ(b, 0) << "out of range: 0";
  EXPECT_EQ(CStyleInfo::ReadNodeValue(e, u"D", &s, kValueInt16), E_FAIL);
  // The same 70000 that fails as 16 bits fits in 32, so the requested kind decides the range.
  EXPECT_EQ(CStyleInfo::ReadNodeValue(e, u"D", &i, kValueInt32), S_OK);
  EXPECT_EQ(i, 70000);
  EXPECT_EQ(ReadXmlNodeValue(e, u"C", &t, kValueString), S_OK);
  EXPECT_EQ(std::u16string(t.GetString()), u"text");
  // The element exists, yet kind 7 returns 1, numerically equal to S_FALSE.
  EXPECT_EQ(CStyleInfo::ReadNodeValue(e, u"A", &i, 7), 1);
}

// The shipped "Title.xml" and "Tool.xml" read as xmllint reads them: each button's name and
// place, each image, the region and the minimum size.
TEST_F(StyleFileTest, ShippedStyleFilesAgainstXmllint) {
  // The XPath sits in single quotes for the shell, so expressions must use double quotes inside.
  // Error output is discarded, and a failed query returns empty text just as an absent node does.
  auto query = [](const std::string& file, const std::string& xpath) {
    const std::string command = std::string(XMLLINT) + " --xpath '" + xpath + "' '" + file + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Trailing newlines are stripped first, since "640\n" would not equal "640".
    return out;
  };
  for (const char* name : {"Title.xml", "Tool.xml"}) {
    const std::string file = std::string(SKIN_APP_FOLDER) + "/Res/tenfoot/" + name;
    std::unique_ptr<CStyleInfo> style(ReadXML(Utf8ToUtf16(file).c_str()));
    ASSERT_TRUE(style) << file;
    // Numbers are compared as text, so the file must spell them plainly; "0640" would fail here
    // even though it means 640.
    EXPECT_EQ(std::to_string(style->minWidth), query(file, "string(/Style/@MinWidth)"));
    EXPECT_EQ(std::to_string(style->minHeight), query(file, "string(/Style/@MinHeight)"));
    EXPECT_EQ(std::to_string(style->buttons.size()), query(file, "count(/Style/Controls/Control[@type=\"Button\"])"));
    EXPECT_EQ(std::to_string(style->images.size()), query(file, "count(/Style/Images/Image)"));
    EXPECT_EQ(std::to_string(style->regionPoints.size()), query(file, "count(/Style/Region/Point)"));
    // Without this, a style with no buttons would skip the loop and pass unchecked.
    ASSERT_FALSE(style->buttons.empty());
    for (size_t i = 0; i < style->buttons.size(); ++i) {
      const CButtonInfo& b = *style->buttons[i];
      // XPath positions start at 1. The index counts Control elements of any type, so it matches
      // buttons[i] only while no other or dropped control comes before it.
      const std::string at = "/Style/Controls/Control[" + std::to_string(i + 1) + "]";
      EXPECT_EQ(Utf16ToUtf8(std::u16string_view(b.name.GetString())), query(file, "string(" + at + "/Name)"));
      // A button lacking XPos would read as 0 against empty text, so each button in these files
      // needs the element written out, and likewise Width.
      EXPECT_EQ(std::to_string(b.xPos), query(file, "string(" + at + "/PositionInfo/XPos)"));
      EXPECT_EQ(std::to_string(b.width), query(file, "string(" + at + "/PositionInfo/Width)"));
      EXPECT_EQ(Utf16ToUtf8(std::u16string_view(b.upBmpFile.GetString())), query(file, "string(" + at + "/UpBMPFile)"));
      const std::string corner = query(file, "string(" + at + "/PositionInfo/RelateCorner)");
      // Anything but "upper-right", including no corner at all, is expected to be 1, so a shipped
      // button using a lower corner would need this mapping extended.
      EXPECT_EQ(b.relateCorner, corner == "upper-right" ? 2 : 1) << corner;
    }
  }
}

}  // namespace

}  // namespace style_info_test
