// Reading data/skin and writing the XML files of the skin.
#include "tools/make_skin_lib/skin_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace skin {

// Loads the skin's tab-separated tables into a Model and turns that Model into XML: a resource
// index, one string file per language, an image list, one page file per aspect and the style
// files. LoadModel has to succeed before WriteXmlFiles runs, since the writer takes ids, tabs and
// state sets as they stand. Pages are stored in the coordinates of the first aspect and are fitted
// to each aspect only while being written. The lookup, state and contrast helpers work on their
// arguments or the loaded Model and change nothing.
const std::array<const char*, 76> kStateNames = {
    "enabled", "disabled", "pushed", "focused", "checkEnabled", "checkDisabled", "checkPushed", "checkFocused",
    "uncheckEnabled", "uncheckDisabled", "uncheckPushed", "uncheckFocused", "buttonEnabled", "buttonDisabled",
    "buttonPushed", "buttonFocused", "menuEnabled", "menuDisabled", "menuPushed", "menuFocused", "menuUpEnabled",
    "menuUpDisabled", "menuUpPushed", "menuUpFocused", "menuDownEnabled", "menuDownDisabled", "menuDownPushed",
    "menuDownFocused", "barLeftEnabled", "barLeftDisabled", "barMiddleEnabled", "barMiddleDisabled",
    "barRightEnabled", "barRightDisabled", "PopupLeftEnabled", "PopupLeftFocused", "PopupMiddleEnabled",
    "PopupMiddleFocused", "PopupRightEnabled", "PopupRightFocused", "buttonLeftEnabled", "buttonLeftDisabled",
    "buttonLeftPushed", "buttonLeftFocused", "buttonMiddleEnabled", "buttonMiddleDisabled", "buttonMiddlePushed",
    "buttonMiddleFocused", "buttonRightEnabled", "buttonRightDisabled", "buttonRightPushed", "buttonRightFocused",
    "checkCheckedLeftEnabled", "checkCheckedLeftDisabled", "checkCheckedLeftPushed", "checkCheckedLeftFocused",
    "checkCheckedMiddleEnabled", "checkCheckedMiddleDisabled", "checkCheckedMiddlePushed",
    "checkCheckedMiddleFocused", "checkCheckedRightEnabled", "checkCheckedRightDisabled", "checkCheckedRightPushed",
    "checkCheckedRightFocused", "checkUncheckedLeftEnabled", "checkUncheckedLeftDisabled",
    "checkUncheckedLeftPushed", "checkUncheckedLeftFocused", "checkUncheckedMiddleEnabled",
    "checkUncheckedMiddleDisabled", "checkUncheckedMiddlePushed", "checkUncheckedMiddleFocused",
    "checkUncheckedRightEnabled", "checkUncheckedRightDisabled", "checkUncheckedRightPushed",
    "checkUncheckedRightFocused"};

// The position in this list is the type code that TypeCode returns and StateAllowed switches on,
// so reordering it changes the meaning of both. Entries must be lower case, because TypeCode
// lowers its input before comparing.
const std::array<const char*, 7> kTypeNames = {"button", "slide button", "radio", "checkbox",
                                               "combobox", "editbox", "label"};

// The match is case-sensitive, and the position found is the state number whose ranges
// StateAllowed tests: "enabled" gives 0, "buttonLeftEnabled" gives 40. An unknown name gives -1,
// which StateAllowed refuses for every type.
int StateIndex(const std::string& name) {
  for (size_t i = 0; i < kStateNames.size(); ++i)
    if (name == kStateNames[i]) return static_cast<int>(i);
  return -1;
}

int TypeCode(const std::string& name) {
  std::string lower = name;
  // The lambda takes unsigned char because std::tolower is undefined for negative char values,
  // which bytes above 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (size_t i = 0; i < kTypeNames.size(); ++i)
    if (lower == kTypeNames[i]) return static_cast<int>(i);
  // 7 is one past the last known type, so StateAllowed lands in its default branch and allows no
  // state.
  return 7;
}

// The state ranges each creation record has a place for; labels and edit fields read none, so
// they carry only the four plain states.
bool StateAllowed(int type, int s) {
  // The numbers are positions in kStateNames. A checkbox, type 3, takes 4 to 11 and the three-part
  // checked and unchecked states 52 to 75, so state 40, buttonLeftEnabled, is refused. Inserting a
  // name in the middle of that table shifts every range here.
  switch (type) {
    case 0:
    case 1: return (s >= 0 && s <= 3) || (s >= 40 && s <= 51);
    case 2:
    case 3: return (s >= 4 && s <= 11) || (s >= 52 && s <= 75);
    case 4: return s >= 12 && s <= 39;
    case 5:
    case 6: return s >= 0 && s <= 3;
    default: return false;
  }
}

