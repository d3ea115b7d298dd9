// The skin as the player reads it: every row of data/skin resolves in both languages and four
// aspects, every query the resource holder and the style reader ask selects in our DOM what
// xmllint selects, the images decode (gdk-pixbuf, ImageMagick) at their tabled size, and the
// texts stay readable on their faces.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/msxml/xmldom.h"
#include "platform/testing/printf_conversions.h"
#include "platform/win32/utf.h"
#include "tools/make_skin_lib/skin_model.h"

namespace fs = std::filesystem;

namespace {

const std::string kSkinFolder = std::string(SKIN_APP_FOLDER) + "/Res/tenfoot";

std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }
std::string N(const std::u16string& text) { return Utf16ToUtf8(text); }

std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
  std::string out = format;
  for (const std::string* value : {&a, &b}) {
    const size_t at = out.find("%s");
    if (at == std::string::npos) break;
    out.replace(at, 2, *value);
  }
  return out;
}

class SkinCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_ = new skin::Model;
    std::string error;
    ASSERT_TRUE(skin::LoadModel(SKIN_SOURCE, *model_, error)) << error;
  }
  static void TearDownTestSuite() {
    delete model_;
    model_ = nullptr;
  }
  static const skin::Model& M() { return *model_; }

  static std::unique_ptr<XmlDomDocument> Load(const std::string& file) {
    auto doc = std::make_unique<XmlDomDocument>();
    EXPECT_TRUE(doc->load(U(kSkinFolder + "/" + file))) << file;
    return doc;
  }

  // The page's controls a tab holds (0: the page's own), in table order.
  static std::vector<const skin::Control*> TabRows(const skin::Page& page, int tab) {
    std::vector<const skin::Control*> rows;
    for (const skin::Control& c : page.controls)
      if (c.tab == tab) rows.push_back(&c);
    return rows;
  }
  // A control's <rect> as the pages file gives it.
  static skin::Rect ReadRect(const XmlDomNode& rect) {
    return {std::stoi(N(*rect.getAttribute(u"posx"))), std::stoi(N(*rect.getAttribute(u"posy"))),
            std::stoi(N(*rect.getAttribute(u"width"))), std::stoi(N(*rect.getAttribute(u"height")))};
  }

  static skin::Model* model_;
};
skin::Model* SkinCheck::model_ = nullptr;

// ---- ids ----

TEST_F(SkinCheck, EveryTextResolvesInBothLanguages) {
  for (const skin::Language& language : skin::kLanguages) {
    auto doc = Load(language.stringsFile);
    const std::string query = Format("/resource/language[@id=\"%s\"]/strings/text[@cached=\"1\"]", language.hexId);
    std::map<int, std::string> cached;
    for (const XmlDomNode& node : doc->selectNodes(U(query))) {
      const int id = std::stoi(N(node.getAttribute(u"id").value_or(u"0")));
      cached.emplace(id, N(node.text()));  // the first of an id wins, as in the holder
    }
    EXPECT_TRUE(doc->selectNodes(U(Format("/resource/language[@id=\"%s\"]/strings/text[@cached=\"0\"]",
                                          language.hexId)))
                    .empty());
    const size_t column = &language - skin::kLanguages.data();
    for (const skin::Text& text : M().texts) {
      ASSERT_TRUE(cached.count(text.id)) << language.hexId << " lacks " << text.id;
      EXPECT_FALSE(cached[text.id].empty()) << language.hexId << " " << text.id;
      EXPECT_EQ(cached[text.id], text.texts[column]) << language.hexId << " " << text.id;
    }
  }
}

TEST_F(SkinCheck, EveryIdARowNamesExists) {
  std::set<int> images, texts;
  for (const skin::Image& i : M().images) EXPECT_TRUE(images.insert(i.id).second) << "image " << i.id << " twice";
  for (const skin::Text& t : M().texts) EXPECT_TRUE(texts.insert(t.id).second) << "text " << t.id << " twice";
  for (const auto& [name, states] : M().stateSets)
    for (const skin::StateImage& s : states) EXPECT_TRUE(images.count(s.imageId)) << name << " " << s.imageId;
  for (const skin::Page& page : M().pages) {
    if (page.titleString) {
      EXPECT_TRUE(texts.count(page.titleString)) << "page " << page.id;
    }
    for (const skin::Control& c : page.controls) {
      if (c.caption) {
        EXPECT_TRUE(texts.count(c.caption)) << "page " << page.id << " control " << c.id;
      }
      EXPECT_TRUE(c.stateSet.empty() || M().stateSets.count(c.stateSet)) << "page " << page.id << " " << c.stateSet;
    }
  }
  for (const skin::StyleFile& f : M().styleFiles) {
    for (const skin::StyleButton& b : f.buttons)
      for (int id : {b.upImage, b.downImage, b.focusImage, b.disableImage})
        EXPECT_TRUE(images.count(id)) << f.file << " " << b.name << " " << id;
    for (const auto& [id, place] : f.images) EXPECT_TRUE(images.count(id)) << f.file << " " << id;
  }
}

// Every id the resource holder, the pages and the bars look up by number.
TEST_F(SkinCheck, IdsThePlayerAsksForAreThere) {
  constexpr int kImages[] = {2002, 2003, 2004, 2015, 2016, 2017, 2018, 2020, 2021, 2112, 2113, 2114, 2115, 2119,
                             2121, 2122, 2123, 2124, 2125, 2126, 2127, 2128, 2216, 2221, 2222, 2223, 2224, 2225,
                             2226, 2227, 2228, 2253, 2254, 2255, 2256, 2257, 2258, 2259, 2260, 2262, 2264, 2265,
                             2266, 2267, 2269, 2270, 2271, 2273, 2274, 2328, 2358, 2359, 2360, 2361, 2362, 2363,
                             2364, 2365, 2366, 2367, 2368, 2369, 2370, 2371, 2372, 2373, 2374, 2441, 2442, 2443,
                             2444, 2445, 2446, 2447, 2448, 2449, 2450, 2469, 2470, 2473, 2474, 2475, 2476, 2477,
                             2504, 2515, 2516, 2517, 2518, 2527,
                             // the application shell's
                             2329, 2330, 2439, 2503, 2506, 2507, 2509, 2510, 2529,
                             // the home, TV main and scan pages'
                             2010, 2011, 2012, 2137, 2118, 2327, 2528, 2152, 2153, 2471,
                             // the wizard source page's
                             2232, 2519};
  for (int id : kImages) EXPECT_TRUE(M().FindImage(id)) << "image " << id;
  for (int id = 2275; id <= 2294; ++id) EXPECT_TRUE(M().FindImage(id)) << "keyboard image " << id;
  constexpr int kTexts[] = {106,  107,  108,  110,  111,  114,  115,  116,  117,  118,  120,  150,  152, 160,
                            161,  163,  201,  238,  239,  253,  254,  255,  256,  257,  258,  297,  298, 299,
                            300,  301,  302,  303,  304,  309,  311,  312,  313,  318,  319,  320,  321, 322,
                            349,  350,  351,  360,  405,  415,  426,  427,  431,  434,  435,  436,  442, 443,
                            444,  445,  462,  515,  520,  531,  532,  567,  571,  641,  740,  741,  742, 1011,
                            1031, 1033, 1038, 1059,
                            // the application shell's
                            101,  155,  229,  261,  533,  565,  568,  577,  598,  599,  600,  601,  702, 704,
                            706,  708,  710,  712,  714,  715,  716,  1000, 1004, 1005, 1006, 1012, 1013, 1015,
                            1016, 1017, 1018, 1019, 1020, 1021, 1046, 1053, 1055, 1056, 1057, 1072, 1073,
                            // the home, TV main and scan pages'
                            102,  103,  1010, 1014, 139,  140,  146,  1007, 1022,
                            // the wizard source page's
                            130,  131,  482,
                            // message boxes' Cancel, the About entry, the satellite fields' rules
                            7071, 7006, 8552, 8553, 8554};
  for (int id : kTexts) EXPECT_TRUE(M().FindText(id)) << "text " << id;
  for (int id : {3000, 3001, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3010, 3011, 3012, 3013, 3014, 3015, 3016,
                 3017, 3018, 3019, 3020, 3021, 3025, 3026, 3027, 3028, 3029})
    EXPECT_TRUE(M().FindText(id)) << "bar tooltip " << id;
}

