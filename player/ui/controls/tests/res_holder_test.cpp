// The holder on small resource folders written here, one rule per test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"

namespace res_holder_test {

namespace {

namespace fs = std::filesystem;

// A BI_RGB bitmap of one row, bottom-up, pixels given as B G R (A) bytes.
std::vector<uint8_t> BmpBytes(int bits, const std::vector<uint8_t>& pixels, int width) {
  // A BMP row is padded to a multiple of four bytes: two pixels of 24 bits take 6 bytes and round
  // up to 8, while rows of 32 bits need no padding.
  const int rowBytes = ((width * bits / 8) + 3) & ~3;
  // The 14-byte file header and the 40-byte info header come before the pixels, which is why the
  // pixel offset below is 54. Two pixels of 32 bits give 62 bytes in all.
  const uint32_t fileSize = 14 + 40 + static_cast<uint32_t>(rowBytes);
  std::vector<uint8_t> out;
  // BMP fields are little-endian, so the low byte goes out first; u32 builds on this by writing
  // its low half first. The offset 54 becomes the bytes 54, 0, 0, 0.
  auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  out.push_back('B');
  out.push_back('M');
  u32(fileSize);
  u32(0);
  u32(54);                                  // offset of the pixels
  u32(40);                                  // BITMAPINFOHEADER
  u32(static_cast<uint32_t>(width));
  u32(1);                                   // one row
  u16(1);                                   // planes
  u16(static_cast<uint32_t>(bits));
  u32(0);                                   // BI_RGB
  u32(static_cast<uint32_t>(rowBytes));
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  // Fills the row's padding with zeros and makes the length agree with the size written in the
  // header, even when the caller gave fewer pixel bytes than the width needs.
  out.resize(fileSize, 0);
  return out;
}

// Gives each test its own temporary folder with a full set of resource files, whose duplicates,
// gaps and bad entries are what the tests look for. A change to one of these files can shift the
// expected ids, counts and miss totals of several tests.
class ResHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/resholder-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directories(dir_ / "img");
    // 0x0409 is 1033 and has both aspects, 0x0407 is 1031 and has 16_9 alone, and 0x0411 is 1041
    // and names a strings file that is not written. The last element is 1033 again, in three
    // digits, so the language list must treat it as a duplicate.
    Write("Resource.xml", R"(<?xml version="1.0"?>
<resource>
  <language id="0x0409" asratio="5_4" description="English"><strings>S_en.xml</strings><images>I.xml</images><pages>P_5_4.xml</pages></language>
  <language id="0x0409" asratio="16_9" description="English wide"><strings>S_en.xml</strings><images>I.xml</images><pages>P_16_9.xml</pages></language>
  <language id="0x0407" asratio="16_9" description="Deutsch"><strings>S_de.xml</strings><images>I.xml</images><pages>P_16_9.xml</pages></language>
  <language id="0x0411" asratio="5_4" description="Nihongo"><strings>missing.xml</strings><images>I.xml</images><pages>P_5_4.xml</pages></language>
  <language id="0x409" asratio="5_4" description="Short"><strings>S_en.xml</strings><images>I.xml</images><pages>P_5_4.xml</pages></language>
</resource>)");
    // The one element here has its id in three digits, so no four-digit element can satisfy a load
    // in its place.
    Write("Short.xml", R"(<resource><language id="0x409" asratio="5_4" description="Short"><strings>S_en.xml</strings><images>I.xml</images><pages>P_5_4.xml</pages></language></resource>)");
    // The language element is not closed, so the XML parser has to reject the file.
    Write("Broken.xml", "<resource>\n<language id=\"0x0409\">\n</resource>\n");
    // Four texts are cached, two of them under id 1, so an index and an id do not mean the same
    // thing. Id 2 has an empty text before its real one, and id 3 carries a cached value that is
    // neither 0 nor 1.
    Write("S_en.xml", R"(<resource><language id="0x0409"><strings>
  <text id="1" cached="1">One</text>
  <text id="1" cached="1">Uno</text>
  <text id="405" cached="1">:</text>
  <text id="7001" cached="1">Tab one</text>
  <text id="2" cached="0"></text>
  <text id="2" cached="0">Two</text>
  <text id="3" cached="2">Never</text>
</strings></language></resource>)");
    Write("S_de.xml", R"(<resource><language id="0x0407"><strings>
  <text id="1" cached="1">Eins</text>
  <text id="405" cached="1"> :</text>
</strings></language></resource>)");
    // Ids 12 and 14 both name an undecodable file first and a good one second, one on demand and
    // the other cached, so both ways of reading have to go on to the next entry. The upper-case
    // extension of a.BMP checks that the decoder is chosen without regard to case.
    Write("I.xml", R"(<resource><images>
  <file id="10" cached="1"><path>img/a.BMP</path></file>
  <file id="11" cached="0"><path>img/b.png</path></file>
  <file id="12" cached="0"><path>img/bad.png</path></file>
  <file id="12" cached="0"><path>img/a.BMP</path></file>
  <file id="13" cached="0"><path>img/wide.bmp</path></file>
  <file id="14" cached="1"><path>img/bad.png</path></file>
  <file id="14" cached="1"><path>img/a.BMP</path></file>
</images></resource>)");
    // The first pixel is half transparent, so premultiplying changes it; the second is opaque red
    // and must come out unchanged.
    WriteBytes("img/a.BMP", BmpBytes(32, {200, 100, 50, 128, 0, 0, 255, 255}, 2));
    // Starts like a PNG and then breaks off, so the file exists and can be opened but its decoding
    // fails.
    WriteBytes("img/bad.png", {0x89, 'P', 'N', 'G', 0, 1, 2, 3});
    // One pixel wider than the limit of 8192, so the image decodes and is then refused for its
    // size.
    WriteBytes("img/wide.bmp", BmpBytes(32, std::vector<uint8_t>(4 * 8193, 7), 8193));
    {
      // The PNG is made from the bitmap written above, so a.BMP must be on disk first. The handle
      // belongs to this block, which deletes it once the PNG is saved.
      HBITMAP a = static_cast<HBITMAP>(LoadImageW(nullptr, Path("img/a.BMP").c_str(), IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION));
      ASSERT_NE(a, nullptr);
      ASSERT_TRUE(GdiSavePng(a, (dir_ / "img/b.png").string(), true));
      DeleteObject(a);
    }
    std::string controls5;
    // Page 5 mixes fonts, wizard filters and colour defaults; 130 and 122 serve the country rule,
    // 160 the order of states and 150 the tabs. Page 140 holds a control of the unknown type
    // "text", and the second tab of page 150 a control with no type at all.
    Write("P_5_4.xml", R"(<resource><language id="0x0409">
  <page id="5">
    <titlefont><facename>DejaVu Sans</facename></titlefont>
    <ctrlfont><height>31</height><facename>0123456789012345678901234567890123456789</facename></ctrlfont>
    <control type="LABEL" id="1" visible="1" enable="true" tabstop="1"><rect posx="10" posy="20" width="30" height="40"/>
      <caption colon="1" align="0x4">1</caption><image status="focused">2473</image></control>
    <control type="editbox" id="2" multiline="1"><image status="focused">2473</image></control>
    <control type="button" id="3" wizard="1"/>
    <control type="button" id="4" wizard="0" checked="1"/>
    <control type="button" id="5"><caption>99</caption><image status="enabled" txtclr="0x010203">0</image><image status="pushed" txtclr="0x0000FF">7</image></control>
  </page>
  <page id="130">
    <control type="label" id="1"><rect posy="100"/></control>
    <control type="label" id="2" wizard="0"><rect posy="200"/></control>
    <control type="label" id="3"><rect posy="300"/></control>
    <control type="label" id="4"><rect posy="400"/></control>
    <control type="label" id="5"><rect posy="500"/></control>
  </page>
  <page id="122">
    <control type="label" id="1"/><control type="label" id="2"/><control type="label" id="3"/>
    <control type="label" id="4"/><control type="label" id="5"/><control type="label" id="6"/>
    <control type="label" id="7"/><control type="label" id="8"/><control type="label" id="9"/>
    <control type="label" id="10"/>
  </page>
  <page id="140"><control type="label" id="1"/><control type="text" id="2"/></page>
  <page id="160"><control type="button" id="1"><image status="focused">8</image><image status="pushed">7</image>
    <image status="focused">9</image><image>10</image><image status="nosuch">11</image>
    <picture status="enabled">6</picture><!-- enabled -->
    <image status="enabled" txtclr="0x0A0B0C">12</image></control></page>
  <page id="150">
    <tab id="1" caption="7001"><control type="button" id="11"/><control type="label" id="12"/></tab>
    <tab id="2" caption="7002"><control type="button" id="21"/><control id="22"/></tab>
    <tab id="3" caption="7003"><control type="button" id="31"/></tab>
  </page>
</language></resource>)");
    // Page 5 appears under both languages with a different control id, 9 for 0x0409 and 8 for
    // 0x0407, so the first id of the list tells which language element was read.
    Write("P_16_9.xml", R"(<resource>
  <language id="0x0409"><page id="5"><control type="label" id="9"/></page></language>
  <language id="0x0407"><page id="5"><control type="label" id="8"/></page></language>
</resource>)");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Dates the written files `age` back, as files staged long before a run are.
  void Age(std::chrono::seconds age) {
    // Files changed less than two seconds ago are not kept by the shared store, so tests of
    // sharing have to move the modification times back before the first holder reads them.
    // Directories are left alone, as the store stamps regular files.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file()) fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - age);
    }
  }
  // The first byte (blue of the first pixel) of a bitmap's pixels.
  static int FirstByte(HBITMAP bitmap) {
    // The result -1 cannot equal a byte, so a null handle, or a bitmap whose pixels cannot be
    // reached, fails the caller's comparison instead of crashing the test.
    DIBSECTION dib{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof dib, &dib) == 0 || dib.dsBm.bmBits == nullptr) return -1;
    return *static_cast<const uint8_t*>(dib.dsBm.bmBits);
  }
  // Image 10 as the holder hands it out.
  static int FirstByteOfImage10(CResHolder& holder) {
    // LoadBmpById gives the caller a bitmap to delete, so the byte is read out before the handle
    // goes.
    HBITMAP copy = holder.LoadBmpById(10);
    const int first = FirstByte(copy);
    DeleteObject(copy);
    return first;
  }

  // Opening the stream truncates an existing file, so a test can call this again to replace one.
  // The temporary stream closes at the end of the statement, and the text is on disk before the
  // next line runs.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::u16string Path(const std::string& name) const { return Utf8ToUtf16((dir_ / name).string()); }
  // Builds the holder without loading it, so that a test can check the result of Init itself. The
  // defaults, 1033 and aspect 0, pick the first element of Resource.xml.
  std::unique_ptr<CResHolder> Holder(int language = 1033, int aspect = 0, const char* main = "Resource.xml") {
    return std::make_unique<CResHolder>(CString(Utf8ToUtf16(dir_.string())), CString(Utf8ToUtf16(main)), language,
                                        aspect);
  }

  fs::path dir_;
};