std::string Image::FileName() const {
  char name[64];
  // The id is padded to at least four digits, so image 12 in mode "png" becomes images/0012.png.
  // Any other mode gives the bmp extension.
  std::snprintf(name, sizeof name, "images/%04d.%s", id, mode == "png" ? "png" : "bmp");
  return name;
}

// Scans in stored order, so the first of two images with one id wins. The pointer refers into the
// model and holds only while the image list is left unchanged.
const Image* Model::FindImage(int id) const {
  for (const Image& i : images)
    if (i.id == id) return &i;
  return nullptr;
}
const Text* Model::FindText(int id) const {
  for (const Text& t : texts)
    if (t.id == id) return &t;
  return nullptr;
}
const Page* Model::FindPage(int id) const {
  for (const Page& p : pages)
    if (p.id == id) return &p;
  return nullptr;
}
// One unsuitable image is enough to make the whole set not round: each must exist, be square and
// have a recipe that starts with "iconface ", trailing space included. An unknown or empty set is
// not round either. FitControl relies on this to choose how a control is scaled.
bool Model::IsRoundStateSet(const std::string& name) const {
  auto set = stateSets.find(name);
  if (set == stateSets.end() || set->second.empty()) return false;
  for (const StateImage& s : set->second) {
    const Image* image = FindImage(s.imageId);
    if (image == nullptr || image->recipe.rfind("iconface ", 0) != 0 || image->width != image->height) return false;
  }
  return true;
}
unsigned Model::Colour(const std::string& key) const {
  auto it = style.find(key);
  // A missing key or a value not shaped like #RRGGBB yields magenta instead of an error. Seven
  // characters with no hex digit after the # still make std::stoul throw.
  if (it == style.end() || it->second.size() != 7 || it->second[0] != '#') return 0xFF00FF;
  return static_cast<unsigned>(std::stoul(it->second.substr(1), nullptr, 16));
}
int Model::Number(const std::string& key) const {
  auto it = style.find(key);
  // A missing key and text that is not a number both give 0, so a caller cannot tell them from a
  // real zero.
  return it == style.end() ? 0 : std::atoi(it->second.c_str());
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Tab-separated rows; '#' starts a comment line; the first other line names the columns.
bool ReadTsv(const std::string& path, size_t columns, Rows& rows, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  bool header = true;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in an error message matches the line
    // in the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream split(line);
    std::string cell;
    while (std::getline(split, cell, '\t')) cells.push_back(cell);
    // The column names are skipped, not checked: cells are found by position alone, so moving a
    // column in a table means changing LoadModel.
    if (header) {
      header = false;
      continue;
    }
    // Splitting with getline drops an empty last cell, so short rows are filled up with empty
    // cells. With four columns, "7, A, B" followed by a closing tab splits into three cells and
    // gets a fourth. Only rows with too many cells reach the error below.
    cells.resize(std::max(cells.size(), columns));
    if (cells.size() != columns) {
      error = path + ":" + std::to_string(number) + ": " + std::to_string(cells.size()) + " cells, expected " +
              std::to_string(columns);
      return false;
    }
    rows.push_back(cells);
  }
  return true;
}

// Base 0 lets the prefix decide: "0x1F" is 31, but "010" is read as octal and gives 8. An empty
// cell counts as 0. Text that does not start with a number throws, which LoadModel catches.
int ToInt(const std::string& text) { return text.empty() ? 0 : static_cast<int>(std::stol(text, nullptr, 0)); }

}  // namespace