// Every page id the factory builds a page under has its layout, once.
TEST_F(SkinCheck, EveryFactoryPageHasItsLayout) {
  constexpr int kNone[] = {11, 20, 23, 26, 30, 64};
  constexpr int kBuiltUnderAnother[] = {90,  91,  92,  93,  94,  104, 105, 106, 112, 113, 115, 116, 117, 118, 119,
                                        127, 128, 129, 157, 160, 161};
  std::set<int> expected;
  for (int id = 1; id <= 177; ++id) expected.insert(id);
  for (int id : kNone) expected.erase(id);
  for (int id : kBuiltUnderAnother) expected.erase(id);
  for (int id = 132; id <= 154; ++id) expected.erase(id);
  std::set<int> tabled;
  for (const skin::Page& p : M().pages) EXPECT_TRUE(tabled.insert(p.id).second) << "page " << p.id << " twice";
  EXPECT_EQ(tabled, expected);
}

TEST_F(SkinCheck, FormatsAgreeBetweenLanguages) {
  for (const skin::Text& t : M().texts) {
    std::vector<std::string> forms[2];
    for (size_t i = 0; i < 2; ++i) forms[i] = PrintfConversions(t.texts[i]);
    EXPECT_EQ(forms[0], forms[1]) << "text " << t.id;
  }
}

// ---- the files as the holder reads them ----

TEST_F(SkinCheck, PagesHoldExactlyTheirTableControls) {
  for (const skin::Aspect& aspect : skin::kAspects) {
    auto doc = Load(skin::PagesFileName(aspect));
    for (const skin::Language& language : skin::kLanguages) {
      for (const skin::Page& page : M().pages) {
        const std::string base = Format("/resource/language[@id=\"%s\"]/page[@id=\"%s\"]", language.hexId,
                                        std::to_string(page.id));
        ASSERT_EQ(doc->selectNodes(U(base)).size(), 1u) << aspect.name << " " << language.hexId << " " << page.id;
        XmlDomNode font = doc->selectSingleNode(U(base + "/ctrlfont/height"));
        ASSERT_TRUE(font);
        EXPECT_GE(std::stoi(N(font.text())), 28) << "control font of page " << page.id;
        // The page's own rows sit on the page element, a tab's rows in its tab element, in table order.
        ASSERT_EQ(doc->selectNodes(U(base + "/tab")).size(), page.tabs.size()) << aspect.name << " page " << page.id;
        std::vector<std::pair<std::string, int>> holders{{base, 0}};
        for (const skin::Tab& tab : page.tabs) {
          const std::string path = base + Format("/tab[@id=\"%s\"]", std::to_string(tab.id));
          const XmlDomNode node = doc->selectSingleNode(U(path));
          ASSERT_TRUE(node) << path;
          EXPECT_EQ(N(node.getAttribute(u"caption").value_or(u"")), std::to_string(tab.caption)) << path;
          holders.push_back({path, tab.id});
        }
        for (const auto& [path, tab] : holders) {
          const std::vector<const skin::Control*> rows = TabRows(page, tab);
          const XmlDomNodeList controls = doc->selectNodes(U(path + "/control"));
          ASSERT_EQ(controls.size(), rows.size()) << aspect.name << " " << path;
          for (size_t i = 0; i < controls.size(); ++i) {
            const skin::Control& row = *rows[i];
            const XmlDomNode& node = controls[i];
            const std::string where = std::string(aspect.name) + " page " + std::to_string(page.id) + " control " +
                                      std::to_string(row.id);
            EXPECT_EQ(N(node.getAttribute(u"id").value_or(u"")), std::to_string(row.id)) << where;
            const int type = skin::TypeCode(N(node.getAttribute(u"type").value_or(u"")));
            EXPECT_EQ(type, skin::TypeCode(row.type)) << where;
            ASSERT_LT(type, 7) << where;
            const XmlDomNode rect = node.selectSingleNode(u"rect");
            ASSERT_TRUE(rect) << where;
            const skin::Rect r = ReadRect(rect);
            // Rows stay below the top bar, inside the aspect's height and off the video picture.
            EXPECT_GE(r.y, aspect.topBar) << where;
            EXPECT_LE(r.y + r.height, aspect.designHeight) << where;
            EXPECT_LE(r.x + r.width, 1280) << where;
            const std::array<int, 4> v = skin::PageVideo(page, aspect);
            EXPECT_TRUE(r.x >= v[2] || r.x + r.width <= v[0] || r.y >= v[3] || r.y + r.height <= v[1]) << where;
            for (const XmlDomNode& image : node.selectNodes(u"image")) {
              const std::string status = N(image.getAttribute(u"status").value_or(u""));
              const int state = skin::StateIndex(status);
              EXPECT_GE(state, 0) << where << " state " << status;
              EXPECT_TRUE(skin::StateAllowed(type, state)) << where << " state " << status;
              EXPECT_TRUE(M().FindImage(std::stoi(N(image.text())))) << where << " image " << N(image.text());
            }
          }
        }
      }
    }
  }
}