// Follows one text buffer through hits and misses. A miss without a default must leave the buffer
// as it was, and a miss with one must fill it yet still return false.
TEST_F(ResHolderTest, TextsFirstCachedThenOnDemandThenDefault) {
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  CString text;
  EXPECT_TRUE(holder->LoadStrById(1, text));
  EXPECT_EQ(std::u16string(text.GetString()), u"One");  // the first of two wins
  EXPECT_TRUE(holder->LoadStrById(2, text));            // the empty one is passed over
  EXPECT_EQ(std::u16string(text.GetString()), u"Two");
  text = u"kept";
  EXPECT_FALSE(holder->LoadStrById(3, text));  // cached="2" is never found
  EXPECT_EQ(std::u16string(text.GetString()), u"kept");
  EXPECT_FALSE(holder->LoadStrById(4, text, u"default"));
  EXPECT_EQ(std::u16string(text.GetString()), u"default");
  // Strings 3 and 4 are the two misses; supplying a default does not keep a lookup from being
  // counted.
  EXPECT_EQ(holder->GetMissCount(), 2);
  // The expected text is string 1 followed by the fixture's string 405, a bare colon in the
  // English file.
  EXPECT_TRUE(holder->LoadStrWithColon(1, text));
  EXPECT_EQ(std::u16string(text.GetString()), u"One:");
  int id = 0;
  // The index runs over the cached texts in file order, duplicates included: 0 is "One", 1 is
  // "Uno", 2 the colon and 3 "Tab one". Index 4 is therefore the first one past the end.
  ASSERT_TRUE(holder->GetStringByIndex(1, id, text));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(std::u16string(text.GetString()), u"Uno");
  EXPECT_FALSE(holder->GetStringByIndex(4, id, text));
}

