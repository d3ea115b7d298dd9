// The holder over the staged skin: every page in both languages and four aspects reads what
// xmllint selects, and every text and image id the skin tables name resolves.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/msxml/xmldom.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"

namespace shipped_skin_test {

namespace {

// The root is fixed when the test is built, through SKIN_APP_FOLDER. Both the holder and the
// direct reads of the page files start from it, so the two sides compare the same skin.
const std::string kSkin = std::string(SKIN_APP_FOLDER) + "/Res/tenfoot";
// Decimal here, but the page files spell the language in hex, so the page test formats it before
// building its XPath.
constexpr int kLanguages[] = {1033, 1031};
// The order matters: a position in this array is also the aspect index handed to the holder, so
// index 2 has to mean 16_9 on both sides.
constexpr const char* kAspects[] = {"5_4", "4_3", "16_9", "16_10"};

// A failed Init is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the caller still gets the holder and runs on.
std::unique_ptr<CResHolder> SkinHolder(int language, int aspect) {
  auto holder = std::make_unique<CResHolder>(CString(Utf8ToUtf16(kSkin)), CString(u"Resource.xml"), language, aspect);
  EXPECT_TRUE(holder->Init()) << language << " " << aspect;
  return holder;
}

// One xmllint shell over the file answering every count query, in order.
std::vector<int> XmllintCounts(const std::string& file, const std::vector<std::string>& queries) {
  // mkstemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char name[] = "/tmp/ctl-queries-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  // Only the unique name is needed; the stream below opens the file again by that name.
  close(fd);
  {
    // The inner scope closes the stream, which flushes the queries to disk before the shell reads
    // them.
    std::ofstream out(name);
    for (const std::string& q : queries) out << "xpath count(" << q << ")\n";
  }
  const std::string command = std::string(XMLLINT) + " --shell '" + file + "' < " + name + " 2>&1";
  // If the pipe cannot be opened the output stays empty and so does the result; the caller notices
  // because it compares the number of answers with the number of queries.
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  size_t n;
  while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  std::remove(name);
  std::vector<int> counts;
  const std::string marker = "Object is a number : ";
  // Each answer follows the marker, and stoi stops at the first character that is no digit. A
  // query that prints no number adds nothing, which would shift the later answers, so the sizes
  // must be compared before indexing.
  for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
    counts.push_back(std::stoi(output.substr(at + marker.size())));
  }
  return counts;
}

std::vector<int> TableIds(const std::string& table) {
  std::ifstream in(std::string(SKIN_SOURCE) + "/ids/" + table);
  std::vector<int> ids;
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that begin with a digit carry an id; headings and blank lines are passed over.
    // stoi then reads the leading number and ignores the remaining columns.
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    ids.push_back(std::stoi(line));
  }
  return ids;
}

TEST(ShippedSkin, EveryPageReadsWhatXmllintSelects) {
  for (int aspect = 0; aspect < 4; ++aspect) {
    const std::string file = kSkin + "/Pages_" + kAspects[aspect] + ".xml";
    XmlDomDocument doc;
    ASSERT_TRUE(doc.load(Utf8ToUtf16(file)));
    for (int language : kLanguages) {
      char lang[16];
      // 1033 becomes 0x0409 and 1031 becomes 0x0407, padded to four digits to match the id
      // attribute as text.
      std::snprintf(lang, sizeof lang, "0x%04x", language);
      std::vector<int> pages;
      for (const XmlDomNode& page :
           doc.selectNodes(Utf8ToUtf16(std::string("/resource/language[@id=\"") + lang + "\"]/page"))) {
        pages.push_back(std::stoi(Utf16ToUtf8(page.getAttribute(u"id").value_or(u"0"))));
      }
      // Guards against an empty selection, with which the loops below would pass without checking
      // a page.
      ASSERT_GT(pages.size(), 100u) << file << " " << lang;
      std::vector<std::string> queries;
      for (int page : pages) {
        const std::string base =
            std::string("/resource/language[@id=\"") + lang + "\"]/page[@id=\"" + std::to_string(page) + "\"]/control";
        // Plain first, then wizard, the same order as the false and true loop below. A control
        // without the attribute counts in both; one marked 1 counts only for the wizard, and one
        // with another value only for the plain page.
        for (const char* wizard : {"[not(@wizard) or @wizard!=\"1\"]", "[not(@wizard) or @wizard=\"1\"]"}) {
          queries.push_back(base + wizard);
          // Images whose value is 0 are left out of the expected number, so the holder must not
          // produce a state for them.
          queries.push_back(base + wizard + "/image[. != 0]");
        }
      }
      const std::vector<int> expected = XmllintCounts(file, queries);
      // Answers are matched to queries purely by position, so one lost answer would make every
      // later comparison wrong.
      ASSERT_EQ(expected.size(), queries.size());

      auto holder = SkinHolder(language, aspect);
      size_t q = 0;
      for (int page : pages) {
        for (bool wizard : {false, true}) {
          CUiCtrlList list;
          ASSERT_TRUE(holder->LoadPageLayout(page, &list, wizard)) << "page " << page;
          size_t states = 0;
          for (int i = 0; i < list.GetCount(); ++i) states += list.GetEntry(static_cast<unsigned>(i))->states.size();
          EXPECT_EQ(list.GetCount(), expected[q]) << file << " " << lang << " page " << page << " wizard " << wizard;
          EXPECT_EQ(static_cast<int>(states), expected[q + 1]) << file << " " << lang << " page " << page;
          // Each load uses two answers, controls and then images, so a page uses four: the third
          // page starts at q = 8 and its wizard load at q = 10.
          q += 2;
        }
      }
      // The holder is new for each language and aspect, so a miss counted here belongs to the
      // combination named in the message.
      EXPECT_EQ(holder->GetMissCount(), 0) << file << " " << lang;
    }
  }
}