// Rows are appended to what the model already holds, so it should start out empty. After a false
// return it keeps whatever was read up to the error.
bool LoadModel(const std::string& folder, Model& model, std::string& error) {
  try {
    Rows rows;
    if (!ReadTsv(folder + "/style.tsv", 2, rows, error)) return false;
    for (auto& r : rows) model.style[r[0]] = r[1];
    // This needs the style table, so it has to follow the loop that fills it.
    model.startupFrames = model.Number("startup.frames");

    rows.clear();
    if (!ReadTsv(folder + "/ids/strings.tsv", 4, rows, error)) return false;
    // The two texts are stored in the order of kLanguages, since WriteXmlFiles picks them by
    // language index.
    for (auto& r : rows) model.texts.push_back({ToInt(r[0]), {r[1], r[2]}, r[3]});

    rows.clear();
    if (!ReadTsv(folder + "/ids/images.tsv", 6, rows, error)) return false;
    for (auto& r : rows) model.images.push_back({ToInt(r[0]), r[1], ToInt(r[2]), ToInt(r[3]), r[4], r[5]});

    rows.clear();
    if (!ReadTsv(folder + "/ids/statesets.tsv", 4, rows, error)) return false;
    // Images keep the order of their rows within a set, and that is the order in which they are
    // written. The colour cell is required: std::stoul throws on an empty one.
    for (auto& r : rows)
      model.stateSets[r[0]].push_back({r[1], ToInt(r[2]), static_cast<unsigned>(std::stoul(r[3], nullptr, 16))});

    rows.clear();
    if (!ReadTsv(folder + "/ids/pages.tsv", 4, rows, error)) return false;
    for (auto& r : rows) {
      Page page{ToInt(r[0]), r[1], ToInt(r[2]), std::nullopt, {}, {}};
      // An empty cell leaves the video unset, and PageVideo then falls back to the aspect's own
      // rectangle.
      if (!r[3].empty()) {
        std::array<int, 4> v{};
        std::istringstream in(r[3]);
        for (int& value : v) in >> value;
        // The stream fails if fewer than four numbers could be read. Anything after the fourth is
        // ignored.
        if (!in) {
          error = "pages.tsv: page " + r[0] + ": video is not four numbers";
          return false;
        }
        page.video = v;
      }
      char name[32];
      std::snprintf(name, sizeof name, "/ids/pages/%03d.tsv", page.id);
      const std::string path = folder + name;
      // The control table is optional; a page without one is kept with no controls.
      if (std::filesystem::exists(path)) {
        Rows controls;
        if (!ReadTsv(path, 15, controls, error)) return false;
        for (auto& c : controls) {
          Control control;
          control.id = ToInt(c[0]);
          control.type = c[1];
          control.x = ToInt(c[2]);
          control.y = ToInt(c[3]);
          control.width = ToInt(c[4]);
          control.height = ToInt(c[5]);
          control.caption = ToInt(c[6]);
          control.colon = ToInt(c[7]);
          // An empty cell leaves align unset, so the writer omits the attribute. That differs from
          // an explicit 0, which is written as 0x000000.
          if (!c[8].empty()) control.align = static_cast<unsigned>(std::stoul(c[8], nullptr, 16));
          control.stateSet = c[9];
          control.wizard = c[10];
          // ToInt would turn an empty cell into 0, so the three flags test for it first and
          // default to 1. Only an explicit 0 switches them off.
          control.visible = c[11].empty() ? 1 : ToInt(c[11]);
          control.enable = c[12].empty() ? 1 : ToInt(c[12]);
          control.tabstop = c[13].empty() ? 1 : ToInt(c[13]);
          control.mode = ToInt(c[14]);
          page.controls.push_back(control);
        }
      }
      // Tabs are read after the controls because each tab row names controls that must already be
      // on the page.
      std::snprintf(name, sizeof name, "/ids/pages/%03d_tabs.tsv", page.id);
      if (std::filesystem::exists(folder + name)) {
        Rows tabs;
        if (!ReadTsv(folder + name, 3, tabs, error)) return false;
        for (auto& t : tabs) {
          // Tab 0 marks controls that belong to the page itself, as WriteXmlFiles does with
          // writeControls(0), so no real tab may use it.
          if (ToInt(t[0]) == 0) {
            error = std::string(name + 1) + ": a tab id is never 0";
            return false;
          }
          page.tabs.push_back({ToInt(t[0]), ToInt(t[1])});
          std::istringstream ids(t[2]);
          for (std::string id; ids >> id;) {
            auto c = std::find_if(page.controls.begin(), page.controls.end(),
                                  [&](const Control& control) { return control.id == ToInt(id); });
            // A control belongs to one tab at most: a nonzero tab means an earlier entry has
            // claimed it. Listing the same id twice is therefore an error, as is an id the page
            // lacks.
            if (c == page.controls.end() || c->tab) {
              error = std::string(name + 1) + ": control " + id + " is not a free control of the page";
              return false;
            }
            c->tab = page.tabs.back().id;
          }
        }
      }
      model.pages.push_back(page);
    }

    rows.clear();
    if (!ReadTsv(folder + "/ids/bars.tsv", 12, rows, error)) return false;
    for (auto& r : rows) {
      // The file is looked up anew for each row, because adding a style file can move the existing
      // ones in memory. Rows of one file therefore need not be adjacent, and files keep the order
      // of first appearance.
      StyleFile* file = nullptr;
      for (StyleFile& f : model.styleFiles)
        if (f.file == r[0]) file = &f;
      if (!file) {
        model.styleFiles.push_back({r[0], 0, 0, {}, {}, {}});
        file = &model.styleFiles.back();
      }
      // Every kind of row is parsed in the same shape and then uses only part of it: "size" takes
      // the width and height, "point" the corner and position. Cells a kind does not need may stay
      // empty and read as 0.
      StyleButton b{r[2], ToInt(r[3]), ToInt(r[4]), ToInt(r[5]), ToInt(r[6]), ToInt(r[7]), ToInt(r[8]),
                    ToInt(r[9]), ToInt(r[10]), r[11]};
      if (r[1] == "size") {
        file->minWidth = b.width;
        file->minHeight = b.height;
      } else if (r[1] == "point") {
        file->region.push_back({b.corner, {b.x, b.y}});
      } else if (r[1] == "button") {
        file->buttons.push_back(b);
      } else if (r[1] == "image") {
        // For an image row the name cell holds the image id, so it must be numeric here, while for
        // a button it is free text.
        file->images.push_back({ToInt(r[2]), b});
      } else {
        error = "bars.tsv: unknown kind " + r[1];
        return false;
      }
    }
  } catch (const std::exception& e) {
    error = std::string("malformed number: ") + e.what();
    return false;
  }
  return true;
}