// Language and aspect pick the files; an unknown aspect index reads as 5:4.
TEST_F(ResHolderTest, LanguageAndAspectChooseTheFiles) {
  struct Case {
    int language;
    int aspect;
    bool loads;
    int firstControlOfPage5;
  };
  // Aspect 7 is unknown and gives the same page as aspect 0, while 2 selects 16_9. The last row
  // asks for 1031 in 5_4, which has no element, so nothing loads and the list stays empty.
  static constexpr std::array<Case, 5> kCases = {{
      {1033, 0, true, 1}, {1033, 7, true, 1}, {1033, 2, true, 9}, {1031, 2, true, 8}, {1031, 0, false, -1}}};
  for (const Case& c : kCases) {
    auto holder = Holder(c.language, c.aspect);
    ASSERT_EQ(holder->Init() != FALSE, c.loads) << c.language << " " << c.aspect;
    CUiCtrlList list;
    EXPECT_EQ(holder->LoadPageLayout(5, &list, false) != FALSE, c.loads);
    // An empty list answers -1 for its first id, which lets the failing row share this check with
    // the others.
    EXPECT_EQ(list.GetId(0), c.firstControlOfPage5) << c.language << " " << c.aspect;
  }
}

// Loading and listing read the id differently. Init must not match "0x409", while the language
// list parses it as a number and reports 1033.
TEST_F(ResHolderTest, LanguageIdMustBeWrittenInFourDigits) {
  auto holder = Holder(1033, 0, "Short.xml");
  EXPECT_FALSE(holder->Init());
  std::vector<ResLanguageEntry> languages;
  // The list is asked for after a failed Init, so it must not depend on a loaded set.
  ASSERT_TRUE(holder->GetLanguageList(languages));
  ASSERT_EQ(languages.size(), 1u);
  EXPECT_EQ(languages[0].languageId, 1033);
}

