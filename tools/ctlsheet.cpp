// ctlsheet: PNG sheets of the skinned controls in their states, at three scales and in both
// languages, drawn headless with the staged skin, for a person to look at.
#include <cstdio>
#include <string>

#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "tools/ctlsheet.h"
#include "tools/tool_args.h"

namespace {

// Draws every family of controls in each language and scale and saves each result as a PNG. main
// registers a window class, creates one hidden parent for all sheets, then loads a skin per
// language and takes the layout font from it. Skin, parent, scale and font travel to the drawing
// functions in a SheetContext, and each function hands back a finished Sheet for main to save.
// With --epg the sheets are skipped and WalkEpg does the work with a single skin.
const char kHelp[] =
    "ctlsheet OUT_DIR: PNG sheets of the skinned controls in their states (pushed, focused,\n"
    "disabled, checked, marked lines, progress mid-way, dimmed under a modal loop, edit fields\n"
    "with cue text, password and caret, scrolled; the bars' bitmap buttons; a month roll and\n"
    "the progress shimmer mid-way; a layered render over a test picture) at scales\n"
    "0.75, 1.0 and 1.5 in both languages, drawn with the staged skin; one sheet per family,\n"
    "named FAMILY_LANGUAGE_SCALE.png.\n"
    "Options:\n"
    "  --app DIR   the application folder (default $CORVEXA_APP_DIR, else beside the program)\n"
    "  --epg       instead: make a DVB-T multiplex for now, tune it on the virtual tuner through the\n"
    "              device layer, let its guide fill and walk the guide grid by keys, one PNG per\n"
    "              step (epg_NN_KEY.png), printing the current event after each\n";

// One row per family of controls.
struct Family {
  const char* name;
  // Gives the caller ownership of the sheet; main saves it and lets it go before the next family.
  std::unique_ptr<Sheet> (*draw)(const SheetContext&);
};
// Rows are drawn in this order, and the name becomes the start of the file name, so names must
// differ or sheets overwrite each other.
constexpr Family kFamilies[] = {
    {"controls", DrawBasicSheet},
    {"guide", DrawGuideSheet},
    {"tree", DrawTreeSheet},
    {"combo", DrawComboSheet},
    {"lists", DrawListsSheet},
    {"menus", DrawMenusSheet},
    {"calendar", DrawCalendarSheet},
    {"bars", DrawBarsSheet},
    {"boxes", DrawBoxesSheet},
};

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  std::string out, app;
  bool epg = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--app" && i + 1 < argc) {
      app = argv[++i];
    } else if (arg == "--epg") {
      epg = true;
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      RefuseArguments("unknown argument \"" + arg + "\"");
    }
  }
  // Checked before the mode is looked at, because --epg writes its pictures to this folder too.
  if (out.empty()) RefuseArguments("say the folder to write the sheets to");
  if (app.empty()) app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
  const std::u16string folder = Utf8ToUtf16(app + "/Res/tenfoot");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SheetParent";
  RegisterClassExW(&wc);
  SheetParent parent;
  // Created without WS_VISIBLE; a family whose controls must really paint shows it for a while and
  // hides it again.
  parent.CreateEx(0, u"SheetParent", u"", WS_POPUP, CRect(0, 0, 1920, 1080), nullptr, 0);

  if (epg) {
    CResHolder holder(CString(folder), CString(u"Resource.xml"), 1033, 0);
    if (!holder.Init()) {
      std::fprintf(stderr, "ctlsheet: the skin in %s/Res/tenfoot does not load\n", app.c_str());
      return 1;
    }
    CUiCtrlList list;
    // The page is loaded here just for its font.
    holder.LoadPageLayout(33, &list, false);
    LOGFONT logFont;
    list.GetCtrlFont(logFont);
    CFont font;
    font.CreateFontIndirect(&logFont);
    // The walk's result becomes the exit status.
    const int result = WalkEpg(out, holder, font);
    parent.DestroyWindow();
    return result;
  }
  int written = 0;
  // Language ids for US English and German. Two languages, three scales and nine families make 54
  // sheets.
  for (int language : {1033, 1031}) {
    CResHolder holder(CString(folder), CString(u"Resource.xml"), language, 0);
    if (!holder.Init()) {
      std::fprintf(stderr, "ctlsheet: the skin in %s/Res/tenfoot does not load\n", app.c_str());
      return 1;
    }
    CUiCtrlList list;
    holder.LoadPageLayout(33, &list, false);
    LOGFONT logFont;
    list.GetCtrlFont(logFont);
    for (float scale : {0.75f, 1.0f, 1.5f}) {
      CFont font;
      // The same LOGFONT serves every scale; the scale reaches the families through the context
      // alone.
      font.CreateFontIndirect(&logFont);
      const SheetContext context{holder, parent, scale, font};
      for (const Family& family : kFamilies) {
        std::unique_ptr<Sheet> sheet = family.draw(context);
        char name[96];
        // Language 1033 in hex and scale 1.5 as a percentage give "/controls_0409_150.png"; the
        // leading slash joins it to the folder.
        std::snprintf(name, sizeof name, "/%s_%04x_%d.png", family.name, language, static_cast<int>(scale * 100));
        // The first failed write ends the run, leaving the sheets already written in place.
        if (!sheet->Save(out + name)) {
          std::fprintf(stderr, "ctlsheet: cannot write %s%s\n", out.c_str(), name);
          return 1;
        }
        ++written;
      }
    }
  }
  parent.DestroyWindow();
  std::printf("ctlsheet: %d sheets in %s\n", written, out.c_str());
  return 0;
}