// The path xmllint's whereis prints for an element: names with [n] where a name repeats among
// siblings. The last few parents' paths and children are kept: a control's images are asked for
// one by one, and a page file has hundreds of pages to count past.
class NodePaths {
 public:
  std::string Of(const XmlDomNode& node) {
    if (!node || node.nodeType() != NODE_ELEMENT) return "";
    const Parent& parent = ParentOf(node.parentNode());
    int index = 0, same = 0;
    const std::u16string name = node.nodeName();
    for (const auto& [child, childName] : parent.children) {
      if (childName != name) continue;
      ++same;
      if (child == node) index = same;
    }
    std::string path = parent.path + "/" + N(name);
    if (same > 1) path += "[" + std::to_string(index) + "]";
    return path;
  }

 private:
  struct Parent {
    XmlDomNode node;
    std::string path;
    std::vector<std::pair<XmlDomNode, std::u16string>> children;
  };

  const Parent& ParentOf(const XmlDomNode& node) {
    for (const Parent& parent : parents_)
      if (parent.node == node) return parent;
    Parent parent{node, Of(node), {}};
    for (XmlDomNode child = node.firstChild(); child; child = child.nextSibling())
      if (child.nodeType() == NODE_ELEMENT) parent.children.push_back({child, child.nodeName()});
    if (parents_.size() == 8) parents_.pop_front();
    parents_.push_back(std::move(parent));
    return parents_.back();
  }

  std::deque<Parent> parents_;
};

// A query asked of both: `ours` of our DOM from the node at `context` (the document when
// empty), `theirs` of xmllint's shell from `from`, which xmllint selects itself (cd).
struct Query {
  std::string ours;
  std::string theirs;
  std::string context;
  bool mustFind;
  std::string from = "/";
};

// Hands each query of a file to `ask`, in order. It runs once for xmllint's lines, once for our
// DOM and once to compare, so a pages file's hundreds of thousands of queries are made as they
// are asked, never all held at once.
using QueryWalk = std::function<void(const std::function<void(const Query&)>& ask)>;

std::string TempName(const char* pattern) {
  std::string name = pattern;
  const int fd = mkstemp(name.data());
  EXPECT_GE(fd, 0) << pattern;
  if (fd >= 0) close(fd);
  return name;
}