// Five elements come down to three languages. The first description met is kept, "English" and not
// "English wide", and 1041 is listed although its strings file is missing, because listing does
// not load the sets.
TEST_F(ResHolderTest, LanguageListOnceEachInFirstOrder) {
  auto holder = Holder();
  std::vector<ResLanguageEntry> languages;
  ASSERT_TRUE(holder->GetLanguageList(languages));
  ASSERT_EQ(languages.size(), 3u);
  EXPECT_EQ(languages[0].languageId, 1033);
  EXPECT_EQ(std::u16string(languages[0].description.GetString()), u"English");
  EXPECT_EQ(languages[1].languageId, 1031);
  EXPECT_EQ(languages[2].languageId, 1041);
}

// A failed switch keeps the texts, images and pages of the set before it.
TEST_F(ResHolderTest, FailedSwitchKeepsTheOldSet) {
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  EXPECT_FALSE(holder->SetLanguage(1041));          // its strings file is missing
  EXPECT_FALSE(holder->SetAspectIndex(3));          // no element for 16:10
  EXPECT_FALSE(holder->SetResourceFile(u"Broken.xml"));  // not well-formed
  EXPECT_FALSE(holder->SetResourceFile(u"Nothing.xml"));
  // The settings must go back along with the data; otherwise a later switch would start from a
  // language, aspect or file that never loaded.
  EXPECT_EQ(holder->GetLanguageId(), 1033);
  EXPECT_EQ(holder->GetAspectIndex(), 0);
  CString name;
  holder->GetResourceFileName(name);
  EXPECT_EQ(std::u16string(name.GetString()), u"Resource.xml");
  CString text;
  EXPECT_TRUE(holder->LoadStrById(1, text));
  EXPECT_EQ(std::u16string(text.GetString()), u"One");
  HBITMAP bitmap = holder->LoadBmpById(10);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  CUiCtrlList list;
  EXPECT_TRUE(holder->LoadPageLayout(5, &list, false));
  EXPECT_EQ(list.GetId(0), 1);

  // Each setter loads a whole set with the other settings as they stand, so the order matters.
  // 1031 exists in 16_9 alone: the aspect has to change first, which works because 1033 has that
  // element too, and the language after it.
  ASSERT_TRUE(holder->SetLanguage(1031) == FALSE);  // 1031 has no 5:4 element
  ASSERT_TRUE(holder->SetAspectIndex(2));
  ASSERT_TRUE(holder->SetLanguage(1031));
  EXPECT_TRUE(holder->LoadStrById(1, text));
  EXPECT_EQ(std::u16string(text.GetString()), u"Eins");
}