// Only the vertical axis is fitted; x and width pass through unchanged.
Rect FitToAspect(const Rect& d, const Aspect& a) {
  const Aspect& base = kAspects[0];
  // Three pieces that meet: the top bar, the band under it, and the rows, which keep the 5:4
  // pitch at 5:4 (one unit lower, off the band) and scale alike elsewhere; a row ending on the
  // design's bottom edge ends on the aspect's.
  auto fitY = [&](int y) {
    // Each product is formed before the division, since an integer ratio taken first would lose
    // its fraction. A y equal to base.topBar lands exactly on a.topBar, where the band formula
    // starts.
    if (y <= base.topBar) return y * a.topBar / base.topBar;
    if (y < kFirstRowTop)
      return a.topBar + (y - base.topBar) * (a.BandEnd() - a.topBar) / (kFirstRowTop - base.topBar);
    return std::min(a.designHeight, a.BandEnd() + (y - kFirstRowTop) * (a.designHeight - a.BandEnd()) /
                                                      (base.designHeight - base.BandEnd()));
  };
  const int top = fitY(d.y);
  // The bottom edge is fitted by itself and the height is taken as the difference. Two rectangles
  // that share an edge in the design thus still share it after rounding.
  const int bottom = fitY(d.y + d.height);
  return {d.x, top, d.width, bottom - top};
}

Rect FitRoundToAspect(const Rect& d, const Aspect& a) {
  Rect r = FitToAspect(d, a);
  // The shape is only ever narrowed, never widened. The height test also keeps the division below
  // from dividing by zero.
  if (d.height <= 0 || r.height >= d.height) return r;
  // The width shrinks in proportion to the height and the shape stays centred. A 60 by 60 control
  // at x 100 fitted to height 45 gets width 45 and moves to 100 + 15 / 2 = 107.
  const int width = d.width * r.height / d.height;
  r.x = d.x + (d.width - width) / 2;
  r.width = width;
  return r;
}

// Round faces must keep their proportions, while other controls may be squashed vertically at
// their full width. A control whose state set is unknown takes the plain path.
Rect FitControl(const Model& model, const Control& c, const Aspect& a) {
  const Rect design{c.x, c.y, c.width, c.height};
  return model.IsRoundStateSet(c.stateSet) ? FitRoundToAspect(design, a) : FitToAspect(design, a);
}