// Splits what an xmllint shell printed into the answers to its lines. The shell prompts with its
// current node's name ("/ > ", "page > ") before each line it reads; a cd's answer is empty, so
// prompts may follow one another on a line. Node paths hold no " > ".
std::vector<std::string> XmllintAnswers(std::string_view output) {
  std::vector<std::string> answers;
  bool started = false;
  std::string answer;
  while (!output.empty()) {
    const size_t prompt = output.find(" > ");
    const size_t newline = output.find('\n');
    if (prompt != std::string_view::npos && (newline == std::string_view::npos || prompt < newline) &&
        output.find(' ') == prompt) {
      if (started) answers.push_back(std::move(answer));
      started = true;
      answer.clear();
      output.remove_prefix(prompt + 3);
      continue;
    }
    const size_t end = newline == std::string_view::npos ? output.size() : newline + 1;
    answer.append(output.substr(0, end));
    output.remove_prefix(end);
  }
  return answers;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// One xmllint shell answers every query of the file (a cd before each change of its context;
// a cd prints nothing unless its path selects no single node); it runs while our DOM answers
// the same queries.
void CompareWithXmllint(const std::string& file, const QueryWalk& walk) {
  const std::string path = kSkinFolder + "/" + file;
  XmlDomDocument doc;
  ASSERT_TRUE(doc.load(U(path))) << file;
  const std::string commands = TempName("/tmp/skin-queries-XXXXXX");
  const std::string printed = TempName("/tmp/skin-answers-XXXXXX");
  std::vector<std::pair<size_t, std::string>> moves;  // the cd lines, by line number
  {
    std::ofstream out(commands);
    std::string from = "/";
    size_t line = 0;
    walk([&](const Query& q) {
      if (q.from != from) {
        moves.push_back({line++, "cd " + q.from});
        out << moves.back().second << "\n";
        from = q.from;
      }
      out << "whereis " << q.theirs << "\n";
      ++line;
    });
  }
  FILE* xmllint = popen(("xmllint --shell '" + path + "' < " + commands + " > " + printed + " 2>&1").c_str(), "r");
  EXPECT_TRUE(xmllint) << file;

  std::vector<std::string> ours;
  {
    NodePaths paths;
    std::string contextPath;
    XmlDomNode context = doc;
    walk([&](const Query& q) {
      if (q.context != contextPath) context = q.context.empty() ? XmlDomNode(doc) : doc.selectSingleNode(U(q.context));
      contextPath = q.context;
      std::string found;
      for (const XmlDomNode& node : context.selectNodes(U(q.ours))) found.append(paths.Of(node)).append("\n");
      ours.push_back(std::move(found));
    });
  }

  if (xmllint) pclose(xmllint);
  std::vector<std::string> answers = XmllintAnswers(ReadText(printed));
  std::remove(commands.c_str());
  std::remove(printed.c_str());
  answers.resize(ours.size() + moves.size());
  std::vector<std::string> theirs;
  theirs.reserve(ours.size());
  auto move = moves.begin();
  for (size_t line = 0; line < answers.size(); ++line) {
    if (move != moves.end() && move->first == line) {
      EXPECT_EQ(answers[line], "") << file << ": " << move->second;
      ++move;
    } else {
      theirs.push_back(std::move(answers[line]));
    }
  }
  size_t i = 0;
  walk([&](const Query& q) {
    EXPECT_EQ(ours[i], theirs[i]) << file << ": " << q.ours << " from " << (q.context.empty() ? "/" : q.context);
    if (q.mustFind) {
      EXPECT_FALSE(ours[i].empty()) << file << ": " << q.ours;
    }
    ++i;
  });
}

void CompareWithXmllint(const std::string& file, const std::vector<Query>& queries) {
  CompareWithXmllint(file, [&](const std::function<void(const Query&)>& ask) {
    for (const Query& q : queries) ask(q);
  });
}

TEST_F(SkinCheck, MainResourceQueriesSelectWhatXmllintSelects) {
  std::vector<Query> queries;
  for (const skin::Language& language : skin::kLanguages)
    for (const skin::Aspect& aspect : skin::kAspects)
      for (const char* file : {"strings", "images", "pages"}) {
        const std::string q =
            Format("/resource/language[@id=\"%s\"][@asratio=\"%s\"]/", language.hexId, aspect.name) + file;
        queries.push_back({q, q, "", true});
      }
  queries.push_back({"/resource/language[@id=\"0x0411\"][@asratio=\"5_4\"]/strings",
                     "/resource/language[@id=\"0x0411\"][@asratio=\"5_4\"]/strings", "", false});
  queries.push_back({"/resource/*", "/resource/*", "", true});
  CompareWithXmllint(skin::kResourceFile, queries);

  // The names lead to files that exist.
  auto doc = Load(skin::kResourceFile);
  for (const XmlDomNode& node : doc->selectNodes(u"/resource/language/*"))
    EXPECT_TRUE(fs::exists(kSkinFolder + "/" + N(node.text()))) << N(node.text());
}

TEST_F(SkinCheck, StringsAndImagesQueriesSelectWhatXmllintSelects) {
  for (const skin::Language& language : skin::kLanguages) {
    std::vector<Query> queries;
    for (const char* cached : {"1", "0"}) {
      const std::string q =
          Format("/resource/language[@id=\"%s\"]/strings/text[@cached=\"%s\"]", language.hexId, cached);
      queries.push_back({q, q, "", cached[0] == '1'});
    }
    CompareWithXmllint(language.stringsFile, queries);
  }
  std::vector<Query> queries;
  for (const char* cached : {"1", "0"}) {
    const std::string q = Format("/resource/images/file[@cached=\"%s\"]", cached);
    queries.push_back({q, q, "", cached[0] == '1'});
  }
  for (size_t i = 1; i <= M().images.size(); ++i) {
    const std::string file = "/resource/images/file[" + std::to_string(i) + "]";
    queries.push_back({"path", file + "/path", file, true});
  }
  CompareWithXmllint(skin::kImagesFile, queries);
}

TEST_F(SkinCheck, PageQueriesSelectWhatXmllintSelects) {
  std::vector<std::string> imageQueries;
  for (const char* state : skin::kStateNames) imageQueries.push_back(Format("image[@status=\"%s\"]", state));
  for (const skin::Aspect& aspect : skin::kAspects) {
    CompareWithXmllint(skin::PagesFileName(aspect), [&](const std::function<void(const Query&)>& ask) {
      Query q;
      for (const skin::Language& language : skin::kLanguages)
        for (const skin::Page& page : M().pages) {
          const std::string base = Format("/resource/language[@id=\"%s\"]/page[@id=\"%s\"]", language.hexId,
                                          std::to_string(page.id));
          q.context.clear();
          q.from = "/";
          for (const char* part : {"titlefont", "subtitlefont", "ctrlfont", "control", "tab", "tab/control"}) {
            q.ours = base + "/" + part;
            q.theirs = q.ours;
            q.mustFind = std::string(part).find("font") != std::string::npos;
            ask(q);
          }
          for (const skin::Tab& tab : page.tabs) {
            q.ours = base + Format("/tab[@id=\"%s\"]", std::to_string(tab.id)) + "/control";
            q.theirs = q.ours;
            q.mustFind = true;
            ask(q);
          }
          // xmllint finds the page once and each control's images from it.
          q.from = base;
          q.mustFind = false;
          for (size_t c = 1; c <= page.controls.size(); ++c) {
            const std::string control = "control[" + std::to_string(c) + "]";
            q.context = base + "/" + control;
            for (const std::string& relative : imageQueries) {
              q.ours = relative;
              q.theirs.assign(control).append("/").append(relative);
              ask(q);
            }
          }
        }
    });
  }
}

TEST_F(SkinCheck, StyleQueriesSelectWhatXmllintSelectsAndNameEveryBarButton) {
  const std::map<std::string, std::vector<std::string>> names = {
      {"Title.xml", {"Home", "Back", "Min", "Restore", "Close", "Max", "Help"}},
      {"Tool.xml", {"Down", "Up", "Play", "Pause", "Record", "Previous", "Next", "Sound", "Minus", "Plus", "Stop",
                    "Timeshift", "Forward", "Rewind", "Snapshot", "AudioMode", "UnMute", "Pip", "1TMP", "Aspect"}}};
  for (const auto& [file, buttons] : names) {
    std::vector<Query> queries = {{"Style", "Style", "", true},
                                  {"Style/Controls/Control", "Style/Controls/Control", "", true},
                                  {"Style/Images/Image", "Style/Images/Image", "", true},
                                  {"Region", "Style/Region", "Style", true},
                                  {"Point", "Style/Region/Point", "Style/Region", true}};
    auto doc = Load(file);
    const size_t controls = doc->selectNodes(u"Style/Controls/Control").size();
    for (size_t i = 1; i <= controls; ++i) {
      const std::string control = "Style/Controls/Control[" + std::to_string(i) + "]";
      for (const char* child : {"Name", "PositionInfo", "UpTextColor", "DownTextColor", "FocusTextColor",
                                "DisableTextColor", "UpBMPFile", "DownBMPFile", "FocusBMPFile", "DisableBMPFile"})
        queries.push_back({child, control + "/" + child, control, true});
      for (const char* child : {"RelateCorner", "XPos", "YPos", "Width", "Height"})
        queries.push_back({child, control + "/PositionInfo/" + child, control + "/PositionInfo", true});
    }
    CompareWithXmllint(file, queries);

    std::set<std::string> found;
    for (const XmlDomNode& control : doc->selectNodes(u"Style/Controls/Control")) {
      EXPECT_EQ(N(control.getAttribute(u"type").value_or(u"")), "Button");
      found.insert(N(control.selectSingleNode(u"Name").text()));
      for (const char* bitmap : {"UpBMPFile", "DownBMPFile", "FocusBMPFile", "DisableBMPFile"})
        EXPECT_TRUE(M().FindImage(std::stoi(N(control.selectSingleNode(U(bitmap)).text())))) << file << " " << bitmap;
    }
    for (const std::string& name : buttons) EXPECT_TRUE(found.count(name)) << file << " lacks " << name;
    for (const XmlDomNode& image : doc->selectNodes(u"Style/Images/Image"))
      EXPECT_TRUE(M().FindImage(std::stoi(N(image.selectSingleNode(u"Name").text()))));
  }
}

// ---- images ----

struct Decoded {
  int width = 0, height = 0, channels = 0;
};
Decoded ByPixbuf(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    if (error) g_error_free(error);
    return {};
  }
  Decoded d{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), gdk_pixbuf_get_n_channels(pixbuf)};
  g_object_unref(pixbuf);
  return d;
}

// One identify over many files: "width height alpha" by file name.
std::map<std::string, std::string> ByIdentify(const std::vector<std::string>& paths) {
  std::string command = "identify -format '%i|%w %h %A\\n'";
  for (const std::string& p : paths) command += " '" + p + "'";
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::map<std::string, std::string> out;
  char line[4096];
  while (pipe && fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t bar = text.find('|');  // file names may hold blanks ("Satellite Motor")
    if (bar != std::string::npos) out[text.substr(0, bar)] = text.substr(bar + 1);
  }
  if (pipe) pclose(pipe);
  return out;
}

// One read of the whole file: byte by byte through a stream iterator costs seconds under the sanitizers.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(in ? bytes.size() : 0);
  return bytes;
}

