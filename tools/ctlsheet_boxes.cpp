// ctlsheet's boxes: message boxes for the type codes 0 to 8 with their icons, a check box, a
// password and the scrolled message, the device chooser on the virtual cards, and the CAM box
// with a menu, a list and a blind enquiry.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/boxes/cam_box_frame.h"
#include "platform/win32/utf.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/device_dlg.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/res_holder.h"
#include "tools/ctlsheet.h"

namespace {

// The main window as a CAM box sees it, for a picture: the skin, the own interface, no module.
class SheetCamFrame : public CamBoxFrame {
 public:
  explicit SheetCamFrame(CResHolder* holder) : holder_(holder) {}
  CResHolder* GetResHolder() override { return holder_; }
  // PutCamBox supplies a ZelkCaMmiRecord, so this interface is the one reported as in use.
  BOOL IsZelkCaInUse() override { return TRUE; }
  // Clears the caller's own record and hands it back, so a reader finds zeros and not stale bytes.
  SnakeCaMmiRecord* GetSnakeCaRecord(SnakeCaMmiRecord* record) override {
    std::memset(record, 0, sizeof *record);
    return record;
  }
  // This and the calls below report 0 and do nothing, as there is no module to pass an answer to.
  INT ZelkCaCloseMenu(INT, BYTE) override { return 0; }
  INT ZelkCaSendSelectedChoice(INT, BYTE, BYTE) override { return 0; }
  INT ZelkCaSendCurrentAnswerText(INT, BYTE, const char*, BYTE) override { return 0; }
  INT SnakeCaCloseMmi(INT) override { return 0; }
  INT SnakeCaSendSelectedChoice(INT, BYTE) override { return 0; }
  INT SnakeCaSendCurrentAnswerText(INT, const char*, BYTE) override { return 0; }

 private:
  // Borrowed from the sheet's context, so it must outlive the frame.
  CResHolder* holder_;
};

// Boxes are drawn at three quarters of their 640 x 512 design.
constexpr int kBoxW = 480, kBoxH = 384;

// Shared by the message boxes and the device chooser; both callers run it before Create.
void Settle(CMessageBox& box, const SheetContext& c) {
  box.SetDesignSize(640, 512);
  auto* font = new CFont;
  font->CreatePointFont(200, u"Segoe UI");
  box.SetFont(font);
  // The heap font is marked as the box's own, and nothing here deletes it. Each box therefore
  // needs a new one.
  box.ownsFont = TRUE;
  box.captionRect = RECT{40, 9, 630, 64};
  // In units of the 640 x 512 design, not window pixels: in a box 384 high, 435 corresponds to
  // about 326.
  box.buttonTop = 435;
  box.captionColor = 0xFFFFFF;
  box.textColor = 0xFFFFFF;
  box.buttonTextColors = {0x000000, 0x282828, 0xF36200, 0x8A8A8A};
  (void)c;
}

void PutMessageBox(Sheet& sheet, const SheetContext& c, const WCHAR* text, UINT type, bool check, bool password,
                   int scrollLines) {
  CMessageBox box(&c.holder);
  Settle(box, c);
  INT checkResult = 0;
  CString caption;
  c.holder.LoadStrById(253, caption);
  box.Create(text, u"Corvexa TV", WS_POPUP, type, CRect(0, 0, c.px(kBoxW), c.px(kBoxH)), &c.parent, 3024,
             check ? &checkResult : nullptr, password ? TRUE : FALSE);
  // The field is looked up after Create, and may be null, so the text cannot be set any earlier.
  if (password && box.PasswordField() != nullptr) box.PasswordField()->SetText(u"4711");
  for (int i = 0; i < scrollLines; ++i) box.ScrollLineDown();
  sheet.PutWithChildren(box, c.px(kBoxW), c.px(kBoxH));
  box.DestroyWindow();
}

// Copies at most 255 characters and leaves the last byte alone, so the slot must have been zeroed
// beforehand to stay terminated. strncpy fills the rest with zeros, so a shorter text leaves
// nothing of a longer one when a slot is used again.
void Slot(char (&slot)[256], const char* text) { std::strncpy(slot, text, sizeof slot - 1); }

void PutCamBox(Sheet& sheet, const SheetContext& c, SheetCamFrame& frame, const ZelkCaMmiRecord& record,
               const WCHAR* answer) {
  const INT device = 0, slot = 0;
  // The box gets the addresses of these locals, which last until its window is destroyed below.
  CCICABox box(&device, &slot, &frame);
  box.SetDesignSize(640, 512);
  box.Create(&record, WS_POPUP, CRect(0, 0, c.px(kBoxW), c.px(kBoxH)), &c.parent, CCICABox::kBoxId);
  if (answer != nullptr && box.AnswerField() != nullptr) box.AnswerField()->SetText(answer);
  sheet.PutWithChildren(box, c.px(kBoxW), c.px(kBoxH));
  box.DestroyWindow();
}

// The chooser over the player's wrapper on the virtual cards (the build's sample catalogue unless
// CORVEXA_VIRTUAL_TUNERS names one), its device layer kept in a scratch home of its own.
void PutChooser(Sheet& sheet, const SheetContext& c, BYTE mode) {
  // DrawBoxesSheet runs once per language and scale, but the registration must happen once per
  // process; the statics keep its outcome for later sheets.
  static bool registered = false, graphs = false;
  if (!registered) {
    registered = true;
    // The final 0 keeps a value already set in the environment.
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 0);
    device_testing::RegisterBrokerStandIns();
    // An empty return counts as success.
    graphs = device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE).empty();
  }
  // mkdtemp writes the real name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/ctlsheet-boxes-XXXXXX";
  std::filesystem::path home;
  if (graphs && mkdtemp(pattern) != nullptr) home = pattern;
  KORVAN::CONTROL::CVylControl vyl;
  // Without a scratch home Initialize is not tried; the chooser then gets a null control and is
  // still drawn, which keeps the sheet's layout the same.
  const bool started = !home.empty() && vyl.Initialize(nullptr, CString(Utf8ToUtf16(home.string()).c_str()), 1572,
                                                       u"Corvexa TV Player", nullptr, u"");
  DeviceChoice choice;
  CDeviceDlg chooser(&c.holder, &mode, &choice);
  chooser.vylControl = started ? &vyl : nullptr;
  Settle(chooser, c);
  chooser.Create(u"Corvexa TV", WS_POPUP, MB_OKCANCEL, CRect(0, 0, c.px(kBoxW), c.px(kBoxH)), &c.parent, 5009);
  sheet.PutWithChildren(chooser, c.px(kBoxW), c.px(kBoxH));
  chooser.DestroyWindow();
  // The order matters: the chooser's window is gone before the control it uses shuts down, and the
  // folder is removed after the device layer has finished with it.
  if (started) vyl.Uninitialize();
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing and losing the sheet.
  if (!home.empty()) std::filesystem::remove_all(home, ignored);
}

}  // namespace