TEST_F(ResHolderTest, ImagesByCaseOfTheirExtensionAndPremultiplied) {
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  ASSERT_NE(holder->GetCachedBitmap(10), nullptr);
  EXPECT_EQ(holder->GetCachedBitmap(11), nullptr);  // on demand, never cached

  // Each colour is multiplied by alpha and divided by 255, rounding down: 200 * 128 / 255 gives
  // 100, 100 gives 50 and 50 gives 25. The alpha byte itself stays 128.
  HBITMAP alpha = holder->LoadAlphaBmpById(10);
  ASSERT_NE(alpha, nullptr);
  DIBSECTION dib{};
  ASSERT_NE(GetObjectW(alpha, sizeof dib, &dib), 0);
  ASSERT_EQ(dib.dsBm.bmBitsPixel, 32);
  const auto* px = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  EXPECT_EQ(px[0], 100);
  EXPECT_EQ(px[1], 50);
  EXPECT_EQ(px[2], 25);
  EXPECT_EQ(px[3], 128);
  constexpr uint8_t kOpaque[] = {0, 0, 255, 255};  // an opaque pixel stays as it is
  for (int i = 0; i < 4; ++i) EXPECT_EQ(px[4 + i], kOpaque[i]) << i;
  DeleteObject(alpha);

  // The cached one hands out copies: premultiplying one leaves the next straight.
  HBITMAP plain = holder->LoadBmpById(10);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(GetObjectW(plain, sizeof dib, &dib), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(dib.dsBm.bmBits)[0], 200);
  DeleteObject(plain);

  // Image 11 is the PNG copy, read on demand, so this goes through the other decoder than the BMP
  // above.
  HBITMAP png = holder->LoadBmpById(11);
  EXPECT_NE(png, nullptr);
  DeleteObject(png);
  HBITMAP second = holder->LoadBmpById(12);  // the first id 12 does not decode: the walk goes on
  EXPECT_NE(second, nullptr);
  DeleteObject(second);
  EXPECT_EQ(holder->LoadBmpById(13), nullptr);  // wider than 8192
  EXPECT_EQ(holder->LoadBmpById(99), nullptr);
  // Ids 13 and 99 are the two misses. The failed first file of id 12 is not counted, since its
  // second one was found.
  EXPECT_EQ(holder->GetMissCount(), 2);
  // A cached id whose first file does not decode is its next one.
  EXPECT_EQ(FirstByte(holder->GetCachedBitmap(14)), 200);
  HBITMAP next = holder->LoadBmpById(14);
  EXPECT_EQ(FirstByte(next), 200);
  DeleteObject(next);
  // Passing over the bad first file of a cached id adds no miss either.
  EXPECT_EQ(holder->GetMissCount(), 2);
}