TEST_F(SkinCheck, EveryImageDecodesAtItsTabledSize) {
  std::vector<std::string> paths;
  for (const skin::Image& image : M().images) paths.push_back(kSkinFolder + "/" + image.FileName());
  const auto identified = ByIdentify(paths);
  for (const skin::Image& image : M().images) {
    const std::string path = kSkinFolder + "/" + image.FileName();
    const Decoded d = ByPixbuf(path);
    EXPECT_EQ(d.width, image.width) << path;
    EXPECT_EQ(d.height, image.height) << path;
    auto it = identified.find(path);
    ASSERT_NE(it, identified.end()) << path;
    EXPECT_EQ(it->second, std::to_string(image.width) + " " + std::to_string(image.height) + " True") << path;
    if (image.mode == "png") continue;
    // 32 bits with straight alpha; what is not drawn is magenta at alpha 0, for the colour key.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 54u) << path;
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 32) << path;
    HBITMAP bitmap = GdiLoadImageFile(path);
    ASSERT_TRUE(bitmap) << path;
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    ASSERT_EQ(info.bmBitsPixel, 32) << path;
    std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    BITMAPINFO header{};
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(bitmap);
    int clear = 0, wrongKey = 0;
    for (uint32_t p : pixels) {
      if (p >> 24 == 0) {
        ++clear;
        if ((p & 0xFFFFFF) != 0xFF00FF) ++wrongKey;
      }
    }
    EXPECT_EQ(wrongKey, 0) << path;
    EXPECT_LT(clear, static_cast<int>(pixels.size())) << path << " draws nothing";
  }
}

TEST_F(SkinCheck, StartupAndDishFramesAndTrayIconDecode) {
  ASSERT_GT(M().startupFrames, 0);
  std::vector<std::string> paths;
  for (int i = 1; i <= M().startupFrames + 1; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/Startup/%04d.png", i);
    const std::string path = kSkinFolder + name;
    if (i > M().startupFrames) {
      EXPECT_FALSE(fs::exists(path)) << "the series ends at the first missing number";
      continue;
    }
    const Decoded d = ByPixbuf(path);
    EXPECT_EQ(d.width, 640) << path;
    EXPECT_EQ(d.height, 360) << path;
    paths.push_back(path);
  }
  // The dish frames run 0.png, 1.png, ... without a gap, all the size of the still picture.
  const std::string dish = kSkinFolder + "/images/Satellite Motor";
  const Decoded still = ByPixbuf(dish + "/ReceiverStop.png");
  EXPECT_GT(still.width, 0);
  ASSERT_GT(M().Number("dish.frames"), 1);
  for (int i = 0; i <= M().Number("dish.frames"); ++i) {
    const std::string path = dish + "/" + std::to_string(i) + ".png";
    if (i == M().Number("dish.frames")) {
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    const Decoded d = ByPixbuf(path);
    EXPECT_EQ(d.width, still.width) << path;
    EXPECT_EQ(d.height, still.height) << path;
    paths.push_back(path);
  }
  const std::string icon = std::string(SKIN_APP_FOLDER) + "/res/std/images/RecordTrayIcon.ico";
  const Decoded d = ByPixbuf(icon);
  EXPECT_EQ(d.width, 32);
  EXPECT_EQ(d.channels, 4);
  paths.push_back(icon);
  const auto identified = ByIdentify(paths);
  EXPECT_EQ(identified.size(), paths.size());
  EXPECT_EQ(identified.at(icon), "32 32 True");
}

// ---- readability ----

// Colours under the text rectangle of a face: inside the radius and the focus ring, left of
// `rightReserve` (a combo box's arrow).
std::vector<unsigned> FaceColours(const std::string& path, int radius, int ring, bool rightReserve) {
  HBITMAP bitmap = GdiLoadImageFile(path);
  std::vector<unsigned> colours;
  if (!bitmap) return colours;
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  BITMAPINFO header{};
  header.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(bitmap);
  std::set<unsigned> seen;
  const int inset = ring + 2, side = std::max(inset, radius);
  const int right = rightReserve ? info.bmWidth - info.bmHeight : info.bmWidth - side;
  for (int y = inset; y < info.bmHeight - inset; ++y)
    for (int x = side; x < right; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * info.bmWidth + x];
      if (p >> 24 == 255) seen.insert(p & 0xFFFFFF);
    }
  return {seen.begin(), seen.end()};
}

TEST_F(SkinCheck, TextsReachContrastOnEveryStateFace) {
  const int radius = M().Number("radius"), ring = M().Number("focus.ring.width");
  // Faces that carry text: of captioned controls, combo boxes (the chosen item) and edit fields.
  std::set<std::string> captioned = {"edit"};
  for (const skin::Page& page : M().pages)
    for (const skin::Control& c : page.controls) {
      const int type = skin::TypeCode(c.type);
      if (c.caption || type == 4 || type == 5) captioned.insert(c.stateSet);
    }
  for (const auto& [name, states] : M().stateSets) {
    if (!captioned.count(name)) continue;
    for (const skin::StateImage& s : states) {
      const unsigned text = skin::RgbOfColorref(s.textColor);
      const skin::Image* image = M().FindImage(s.imageId);
      ASSERT_TRUE(image);
      const int state = skin::StateIndex(s.state);
      // Check boxes carry their caption beside the box, on the page.
      if (state >= 4 && state <= 11) {
        for (const char* key : {"page.top", "page.bottom"})
          EXPECT_GE(skin::Contrast(text, M().Colour(key)), 4.5) << name << " " << s.state << " on " << key;
        continue;
      }
      // A three-piece button's caption stands on its middle piece, stretched under the text.
      if (state >= 44 && state <= 47) {
        const auto colours = FaceColours(kSkinFolder + "/" + image->FileName(), 0, ring, false);
        ASSERT_FALSE(colours.empty()) << name << " " << s.state;
        for (unsigned c : colours)
          EXPECT_GE(skin::Contrast(text, c), 4.5) << name << " " << s.state << " (image " << s.imageId << ")";
        continue;
      }
      // Bar and popup pieces and the ends of three-piece buttons carry no text of their own.
      if (state >= 28) continue;
      // A button no wider than tall is the arrow alone (the combo box's): the chosen item's text
      // stands on the text bar, an enabled face, beside it; a disabled box's text needs no contrast.
      if (state >= 12 && image->width <= image->height) {
        if (state >= 16 || s.state == "buttonDisabled") continue;
        for (const char* key : {"face.enabled.top", "face.enabled.bottom"})
          EXPECT_GE(skin::Contrast(text, M().Colour(key)), 4.5) << name << " " << s.state << " on the bar";
        continue;
      }
      const auto colours = FaceColours(kSkinFolder + "/" + image->FileName(), radius, ring, state >= 12);
      ASSERT_FALSE(colours.empty()) << name << " " << s.state;
      double worst = 21;
      for (unsigned c : colours) worst = std::min(worst, skin::Contrast(text, c));
      EXPECT_GE(worst, 4.5) << name << " " << s.state << " (image " << s.imageId << ")";
    }
  }
}