std::array<int, 4> PageVideo(const Page& page, const Aspect& aspect) {
  if (!page.video) return {aspect.video[0], aspect.video[1], aspect.video[2], aspect.video[3]};
  const auto& v = *page.video;
  // The four numbers are left, top, right and bottom, so they become a position and size for
  // fitting and are turned back into edges afterwards.
  const Rect r = FitToAspect({v[0], v[1], v[2] - v[0], v[3] - v[1]}, aspect);
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

std::string PagesFileName(const Aspect& aspect) { return std::string("Pages_") + aspect.name + ".xml"; }

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  // Each input character is handled once and the output is not scanned again, so the ampersand of
  // an added entity is not escaped a second time.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
  // Binary mode keeps each newline as a single byte on Windows as well.
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open also leaves the stream in a failed state, so this one test covers both opening
  // and writing. The folder must exist already, as it is not created here.
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

std::string Hex(unsigned value) {
  char text[16];
  // Pads to six digits, so 255 becomes 0x0000FF.
  std::snprintf(text, sizeof text, "0x%06X", value);
  return text;
}

void WriteFont(std::ostringstream& x, const char* element, int height, int weight) {
  x << "      <" << element << "><height>" << height << "</height><weight>" << weight
    << "</weight><charset>1</charset><quality>5</quality><facename>Segoe UI</facename></" << element << ">\n";
}

void WriteColour(std::ostringstream& x, const char* element, unsigned rgb) {
  // Shift binds tighter than &, so each channel is moved down first and then masked.
  x << "        <" << element << "><Red>" << (rgb >> 16 & 0xFF) << "</Red><Green>" << (rgb >> 8 & 0xFF)
    << "</Green><Blue>" << (rgb & 0xFF) << "</Blue></" << element << ">\n";
}

void WritePosition(std::ostringstream& x, const StyleButton& b) {
  x << "        <PositionInfo><RelateCorner>" << b.corner << "</RelateCorner><XPos>" << b.x << "</XPos><YPos>"
    << b.y << "</YPos><Width>" << b.width << "</Width><Height>" << b.height << "</Height></PositionInfo>\n";
}

}  // namespace