TEST(ShippedSkin, EveryTableIdResolves) {
  const std::vector<int> strings = TableIds("strings.tsv");
  const std::vector<int> images = TableIds("images.tsv");
  ASSERT_GT(strings.size(), 100u);
  ASSERT_GT(images.size(), 100u);
  for (int language : kLanguages) {
    // Aspect index 2 is 16_9; the ids are checked in both languages but in this one aspect.
    auto holder = SkinHolder(language, 2);
    std::map<int, std::u16string> texts;
    for (int id : strings) {
      CString text;
      EXPECT_TRUE(holder->LoadStrById(id, text)) << language << " string " << id;
      texts[id] = text.GetString();
    }
    // A successful load does not show that there is any text, so one German string is also checked
    // for content.
    if (language == 1031) {
      EXPECT_NE(texts[101], std::u16string());
    }
    for (int id : images) {
      HBITMAP bitmap = holder->LoadBmpById(id);
      EXPECT_NE(bitmap, nullptr) << "image " << id;
      // The bitmap is released inside the loop so that handles do not pile up over the whole
      // table.
      DeleteObject(bitmap);
    }
    EXPECT_EQ(holder->GetMissCount(), 0);
  }
}

// The images are 32-bit with straight alpha and magenta where nothing is drawn: premultiplied,
// those pixels are all zero, and no colour exceeds its alpha.
TEST(ShippedSkin, AlphaImagesArePremultiplied) {
  auto holder = SkinHolder(1033, 0);
  int images = 0;
  for (int id : TableIds("images.tsv")) {
    HBITMAP bitmap = holder->LoadAlphaBmpById(id);
    // Ids without an alpha bitmap are skipped here; the count after the loop keeps the test from
    // passing when nearly all are skipped.
    if (bitmap == nullptr) continue;
    ++images;
    DIBSECTION dib{};
    ASSERT_NE(GetObjectW(bitmap, sizeof dib, &dib), 0);
    const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    for (int y = 0; y < std::abs(dib.dsBm.bmHeight); ++y) {
      // Rows are stepped by the stored byte width, not by 4 times the pixel width. Whether the
      // rows run up or down makes no difference, as every pixel is visited.
      const uint8_t* row = bits + static_cast<ptrdiff_t>(y) * dib.dsBm.bmWidthBytes;
      for (int x = 0; x < dib.dsBm.bmWidth; ++x) {
        const uint8_t* p = row + 4 * x;
        // With alpha 128 no colour byte may exceed 128, and with alpha 0 all three must be 0, so
        // leftover magenta of 255, 0, 255 fails.
        ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << "image " << id << " at " << x << "," << y;
      }
    }
    DeleteObject(bitmap);
  }
  EXPECT_GT(images, 100);
}

// Switching language and aspect on one holder changes texts and layouts together.
TEST(ShippedSkin, SwitchingLanguageAndAspect) {
  auto holder = SkinHolder(1033, 0);
  CString english, german;
  ASSERT_TRUE(holder->LoadStrById(106, english));
  ASSERT_TRUE(holder->SetLanguage(1031));
  ASSERT_TRUE(holder->LoadStrById(106, german));
  EXPECT_NE(std::u16string(english.GetString()), std::u16string(german.GetString()));
  std::vector<ResLanguageEntry> languages;
  ASSERT_TRUE(holder->GetLanguageList(languages));
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].languageId, 1033);
  EXPECT_EQ(languages[1].languageId, 1031);

  CUiCtrlList narrow, wide;
  ASSERT_TRUE(holder->LoadPageLayout(2, &narrow, false));
  ASSERT_TRUE(holder->SetAspectIndex(2));
  ASSERT_TRUE(holder->LoadPageLayout(2, &wide, false));
  // Entries are compared by index below, so the counts must agree before wide is read with the
  // count of narrow.
  ASSERT_EQ(narrow.GetCount(), wide.GetCount());
  bool anyMoved = false;
  for (int i = 0; i < narrow.GetCount(); ++i) {
    EXPECT_EQ(narrow.GetEntry(static_cast<unsigned>(i))->x, wide.GetEntry(static_cast<unsigned>(i))->x);
    // From 5_4 to 16_9 each x must stay the same, while a single changed y is enough to show that
    // another layout was loaded.
    anyMoved |= narrow.GetEntry(static_cast<unsigned>(i))->y != wide.GetEntry(static_cast<unsigned>(i))->y;
  }
  EXPECT_TRUE(anyMoved);
}

}  // namespace

}  // namespace shipped_skin_test