// A label's caption has no face: the holder gives it RGB(245,245,255) unless its image says
// otherwise, and it stands on the page.
TEST_F(SkinCheck, LabelCaptionsReachContrastOnThePage) {
  for (const skin::Page& page : M().pages)
    for (const skin::Control& c : page.controls) {
      if (skin::TypeCode(c.type) != 6 || !c.caption) continue;
      unsigned text = RGB(245, 245, 255);
      auto set = M().stateSets.find(c.stateSet);
      if (set != M().stateSets.end() && !set->second.empty() && set->second.front().textColor)
        text = set->second.front().textColor;
      for (const char* key : {"page.top", "page.bottom"})
        EXPECT_GE(skin::Contrast(skin::RgbOfColorref(text), M().Colour(key)), 4.5)
            << "page " << page.id << " label " << c.id << " on " << key;
    }
}

// The scan pages' program list takes its row metrics from its images: the row body sets the
// height and pitch (height + 25), the icon cell and the three buttons follow 5 units apart, and
// all of it must fit the list's 662 x 375 design rectangle with its black text readable.
TEST_F(SkinCheck, ProgramListRowsFitTheScanList) {
  struct RowSet {
    int body, bodyMarked, bodyClear, bodyClearMarked, icon, iconMarked;
  };
  constexpr RowSet kSets[] = {{2349, 2350, 2352, 2353, 2355, 2356}, {2494, 2495, 2497, 2498, 2500, 2501}};
  constexpr int kButtons[3][4] = {{2143, 2145, 2146, 2144}, {2139, 2141, 2142, 2140}, {2147, 2149, 2150, 2148}};
  const int radius = M().Number("radius"), ring = M().Number("focus.ring.width");
  for (const RowSet& set : kSets) {
    const skin::Image* body = M().FindImage(set.body);
    const skin::Image* icon = M().FindImage(set.icon);
    ASSERT_TRUE(body && icon) << set.body;
    int width = body->width + 5 + icon->width;
    for (const auto& button : kButtons) {
      const skin::Image* normal = M().FindImage(button[0]);
      ASSERT_TRUE(normal) << button[0];
      width += 5 + normal->width;
      for (int id : button) {
        ASSERT_TRUE(M().FindImage(id)) << id;
        EXPECT_EQ(M().FindImage(id)->height, body->height) << "button " << id << " leaves the row band";
      }
    }
    EXPECT_LE(width, 662) << "row from " << set.body;
    EXPECT_GE(375 / (body->height + 25), 4) << "rows shown from " << set.body;
    for (int id : {set.body, set.bodyMarked, set.bodyClear, set.bodyClearMarked, set.icon, set.iconMarked}) {
      const skin::Image* image = M().FindImage(id);
      ASSERT_TRUE(image) << id;
      EXPECT_EQ(image->height, body->height) << id;
      // The text runs from 60 units in, past the check box.
      const auto colours = FaceColours(kSkinFolder + "/" + image->FileName(), std::max(radius, 60), ring, false);
      for (unsigned c : colours) EXPECT_GE(skin::Contrast(0x000000, c), 4.5) << "row image " << id;
    }
  }
}

// The channel-group tree: signs fit the 30 x 40 box, rows are 40 high and leave the 25-unit scroll
// bar free in the 400-unit panel; a group's dark text and the hot node's blue reach 4.5:1 on
// the row face. (The selected node's fixed orange cannot reach it on a face the group's dark
// text also needs.)
TEST_F(SkinCheck, GroupTreeImagesFitItsRows) {
  for (int id = 2459; id <= 2466; ++id) {
    const skin::Image* sign = M().FindImage(id);
    ASSERT_TRUE(sign) << id;
    EXPECT_LE(sign->width, 30) << id;
    EXPECT_LE(sign->height, 40) << id;
  }
  const skin::Image* row = M().FindImage(2467);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->height, 40);
  for (int id = 2112; id <= 2115; ++id) {
    ASSERT_TRUE(M().FindImage(id)) << id;
    EXPECT_EQ(M().FindImage(id)->width, 25) << "scroll arrow " << id;
    EXPECT_LE(30 + row->width + M().FindImage(id)->width, 400) << id;
  }
  const auto colours =
      FaceColours(kSkinFolder + "/" + row->FileName(), M().Number("radius"), M().Number("focus.ring.width"), false);
  ASSERT_FALSE(colours.empty());
  for (unsigned text : {0x282828u, 0x005AFFu})
    for (unsigned c : colours) EXPECT_GE(skin::Contrast(text, c), 4.5) << std::hex << text << " on " << c;
}

// The device page's check list draws its rows from eight images with fixed text colours by
// state (dark, dark, focus blue, grey); the text starts 55 units in, past the check box.
TEST_F(SkinCheck, CheckListRowsCarryTheirTextColours) {
  constexpr int kStateImages[2][8] = {{2312, 2314, 2315, 2313, 2316, 2318, 2319, 2317},
                                      {2478, 2480, 2481, 2479, 2482, 2484, 2485, 2483}};
  constexpr unsigned kText[4] = {0x282828, 0x282828, 0x0062F3, 0x8A8A8A};
  const int radius = M().Number("radius"), ring = M().Number("focus.ring.width");
  for (const auto& images : kStateImages)
    for (int state = 0; state < 8; ++state) {
      const skin::Image* image = M().FindImage(images[state]);
      ASSERT_TRUE(image) << images[state];
      EXPECT_EQ(image->height, M().FindImage(images[0])->height) << images[state];
      const auto colours = FaceColours(kSkinFolder + "/" + image->FileName(), std::max(radius, 55), ring, false);
      ASSERT_FALSE(colours.empty()) << images[state];
      for (unsigned c : colours)
        EXPECT_GE(skin::Contrast(kText[state % 4], c), 4.5) << "image " << images[state] << " state " << state;
    }
}