TEST_F(ResHolderTest, PageLayoutReadsFontsFiltersAndColourDefaults) {
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  // Each mode drops one of the page's five controls, 3 when the wizard is off and 4 when it is on,
  // so the count is 4 both times and only the third id differs.
  for (bool wizard : {false, true}) {
    CUiCtrlList list;
    ASSERT_TRUE(holder->LoadPageLayout(5, &list, wizard));
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetId(2), wizard ? 3 : 4);

    // The type is written "LABEL" here and "label" on other pages, so type names have to match in
    // any case.
    const UiCtrlEntry* label = list.GetEntry(0);
    EXPECT_EQ(label->type, kUiLabel);
    EXPECT_TRUE(label->visible);
    EXPECT_FALSE(label->enable);  // only "1" counts
    EXPECT_EQ(label->y, 20);
    EXPECT_EQ(label->height, 40);
    // The caption element holds string id 1, and its colon attribute asks for the text with the
    // colon added.
    EXPECT_EQ(std::u16string(label->caption.GetString()), u"One:");
    EXPECT_EQ(label->align, 4);
    ASSERT_EQ(label->states.size(), 1u);
    EXPECT_EQ(label->states[0].state, 3);
    EXPECT_EQ(label->states[0].imageId, 2473);
    // The image gives no txtclr, so a default applies, and it depends on the control: the same
    // focused image gives the edit box below 0.
    EXPECT_EQ(label->states[0].textColor, 0xFFF5F5u);

    const UiCtrlEntry* edit = list.GetEntry(1);
    EXPECT_TRUE(edit->multiline);
    ASSERT_EQ(edit->states.size(), 1u);
    EXPECT_EQ(edit->states[0].textColor, 0u);

    const UiCtrlEntry* button = list.GetEntry(3);
    EXPECT_TRUE(button->caption.GetLength() == 0);  // string 99 is missing
    ASSERT_EQ(button->states.size(), 1u);           // image 0 adds no state
    EXPECT_EQ(button->states[0].state, 2);
    EXPECT_EQ(button->states[0].textColor, 0x0000FFu);

    LOGFONT font;
    list.GetTitleFont(font);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"DejaVu Sans");
    // The page's title font names no height, so 0 is what a font element without one leaves.
    EXPECT_EQ(font.lfHeight, 0);
    EXPECT_EQ(font.lfCharSet, 0);
    list.GetCtrlFont(font);
    EXPECT_EQ(font.lfHeight, 31);
    // lfFaceName has room for 32 characters with the terminator, so the 40-character name must be
    // cut to 31 and still end properly.
    EXPECT_EQ(std::u16string(font.lfFaceName), u"0123456789012345678901234567890");
    // The page has no subtitle font, so this is the list's own default.
    list.GetSubtitleFont(font);
    EXPECT_EQ(font.lfHeight, 26);
  }
  // A page id the file does not have counts as an empty page, not a failure. A control of unknown
  // type does fail the load, as page 140 shows next.
  CUiCtrlList none;
  EXPECT_TRUE(holder->LoadPageLayout(77, &none, false));
  EXPECT_EQ(none.GetCount(), 0);
  CUiCtrlList bad;
  EXPECT_FALSE(holder->LoadPageLayout(140, &bad, false));
  EXPECT_EQ(bad.GetCount(), 1);  // what was read before stays
}

// A control's states come in the order of the state names, each from the first image naming it;
// images naming no state and other children are passed over.
TEST_F(ResHolderTest, StateImagesInStateOrderTheFirstOfEachNameWins) {
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  CUiCtrlList list;
  ASSERT_TRUE(holder->LoadPageLayout(160, &list, false));
  ASSERT_EQ(list.GetCount(), 1);
  const std::vector<UiStateImage>& states = list.GetEntry(0)->states;
  // The page gives focused 8, pushed 7 and focused 9, then an image without status, an unknown
  // status, a picture element and enabled 12. Three states remain: enabled 12, pushed 7 and
  // focused 8.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].state, 0);  // enabled
  EXPECT_EQ(states[0].imageId, 12);
  EXPECT_EQ(states[0].textColor, 0x0A0B0Cu);
  EXPECT_EQ(states[1].state, 2);  // pushed
  EXPECT_EQ(states[1].imageId, 7);
  EXPECT_EQ(states[2].state, 3);  // focused
  EXPECT_EQ(states[2].imageId, 8);
  EXPECT_EQ(states[2].textColor, 0xFFF5F5u);
}