std::unique_ptr<Sheet> DrawBoxesSheet(const SheetContext& c) {
  // At scale 1.0 this is 1980 x 1616, the boxes plus room for the gaps. Nine types, three special
  // boxes, the chooser and three CAM boxes fill the sixteen places.
  auto sheet = std::make_unique<Sheet>(c.px(4 * kBoxW + 60), c.px(4 * kBoxH + 80));
  // Four rows of four boxes.
  const WCHAR* kShort = u"The recording on this channel ends in five minutes. Do you want to keep watching?";
  // The type codes 0 to 8, each with one of the icons or none.
  constexpr UINT kTypes[9] = {0x10, 0x21, 0x32, 0x43, 0x04, 0x15, 0x26, 0x37, 0x48};
  // The low digit picks the buttons and the high digit the icon: 0x32 is Abort/Retry/Ignore with
  // the warning icon.
  for (UINT type : kTypes) PutMessageBox(*sheet, c, kShort, type, false, false, 0);
  PutMessageBox(*sheet, c, u"The channel list was saved.", 0x41, true, false, 0);
  PutMessageBox(*sheet, c, u"Enter the parental PIN to watch this programme.", 0x01, false, true, 0);
  std::u16string longText;
  for (int i = 1; i <= 16; ++i) {
    // Letters the lines from A (i = 1) to P (i = 16), which shows how far the text has scrolled.
    longText += u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i - 1)) +
                u" of the licence terms, long enough to fill one wrapped row. ";
  }
  PutMessageBox(*sheet, c, longText.c_str(), 0x00, false, false, 3);
  PutChooser(*sheet, c, 1);

  SheetCamFrame frame(&c.holder);
  auto record = std::make_unique<ZelkCaMmiRecord>();
  // Slot relies on these zeros to end its texts.
  std::memset(record.get(), 0, sizeof *record);
  record->kind = 2;
  // Header texts come first in the array, so with three of them choice i sits at texts[3 + i].
  record->headerCount = 3;
  record->choiceCount = 5;
  Slot(record->texts[0], "Conax Conditional Access");
  Slot(record->texts[1], "Main menu");
  Slot(record->texts[2], "Select an item and press OK");
  const char* choices[5] = {"Subscription status", "Event status", "Tokens status", "Change CA PIN", "About the CA module"};
  for (int i = 0; i < 5; ++i) Slot(record->texts[3 + i], choices[i]);
  PutCamBox(*sheet, c, frame, *record, nullptr);
  record->kind = 3;
  Slot(record->texts[1], "Subscription status");
  const char* rows[3] = {"Basic package   valid until 31.12.2027", "Sports          valid until 30.06.2027",
                         "Cinema          expired"};
  // The menu's last two choices stay in texts[6] and texts[7], but lie beyond the new count. The
  // header count and the other two header texts carry over.
  record->choiceCount = 3;
  for (int i = 0; i < 3; ++i) Slot(record->texts[3 + i], rows[i]);
  PutCamBox(*sheet, c, frame, *record, nullptr);
  // For the enquiry the two count fields no longer count headers and choices, and texts[0] becomes
  // the prompt.
  record->kind = 5;
  record->headerCount = 0x80;  // a blind answer
  record->choiceCount = 4;
  Slot(record->texts[0], "Enter your CA PIN");
  PutCamBox(*sheet, c, frame, *record, u"1234");
  return sheet;
}