// The message box loads its check box's looks by fixed ids, in this order: normal, pushed,
// focused and disabled, each checked then unchecked. A look shows the tick (its blue strokes)
// exactly when it is a checked one: the unchecked box at rest showed a tick, so "Do not show
// this again" looked ticked while it was clear, and ticking it made the tick go away.
TEST_F(SkinCheck, MessageBoxCheckBoxShowsTheTickExactlyWhenChecked) {
  constexpr int kLooks[8] = {2221, 2225, 2223, 2227, 2224, 2228, 2222, 2226};
  const int inset = M().Number("focus.ring.width") + 2;
  for (int look = 0; look < 8; ++look) {
    const skin::Image* image = M().FindImage(kLooks[look]);
    ASSERT_TRUE(image) << kLooks[look];
    HBITMAP bitmap = GdiLoadImageFile(kSkinFolder + "/" + image->FileName());
    ASSERT_TRUE(bitmap) << kLooks[look];
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    BITMAPINFO header{};
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // The tick's stroke colour, #0062F3, inside the focus ring.
    int tick = 0;
    for (int y = inset; y < info.bmHeight - inset; ++y)
      for (int x = inset; x < info.bmWidth - inset; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * info.bmWidth + x];
        const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (r < 40 && std::abs(g - 0x62) < 40 && b > 0xC0) ++tick;
      }
    const bool checked = look % 2 == 0;
    if (checked) {
      EXPECT_GT(tick, info.bmWidth) << "image " << kLooks[look] << " look " << look << " shows no tick";
    } else {
      EXPECT_EQ(tick, 0) << "image " << kLooks[look] << " look " << look << " shows a tick";
    }
  }
}