// Country 61 shortens page 130 and drops the ninth control of page 122. When the wizard filter
// skipped element 1 there is nothing to move, and the last control keeps its own place.
TEST_F(ResHolderTest, CountryRule) {
  struct Case {
    int country;
    int page;
    bool wizard;
    std::array<int, 10> ids;  // 0 ends the list
    std::array<int, 10> ys;
  };
  // For country 61, page 130 keeps its first and last controls, and control 5 moves from 500 up to
  // 200, the place of control 2. In wizard mode control 2 is filtered out, so control 5 stays at
  // 500. Page 5 shows that other pages are left alone.
  static constexpr std::array<Case, 6> kCases = {{
      {1, 130, false, {1, 2, 3, 4, 5}, {100, 200, 300, 400, 500}},
      {61, 130, false, {1, 5}, {100, 200}},
      {61, 130, true, {1, 5}, {100, 500}},
      {61, 122, false, {1, 2, 3, 4, 5, 6, 7, 8, 10}, {}},
      {1, 122, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
      {61, 5, false, {1, 2, 4, 5}, {20, 0, 0, 0}},
  }};
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  for (const Case& c : kCases) {
    // One holder serves all the rows without another Init, so the code must take effect when the
    // page is laid out and not when the set is loaded.
    holder->SetCountryCode(c.country);
    CUiCtrlList list;
    ASSERT_TRUE(holder->LoadPageLayout(c.page, &list, c.wizard));
    // The full row for page 122 has ten ids and no closing 0, so the bound is what ends the loop
    // there.
    int n = 0;
    while (n < 10 && c.ids[static_cast<size_t>(n)] != 0) ++n;
    ASSERT_EQ(list.GetCount(), n) << "country " << c.country << " page " << c.page << " wizard " << c.wizard;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(list.GetId(static_cast<unsigned>(i)), c.ids[static_cast<size_t>(i)]) << "page " << c.page << " #" << i;
      // Page 122 has no rectangles and its rows list no positions, so only the ids are compared.
      if (c.page != 122) {
        EXPECT_EQ(list.GetEntry(static_cast<unsigned>(i))->y, c.ys[static_cast<size_t>(i)]);
      }
    }
  }
}

// The second tab breaks off at its control without a type. The call still succeeds, but that tab
// and the valid third one are both left out.
TEST_F(ResHolderTest, TabsBeforeABadControlStay) {
  auto holder = Holder();
  ASSERT_TRUE(holder->Init());
  CUiTabCtrlList tabs;
  EXPECT_TRUE(holder->LoadPageTabs(150, false, &tabs));
  ASSERT_EQ(tabs.GetCount(), 1);
  EXPECT_EQ(tabs.GetTab(0)->id, 1);
  // A tab keeps its caption as a string id, unlike a control, whose caption is already text.
  EXPECT_EQ(tabs.GetTab(0)->caption, 7001);
  ASSERT_NE(tabs.GetTabCtrlList(0), nullptr);
  EXPECT_EQ(tabs.GetTabCtrlList(0)->GetCount(), 2);
  EXPECT_EQ(tabs.GetTabCtrlList(1), nullptr);
}

