// resdump: the languages of the skin, or one page's fonts, controls and states, as the resource
// holder reads them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "tools/tool_args.h"

namespace {

const char kHelp[] =
    "resdump: what the resource holder reads from the skin.\n"
    "  resdump --languages                      the languages the skin offers\n"
    "  resdump --page ID --aspect A --lang L    a page's fonts, controls and states\n"
    "Options:\n"
    "  --aspect 5_4 | 4_3 | 16_9 | 16_10 (default 5_4)\n"
    "  --lang LANGID, as 0x0409 or 1033 (default 0x0409)\n"
    "  --wizard                                 read the page as a wizard step\n"
    "  --app DIR      the application folder (default $CORVEXA_APP_DIR, else beside the program)\n"
    "  --skin NAME    the skin folder under Res (default tenfoot)\n";

// Indexed by an entry's type, so type 0 prints as "button" and type 6 as "label". The entry loop
// in main tests the type against a literal 7 before it looks here; a new name needs that bound
// raised with it.
constexpr const char* kTypeNames[] = {"button", "slide button", "radio", "checkbox", "combobox", "editbox", "label"};

std::string U8(const CString& text) { return Utf16ToUtf8(std::u16string_view(text.GetString())); }

void PrintFont(const char* what, const LOGFONT& f) {
  std::printf("%s: \"%s\" height %d weight %d charset %d quality %d\n", what,
              Utf16ToUtf8(std::u16string_view(f.lfFaceName)).c_str(), static_cast<int>(f.lfHeight),
              static_cast<int>(f.lfWeight), f.lfCharSet, f.lfQuality);
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  bool languages = false, wizard = false;
  // A page of -1 means that none was named. The range handed to ArgNumber starts at 1, which keeps
  // -1 free for the test after the loop.
  long page = -1, language = 0x0409;
  int aspect = 0;
  std::string app, skin = "tenfoot";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the current option and moves i onto it, so that the loop does not
    // read the value as an option of its own. It counts on RefuseArguments not returning.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) RefuseArguments(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--languages") {
      languages = true;
    } else if (arg == "--wizard") {
      wizard = true;
    } else if (arg == "--page") {
      page = ArgNumber("--page", value(), 1, 177);
    } else if (arg == "--lang") {
      const char* text = value();
      // A leading "0x" picks base 16: "0x0409" and "1033" both give 1033.
      language = std::strncmp(text, "0x", 2) == 0 ? ArgNumber("--lang", text, 0, 0xFFFF, 16)
                                                  : ArgNumber("--lang", text, 0, 0xFFFF);
    } else if (arg == "--aspect") {
      const std::string text = value();
      static constexpr const char* kAspects[] = {"5_4", "4_3", "16_9", "16_10"};
      // Cleared first, so that a text matching no name is still seen after the loop, in spite of
      // the default of 0. The index found is the number the holder gets: "16_9" gives 2.
      aspect = -1;
      for (int a = 0; a < 4; ++a) {
        if (text == kAspects[a]) aspect = a;
      }
      if (aspect < 0) RefuseArguments("--aspect takes 5_4, 4_3, 16_9 or 16_10, not \"" + text + "\"");
    } else if (arg == "--app") {
      app = value();
    } else if (arg == "--skin") {
      skin = value();
    } else {
      RefuseArguments("unknown argument \"" + arg + "\"");
    }
  }
  if (!languages && page < 0) RefuseArguments("say --languages or --page ID");
  // An explicit --app wins; the application folder is looked up when the option is absent or
  // empty.
  if (app.empty()) app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
  const std::string folder = app + "/Res/" + skin;

  CResHolder holder(CString(Utf8ToUtf16(folder)), CString(u"Resource.xml"), static_cast<int>(language), aspect);
  if (languages) {
    std::vector<ResLanguageEntry> list;
    // Asked before Init, so the listing does not depend on Init succeeding for the chosen language
    // and aspect. With both --languages and --page given, the list is printed and the page is
    // ignored.
    if (!holder.GetLanguageList(list)) {
      std::fprintf(stderr, "resdump: %s/Resource.xml cannot be read\n", folder.c_str());
      return 1;
    }
    for (const ResLanguageEntry& e : list) std::printf("0x%04x %d %s\n", e.languageId, e.languageId, U8(e.description).c_str());
    return 0;
  }
  // The page layout is read after this succeeds; a failure ends the run with status 1.
  if (!holder.Init()) {
    std::fprintf(stderr, "resdump: the skin in %s has no readable files for language 0x%04lx, this aspect\n", folder.c_str(),
                 language);
    return 1;
  }
  CUiCtrlList list;
  if (!holder.LoadPageLayout(static_cast<int>(page), &list, wizard)) {
    std::fprintf(stderr, "resdump: page %ld does not read\n", page);
    return 1;
  }
  // One structure serves all three fonts, so each is printed before the next call fills it again.
  LOGFONT font;
  list.GetTitleFont(font);
  PrintFont("title font", font);
  list.GetSubtitleFont(font);
  PrintFont("subtitle font", font);
  list.GetCtrlFont(font);
  PrintFont("control font", font);
  for (int i = 0; i < list.GetCount(); ++i) {
    const UiCtrlEntry* e = list.GetEntry(static_cast<unsigned>(i));
    // Each flag's text brings its own leading space and an unset flag adds nothing, so the format
    // has no separators between them: a visible, enabled control reads "size 80x20 visible enabled
    // mode". A type outside the name table prints "?".
    std::printf("%d: %s id %d at %d,%d size %dx%d%s%s%s%s mode %d align %d \"%s\"\n", i,
                e->type >= 0 && e->type < 7 ? kTypeNames[e->type] : "?", e->id, e->x, e->y, e->width, e->height,
                e->visible ? " visible" : "", e->enable ? " enabled" : "", e->tabstop ? " tabstop" : "",
                e->checked ? " checked" : "", e->mode, e->align, U8(e->caption).c_str());
    for (const UiStateImage& s : e->states) {
      std::printf("    %s image %d text 0x%06x\n", Utf16ToUtf8(UiStateName(s.state)).c_str(), s.imageId,
                  static_cast<unsigned>(s.textColor));
    }
  }
  return 0;
}