TEST_F(SkinCheck, CaptionsFitTheirTextRectangleInBothLanguages) {
  const int radius = M().Number("radius");
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW font{};
  font.lfHeight = -M().Number("font.control");
  font.lfWeight = 600;
  const std::u16string face = u"Segoe UI";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  HFONT f = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, f);
  for (const skin::Page& page : M().pages)
    for (const skin::Control& c : page.controls) {
      if (!c.caption) continue;
      for (size_t l = 0; l < skin::kLanguages.size(); ++l) {
        std::string text = M().FindText(c.caption)->texts[l];
        if (c.colon) text += M().FindText(405)->texts[l];
        const std::u16string wide = U(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        const int type = skin::TypeCode(c.type);
        const int room = (type == 2 || type == 3) ? c.width - c.height - 16 : c.width - 2 * radius;
        EXPECT_LE(size.cx, room) << "page " << page.id << " control " << c.id << " " << text;
        for (const skin::Aspect& aspect : skin::kAspects)
          EXPECT_LE(size.cy, skin::FitToAspect({c.x, c.y, c.width, c.height}, aspect).height + 8)
              << "page " << page.id << " control " << c.id << " " << aspect.name;
      }
    }
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

// Texts the pages' code puts in a list box fit the box's text area (its width less the square
// arrow button and the padding) in the control font: the language box's own-language names and the
// TV page's source list at its widest ("Device 9: " and a numbered second input of a kind).
TEST_F(SkinCheck, ListTextsTheCodeFillsFitTheirBoxes) {
  struct Case {
    int page, control;
    std::vector<std::string> texts;
  };
  std::vector<Case> cases = {{37, 3610, {"English (United States)", "Deutsch (Deutschland)"}}};
  for (const std::string& terrestrial : M().FindText(119)->texts) cases.push_back({2, 3156, {"Device 9: " + terrestrial + " 2"}});
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW font{};
  font.lfHeight = -M().Number("font.control");
  font.lfWeight = 600;
  const std::u16string face = u"Segoe UI";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  HFONT f = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, f);
  for (const Case& c : cases) {
    const skin::Page* page = M().FindPage(c.page);
    ASSERT_NE(page, nullptr) << c.page;
    const skin::Control* box = nullptr;
    for (const skin::Control& control : page->controls)
      if (control.id == c.control) box = &control;
    ASSERT_NE(box, nullptr) << c.page << " " << c.control;
    for (const std::string& text : c.texts) {
      const std::u16string wide = U(text);
      SIZE size{};
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
      EXPECT_LE(size.cx, box->width - box->height - 16) << "page " << c.page << " control " << c.control << " " << text;
    }
  }
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

// Every field a user fills on these forms has a caption: a label with a text of its own (not one
// the page's code sets, as the range's "~") in both languages, on the field's row or just above
// it, not on it. The table's edit fields and lists count; the guide search's lists are made by its code at
// these design rows.
TEST_F(SkinCheck, FormFieldsHaveCaptionsOnTheirRows) {
  struct Case {
    int page;
    std::vector<skin::Rect> codeFields;  // fields the page's code makes, design units
  };
  const Case kCases[] = {
      {65, {{432, 444, 490, 55}, {432, 504, 490, 55}, {432, 616, 490, 55}, {432, 676, 490, 55}, {432, 788, 490, 55},
            {432, 900, 490, 55}}},
      {171, {}},
      {74, {}},
      {103, {}},
  };
  auto meets = [](const skin::Rect& a, const skin::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  for (const Case& c : kCases) {
    const skin::Page* page = M().FindPage(c.page);
    ASSERT_NE(page, nullptr) << c.page;
    std::vector<skin::Rect> fields = c.codeFields;
    std::vector<const skin::Control*> labels;
    for (const skin::Control& control : page->controls) {
      if (control.type == "editbox" || control.type == "combobox")
        fields.push_back({control.x, control.y, control.width, control.height});
      if (control.type == "label") labels.push_back(&control);
    }
    ASSERT_FALSE(fields.empty()) << c.page;
    for (const skin::Rect& field : fields) {
      const std::string where = "page " + std::to_string(c.page) + " field at " + std::to_string(field.x) + "," +
                                std::to_string(field.y);
      bool captioned = false;
      for (const skin::Control* label : labels) {
        const skin::Rect place{label->x, label->y, label->width, label->height};
        const int middle = field.y + field.height / 2;
        const bool beside = middle >= place.y && middle < place.y + place.height;
        const bool above = place.x < field.x + field.width && field.x < place.x + place.width &&
                           place.y + place.height <= field.y && field.y - (place.y + place.height) <= 16;
        if (label->caption == 0 || meets(place, field) || !(beside || above)) continue;
        const skin::Text* text = M().FindText(label->caption);
        ASSERT_NE(text, nullptr) << where << " label " << label->id;
        for (const std::string& language : text->texts) EXPECT_FALSE(language.empty()) << where << " label " << label->id;
        captioned = true;
      }
      EXPECT_TRUE(captioned) << where << " has no caption on its row";
    }
  }
}

// Every aspect's pages file as the holder reads it: no row starts inside the subtitle band the
// page draws under the top bar, and the rows keep their lines. Controls that share a top or a
// bottom in the design still share it, a row under another stays under it (or on its edge), rows
// one pitch apart stay within a unit of one fitted pitch, and at 5:4 every row moves by the same
// amount, so a menu that closes up its rows by moving one to another's place lines up with the
// rows it keeps. Round faces stay round where the rows are squeezed.
TEST_F(SkinCheck, RowsStartUnderTheSubtitleBandAndKeepTheirLinesInEveryAspect) {
  struct Placed {
    const skin::Control* design;
    skin::Rect fitted;
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const skin::Aspect& aspect : skin::kAspects) {
    auto doc = Load(skin::PagesFileName(aspect));
    for (const skin::Page& page : M().pages) {
      const std::string base = Format("/resource/language[@id=\"%s\"]/page[@id=\"%s\"]", skin::kLanguages[0].hexId,
                                      std::to_string(page.id));
      std::vector<Placed> rows;
      auto read = [&](const std::string& path, int tab) {
        const std::vector<const skin::Control*> table = TabRows(page, tab);
        const XmlDomNodeList controls = doc->selectNodes(U(path + "/control/rect"));
        ASSERT_EQ(controls.size(), table.size()) << aspect.name << " " << path;
        for (size_t i = 0; i < controls.size(); ++i) rows.push_back({table[i], ReadRect(controls[i])});
      };
      ASSERT_NO_FATAL_FAILURE(read(base, 0));
      for (const skin::Tab& tab : page.tabs)
        ASSERT_NO_FATAL_FAILURE(read(base + Format("/tab[@id=\"%s\"]", std::to_string(tab.id)), tab.id));
      std::map<int, int> fittedTop;  // design top -> fitted top
      for (const Placed& a : rows) {
        const skin::Control& d = *a.design;
        const std::string where =
            std::string(aspect.name) + " page " + std::to_string(page.id) + " control " + std::to_string(d.id);
        EXPECT_GE(a.fitted.y, aspect.BandEnd()) << where << " starts in the band " << aspect.topBar << "-"
                                                << aspect.BandEnd();
        if (&aspect == &skin::kAspects[0]) {
          EXPECT_EQ(a.fitted.y - d.y, rows.front().fitted.y - rows.front().design->y) << where << " moved apart";
        }
        // A round face (a square icon face in every state) on a square row stays square.
        auto set = M().stateSets.find(d.stateSet);
        bool round = set != M().stateSets.end() && d.width == d.height;
        if (round)
          for (const skin::StateImage& state : set->second) {
            const skin::Image* image = M().FindImage(state.imageId);
            round = round && image != nullptr && image->recipe.rfind("iconface", 0) == 0 && image->width == image->height;
          }
        if (round) {
          EXPECT_NEAR(a.fitted.width, a.fitted.height, 1) << where << " no longer round";
        }
        fittedTop[d.y] = a.fitted.y;
        for (const Placed& b : rows) {
          const skin::Control& e = *b.design;
          EXPECT_EQ(sign(a.fitted.y - b.fitted.y), sign(d.y - e.y)) << where << " top against " << e.id;
          EXPECT_EQ(sign((a.fitted.y + a.fitted.height) - (b.fitted.y + b.fitted.height)),
                    sign((d.y + d.height) - (e.y + e.height)))
              << where << " bottom against " << e.id;
          EXPECT_EQ(sign(a.fitted.y - (b.fitted.y + b.fitted.height)), sign(d.y - (e.y + e.height)))
              << where << " top against the bottom of " << e.id;
        }
      }
      // Neighbouring design tops one pitch apart stay within a unit of each other's fitted pitch.
      std::map<int, std::pair<int, int>> pitches;  // design pitch -> least and most fitted pitch
      for (auto it = fittedTop.begin(); it != fittedTop.end() && std::next(it) != fittedTop.end(); ++it) {
        const auto next = std::next(it);
        const int fitted = next->second - it->second;
        auto [at, added] = pitches.try_emplace(next->first - it->first, fitted, fitted);
        at->second = {std::min(at->second.first, fitted), std::max(at->second.second, fitted)};
      }
      for (const auto& [pitch, range] : pitches)
        EXPECT_LE(range.second - range.first, 1) << aspect.name << " page " << page.id << " rows " << pitch << " apart";
    }
  }
}

// ---- the staged application folder ----

TEST_F(SkinCheck, StagedFolderHoldsTheNativeData) {
  const fs::path source = fs::path(SKIN_SOURCE).parent_path() / "native";
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const fs::path staged = fs::path(SKIN_APP_FOLDER) / "Native" / fs::relative(entry.path(), source);
    ASSERT_TRUE(fs::exists(staged)) << staged;
    EXPECT_EQ(fs::file_size(staged), entry.file_size()) << staged;
    ++files;
  }
  EXPECT_GT(files, 0u);
}

// ---- the tool's views ----

int RunMakeSkin(const std::string& arguments) {
  return std::system((std::string("ASAN_OPTIONS=detect_leaks=0 '") + MAKE_SKIN + "' '" + SKIN_SOURCE + "' " +
                      arguments + " > /dev/null")
                         .c_str());
}

TEST_F(SkinCheck, SheetAndLayoutsDraw) {
  const std::string out = fs::temp_directory_path() / ("skin-views-" + std::to_string(getpid()));
  fs::create_directories(out);
  ASSERT_EQ(RunMakeSkin("--sheet '" + out + "/sheet.png' --app '" + SKIN_APP_FOLDER + "'"), 0);
  EXPECT_GT(ByPixbuf(out + "/sheet.png").width, 0);
  // One run draws every page in every aspect and language, a file each.
  constexpr int kPages[] = {1, 2, 32, 38, 48, 89, 158};
  std::string pages;
  for (int page : kPages) pages += (pages.empty() ? "" : ",") + std::to_string(page);
  ASSERT_EQ(RunMakeSkin("--layout " + pages + " --aspect all --lang all '" + out + "/layouts' --app '" +
                        SKIN_APP_FOLDER + "'"),
            0);
  for (int page : kPages)
    for (const skin::Aspect& aspect : skin::kAspects)
      for (const skin::Language& language : skin::kLanguages) {
        const std::string png = out + "/layouts/layout-" + std::to_string(page) + "-" + aspect.name + "-" +
                                language.hexId + ".png";
        const Decoded d = ByPixbuf(png);
        EXPECT_EQ(d.width, 1280) << png;
        EXPECT_EQ(d.height, aspect.designHeight) << png;
      }
  ASSERT_EQ(RunMakeSkin("--layout 48 --aspect 16_9 --lang 0x0409 --wizard '" + out + "/wizard.png' --app '" +
                        SKIN_APP_FOLDER + "'"),
            0);
  EXPECT_EQ(ByPixbuf(out + "/wizard.png").height, 720);
  EXPECT_NE(RunMakeSkin("--layout 11 --aspect 5_4 --lang 0x0409 '" + out + "/none.png' --app '" + SKIN_APP_FOLDER +
                        "' 2>/dev/null"),
            0);
  // A list with a page the table lacks fails too.
  EXPECT_NE(RunMakeSkin("--layout 1,11 --aspect 5_4 --lang all '" + out + "/some' --app '" + SKIN_APP_FOLDER +
                        "' 2>/dev/null"),
            0);
  fs::remove_all(out);
}

}  // namespace