// Files are written one after another and the first failure ends the run, leaving those already
// written in place.
bool WriteXmlFiles(const Model& model, const std::string& folder, std::string& error) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  {
    std::ostringstream x;
    x << head << "<resource>\n";
    for (const Language& l : kLanguages)
      for (const Aspect& a : kAspects)
        x << "  <language id=\"" << l.hexId << "\" asratio=\"" << a.name << "\" description=\"" << l.description
          << "\">\n    <strings>" << l.stringsFile << "</strings>\n    <images>" << kImagesFile
          << "</images>\n    <pages>" << PagesFileName(a) << "</pages>\n  </language>\n";
    x << "</resource>\n";
    if (!WriteFile(folder + "/" + kResourceFile, x.str(), error)) return false;
  }
  // The index selects both the language and its column in each text, so the order of kLanguages
  // and the text columns of strings.tsv must agree.
  for (size_t li = 0; li < kLanguages.size(); ++li) {
    std::ostringstream x;
    x << head << "<resource>\n  <language id=\"" << kLanguages[li].hexId << "\">\n    <strings>\n";
    for (const Text& t : model.texts)
      x << "      <text id=\"" << t.id << "\" cached=\"1\">" << Escape(t.texts[li]) << "</text>\n";
    x << "    </strings>\n  </language>\n</resource>\n";
    if (!WriteFile(folder + "/" + kLanguages[li].stringsFile, x.str(), error)) return false;
  }
  {
    std::ostringstream x;
    x << head << "<resource>\n  <images>\n";
    for (const Image& i : model.images)
      x << "    <file id=\"" << i.id << "\" cached=\"" << (i.mode == "png" ? 0 : 1) << "\"><path>" << i.FileName()
        << "</path></file>\n";
    x << "  </images>\n</resource>\n";
    if (!WriteFile(folder + "/" + kImagesFile, x.str(), error)) return false;
  }
  const int ctrlFont = model.Number("font.control");
  for (const Aspect& a : kAspects) {
    std::ostringstream x;
    x << head << "<resource>\n";
    // Every language gets the same page content, because captions are written as text ids and not
    // as words.
    for (const Language& l : kLanguages) {
      x << "  <language id=\"" << l.hexId << "\">\n";
      for (const Page& p : model.pages) {
        x << "    <page id=\"" << p.id << "\">\n";
        // The title font follows the height of the top bar: a size of 40 with a bar going from 80
        // to 60 would give 30. Multiplying first avoids a ratio truncated to 0.
        WriteFont(x, "titlefont", model.Number("font.title") * a.topBar / kAspects[0].topBar, 700);
        // The band is lower at the wider aspects: the subtitle and clock shrink with it.
        WriteFont(x, "subtitlefont", model.Number("font.subtitle") * a.subtitleBand / kAspects[0].subtitleBand, 400);
        // The control font keeps one size at every aspect, unlike the two fonts above.
        WriteFont(x, "ctrlfont", ctrlFont, 600);
        // The page's own controls, then each tab with the controls it holds.
        auto writeControls = [&](int tab) {
          for (const Control& c : p.controls) {
            // The same loop serves the page and its tabs: passing 0 selects the controls no tab
            // has claimed.
            if (c.tab != tab) continue;
            const Rect r = FitControl(model, c, a);
            x << "      <control type=\"" << c.type << "\" id=\"" << c.id << "\" visible=\"" << c.visible
              << "\" enable=\"" << c.enable << "\" tabstop=\"" << c.tabstop << "\" mode=\"" << c.mode << "\"";
            if (!c.wizard.empty()) x << " wizard=\"" << c.wizard << "\"";
            x << ">\n        <rect posx=\"" << r.x << "\" posy=\"" << r.y << "\" width=\"" << r.width << "\" height=\""
              << r.height << "\"/>\n";
            // Caption 0 means the control has no caption, so the whole element is left out.
            if (c.caption) {
              x << "        <caption colon=\"" << c.colon << "\"";
              if (c.align) x << " align=\"" << Hex(*c.align) << "\"";
              x << ">" << c.caption << "</caption>\n";
            }
            auto set = model.stateSets.find(c.stateSet);
            // A control whose state set is not in the model is still written, just without images.
            if (set != model.stateSets.end())
              for (const StateImage& s : set->second)
                x << "        <image status=\"" << s.state << "\" txtclr=\"" << Hex(s.textColor) << "\">" << s.imageId
                  << "</image>\n";
            x << "      </control>\n";
          }
        };
        writeControls(0);
        for (const Tab& t : p.tabs) {
          x << "      <tab id=\"" << t.id << "\" caption=\"" << t.caption << "\">\n";
          writeControls(t.id);
          x << "      </tab>\n";
        }
        x << "    </page>\n";
      }
      x << "  </language>\n";
    }
    x << "</resource>\n";
    if (!WriteFile(folder + "/" + PagesFileName(a), x.str(), error)) return false;
  }
  for (const StyleFile& f : model.styleFiles) {
    std::ostringstream x;
    x << head << "<Style MinWidth=\"" << f.minWidth << "\" MinHeight=\"" << f.minHeight << "\">\n  <Region>\n";
    for (const auto& [corner, point] : f.region)
      x << "    <Point RelateCorner=\"" << corner << "\"><XPos>" << point.first << "</XPos><YPos>" << point.second
        << "</YPos></Point>\n";
    x << "  </Region>\n  <Controls>\n";
    for (const StyleButton& b : f.buttons) {
      x << "    <Control type=\"Button\">\n      <Name>" << b.name << "</Name>\n";
      WritePosition(x, b);
      WriteColour(x, "UpTextColor", 0xFFFFFF);
      WriteColour(x, "DownTextColor", 0xFFFFFF);
      WriteColour(x, "FocusTextColor", 0xFFFFFF);
      WriteColour(x, "DisableTextColor", 0x8A8A8A);
      x << "      <UpBMPFile>" << b.upImage << "</UpBMPFile>\n      <DownBMPFile>" << b.downImage
        << "</DownBMPFile>\n      <FocusBMPFile>" << b.focusImage << "</FocusBMPFile>\n      <DisableBMPFile>"
        << b.disableImage << "</DisableBMPFile>\n    </Control>\n";
    }
    x << "  </Controls>\n  <Images>\n";
    for (const auto& [id, place] : f.images) {
      x << "    <Image>\n      <Name>" << id << "</Name>\n";
      WritePosition(x, place);
      x << "    </Image>\n";
    }
    x << "  </Images>\n</Style>\n";
    if (!WriteFile(folder + "/" + f.file, x.str(), error)) return false;
  }
  return true;
}

double Luminance(unsigned rgb) {
  auto channel = [](unsigned v) {
    const double c = v / 255.0;
    // Undoes the sRGB curve: very dark values are linear, the rest follow a power law. The weights
    // below add up to 1, so black gives 0 and white gives 1.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double Contrast(unsigned a, unsigned b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Putting the lighter colour on top makes the argument order irrelevant and the result at least
  // 1. White on black gives 1.05 / 0.05 = 21, and the added 0.05 keeps the divisor above zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace skin