// Holders over files written long ago share what the first one read: one decoded image, which
// each hands out as copies of its own; what one caller does to its copy no other sees.
TEST_F(ResHolderTest, HoldersOverSettledFilesShareOneImageAndHandOutCopies) {
  // This must come before the first holder: files written just now would not be kept, and each
  // holder would decode its own image.
  Age(std::chrono::hours(1));
  auto first = Holder();
  ASSERT_TRUE(first->Init());
  // Another language and aspect, but its element names the same I.xml, so both holders reach the
  // same image file.
  auto second = Holder(1031, 2);
  ASSERT_TRUE(second->Init());
  ASSERT_NE(first->GetCachedBitmap(10), nullptr);
  // Equal handles show that the image was decoded once and is shared.
  EXPECT_EQ(first->GetCachedBitmap(10), second->GetCachedBitmap(10));

  HBITMAP copy = second->LoadBmpById(10);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, second->GetCachedBitmap(10));
  DIBSECTION dib{};
  ASSERT_NE(GetObjectW(copy, sizeof dib, &dib), 0);
  // Writes into the copy; had the holder handed out the shared pixels, the first holder would read
  // 1 below instead of 200.
  static_cast<uint8_t*>(dib.dsBm.bmBits)[0] = 1;
  DeleteObject(copy);
  EXPECT_EQ(FirstByteOfImage10(*first), 200);

  // The premultiplied bitmap is shared in the same way, so it too has to be handed out as copies:
  // the change made to one must not show in the next.
  HBITMAP alphaFirst = first->LoadAlphaBmpById(10);
  HBITMAP alphaSecond = second->LoadAlphaBmpById(10);
  EXPECT_NE(alphaFirst, alphaSecond);
  EXPECT_EQ(FirstByte(alphaFirst), 100);
  EXPECT_EQ(FirstByte(alphaSecond), 100);
  ASSERT_NE(GetObjectW(alphaFirst, sizeof dib, &dib), 0);
  static_cast<uint8_t*>(dib.dsBm.bmBits)[0] = 1;
  DeleteObject(alphaFirst);
  DeleteObject(alphaSecond);
  alphaSecond = second->LoadAlphaBmpById(10);
  EXPECT_EQ(FirstByte(alphaSecond), 100);
  DeleteObject(alphaSecond);

  // The image must outlive the holder that read it first.
  first.reset();
  EXPECT_EQ(FirstByte(second->GetCachedBitmap(10)), 200);
  EXPECT_EQ(FirstByteOfImage10(*second), 200);
}

// A file changed since it was read is read again by the next holder (an older holder keeps what
// it read); a file written in the last seconds is read afresh every time, even when a rewrite
// keeps its size and time.
TEST_F(ResHolderTest, AChangedFileIsReadAgainAndAFreshOneEveryTime) {
  Age(std::chrono::hours(1));
  auto first = Holder();
  ASSERT_TRUE(first->Init());
  ASSERT_EQ(FirstByteOfImage10(*first), 200);

  // The new bitmap has the same dimensions and so the same size in bytes; its blue goes from 200
  // to 10.
  WriteBytes("img/a.BMP", BmpBytes(32, {10, 100, 50, 128, 0, 0, 255, 255}, 2));
  Write("S_en.xml", R"(<resource><language id="0x0409"><strings><text id="1" cached="1">Ein</text></strings></language></resource>)");
  // Two hours back differs from the one hour the first holder saw, so the stamp no longer matches,
  // and the files are still old enough to be kept.
  Age(std::chrono::hours(2));
  auto second = Holder();
  ASSERT_TRUE(second->Init());
  EXPECT_EQ(FirstByteOfImage10(*second), 10);
  CString text;
  EXPECT_TRUE(second->LoadStrById(1, text));
  EXPECT_EQ(std::u16string(text.GetString()), u"Ein");
  // The first holder asked for this image before the rewrite and goes on using what it got then.
  EXPECT_EQ(FirstByteOfImage10(*first), 200);
  EXPECT_TRUE(first->LoadStrById(1, text));
  EXPECT_EQ(std::u16string(text.GetString()), u"One");

  // These files are not aged. Each rewrite has the same size and may fall within the same clock
  // tick, so a kept image could pass for current and give the previous blue.
  for (const uint8_t blue : {20, 30, 40}) {
    WriteBytes("img/a.BMP", BmpBytes(32, {blue, 100, 50, 128, 0, 0, 255, 255}, 2));
    auto fresh = Holder();
    ASSERT_TRUE(fresh->Init());
    EXPECT_EQ(FirstByteOfImage10(*fresh), blue);
  }
}

}  // namespace

}  // namespace res_holder_test
