// The skin's source tables (data/skin) read into memory, and the rules that turn them into the
// resource files: one model for the generator, the sheet, the layout view and the skin check.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace skin {

// The two languages of the skin, in the order of the strings table's columns.
struct Language {
  const char* hexId;  // as the resource files write it
  int languageId;
  const char* description;
  const char* stringsFile;
};
inline constexpr std::array<Language, 2> kLanguages{{
    {"0x0409", 1033, "English", "Strings_0409.xml"},
    {"0x0407", 1031, "Deutsch", "Strings_0407.xml"},
}};

// The four layout aspects; design rows are placed for 5:4 and fitted to the others.
struct Aspect {
  const char* name;
  int designHeight;  // usable height of the aspect
  int topBar;        // bottom of the top bar
  int video[4];      // the page's video rectangle (left, top, right, bottom), kept free of controls
  int subtitleBand;  // height of the subtitle band the page base draws under the top bar
  int BandEnd() const { return topBar + subtitleBand; }
};
inline constexpr std::array<Aspect, 4> kAspects{{{"5_4", 1024, 215, {65, 753, 268, 906}, 36},
                                                 {"4_3", 960, 202, {64, 702, 254, 846}, 34},
                                                 {"16_9", 720, 151, {62, 532, 203, 638}, 25},
                                                 {"16_10", 800, 168, {62, 576, 220, 695}, 28}}};
// The design's first row under the subtitle band (5:4 units): it lands on the band's end in every
// aspect, and every row below it moves with it.
inline constexpr int kFirstRowTop = 250;

// The 76 state names by index.
extern const std::array<const char*, 76> kStateNames;
int StateIndex(const std::string& name);  // -1 when unknown
// Control type names by code 0-6.
extern const std::array<const char*, 7> kTypeNames;
int TypeCode(const std::string& name);  // 7 when unknown
// Whether a control type's creation record takes a state.
bool StateAllowed(int typeCode, int state);

struct Text {
  int id = 0;
  std::vector<std::string> texts;  // one per language
  std::string users;
};

struct Image {
  int id = 0;
  std::string recipe;  // what make_skin draws (see data/skin/README.md)
  int width = 0, height = 0;
  std::string mode;  // "key", "alpha", "both" or "png"
  std::string users;
  std::string FileName() const;  // relative to the skin folder
};

struct StateImage {
  std::string state;
  int imageId = 0;
  unsigned textColor = 0;  // COLORREF
};

struct Control {
  int id = 0;
  std::string type;
  int x = 0, y = 0, width = 0, height = 0;
  int caption = 0;  // string id, 0 none
  int colon = 0;
  std::optional<unsigned> align;
  std::string stateSet;
  std::string wizard;  // "", "0" or "1"
  int visible = 1, enable = 1, tabstop = 1, mode = 0;
  int tab = 0;  // the id of the tab that holds it; 0 on the page itself
};

// One tab of a tabbed page: its id (the tab bar's position) and its caption string.
struct Tab {
  int id = 0;
  int caption = 0;
};

struct Page {
  int id = 0;
  std::string users;  // the classes it serves
  int titleString = 0;
  std::optional<std::array<int, 4>> video;  // the page's own video picture (5:4), else the base's
  std::vector<Control> controls;
  std::vector<Tab> tabs;  // pages/NNN_tabs.tsv, in tab order
};

struct StyleButton {
  std::string name;
  int upImage = 0, downImage = 0, focusImage = 0, disableImage = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string corner;
};

struct StyleFile {
  std::string file;  // "Title.xml" or "Tool.xml"
  int minWidth = 0, minHeight = 0;
  std::vector<std::pair<std::string, std::pair<int, int>>> region;  // corner, (x, y)
  std::vector<StyleButton> buttons;
  std::vector<std::pair<int, StyleButton>> images;  // image id as its name, and place
};

struct Model {
  std::map<std::string, std::string> style;  // style.tsv
  std::vector<Text> texts;
  std::vector<Image> images;
  std::map<std::string, std::vector<StateImage>> stateSets;
  std::vector<Page> pages;
  std::vector<StyleFile> styleFiles;
  int startupFrames = 0;

  const Image* FindImage(int id) const;
  const Text* FindText(int id) const;
  const Page* FindPage(int id) const;
  // Whether every image of the state set is a round face (an icon face as wide as it is high).
  bool IsRoundStateSet(const std::string& name) const;
  unsigned Colour(const std::string& key) const;  // style "#RRGGBB" as 0xRRGGBB
  int Number(const std::string& key) const;
};

// Reads data/skin; false with a message on the first malformed row.
bool LoadModel(const std::string& folder, Model& model, std::string& error);

// A design rectangle of the 5:4 layout fitted to an aspect: x unchanged, the top bar scaled to
// the aspect's top bar, the rows from the first row down moved under the subtitle band and scaled
// into the rest of the aspect's height. One map for tops and bottoms alike, so rows that line up
// in the design line up in every aspect.
struct Rect {
  int x, y, width, height;
};
Rect FitToAspect(const Rect& design, const Aspect& aspect);
// The same for a control whose state images are round: its width follows its fitted height
// (about its centre), so a round face stays round where the aspect squeezes the rows.
Rect FitRoundToAspect(const Rect& design, const Aspect& aspect);
// A control's rectangle in an aspect's pages file: round faces by the round rule.
Rect FitControl(const Model& model, const Control& control, const Aspect& aspect);
// The video rectangle (left, top, right, bottom) a page keeps free in an aspect.
std::array<int, 4> PageVideo(const Page& page, const Aspect& aspect);

// The files of the skin folder.
std::string PagesFileName(const Aspect& aspect);
inline constexpr const char* kImagesFile = "Images.xml";
inline constexpr const char* kResourceFile = "Resource.xml";

// Writes every XML file of the skin into `folder` (which exists).
bool WriteXmlFiles(const Model& model, const std::string& folder, std::string& error);

// WCAG relative luminance and contrast of two 0xRRGGBB colours.
double Luminance(unsigned rgb);
double Contrast(unsigned a, unsigned b);
// COLORREF (red low) to 0xRRGGBB and back.
inline unsigned RgbOfColorref(unsigned c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

}  // namespace skin
