// The CAM menu box on both CI interfaces inside the test host's modal loop, its CI calls recorded
// by a stand-in of the main window, driven by SendInput scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/boxes/cam_box_frame.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_button_info.h"
#include "player/ui/controls/boxes/tests/modal_box_host.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/tests/input_pump.h"

namespace cica_box_test {

namespace {

// The main window as the box sees it: the skin, the interface flag, the second interface's
// record, and every CI call written down as a line.
class RecordingFrame : public CamBoxFrame {
 public:
  // The holder is borrowed, not owned, and must outlive the frame. It may be null, which is how
  // SkinlessFrame plays a main window without a skin.
  explicit RecordingFrame(CResHolder* holder) : holder_(holder) {}
  CResHolder* GetResHolder() override { return holder_; }
  BOOL IsZelkCaInUse() override { return own; }
  // Overwrites the caller's record with the one the test prepared in snake and hands the same
  // pointer back, so snake has to be filled before the box is shown.
  SnakeCaMmiRecord* GetSnakeCaRecord(SnakeCaMmiRecord* record) override {
    std::memcpy(record, &snake, sizeof snake);
    return record;
  }
  INT ZelkCaCloseMenu(INT device, BYTE slot) override { return Note("ZelkCaCloseMenu", device, slot); }
  INT ZelkCaSendSelectedChoice(INT device, BYTE slot, BYTE choice) override {
    return Note("ZelkCaSendSelectedChoice", device, slot, choice);
  }
  // The text goes into texts and the length into the call line, so a test checks the two apart.
  // The copy stops at the first zero byte and does not look at the length given.
  INT ZelkCaSendCurrentAnswerText(INT device, BYTE slot, const char* text, BYTE length) override {
    texts.emplace_back(text);
    return Note("ZelkCaSendCurrentAnswerText", device, slot, length);
  }
  INT SnakeCaCloseMmi(INT device) override { return Note("SnakeCaCloseMmi", device); }
  INT SnakeCaSendSelectedChoice(INT device, BYTE choice) override { return Note("SnakeCaSendSelectedChoice", device, choice); }
  INT SnakeCaSendCurrentAnswerText(INT device, const char* text, BYTE length) override {
    texts.emplace_back(text);
    return Note("SnakeCaSendCurrentAnswerText", device, length);
  }

  // Tells the box which interface is in use: TRUE for the ZelkCa calls with device and slot, FALSE
  // for the SnakeCa calls, which carry a device but no slot.
  BOOL own = TRUE;
  SnakeCaMmiRecord snake{};
  std::vector<std::string> calls;
  std::vector<std::string> texts;

 private:
  // Appends each value after a space as a decimal number, in argument order: device 4, slot 0,
  // choice 3 become "ZelkCaSendSelectedChoice 4 0 3", the form the expected calls are written in.
  // The answer is 1 for every call, so no test here sees a refused one.
  template <class... A>
  INT Note(const char* name, A... values) {
    std::string line = name;
    ((line += " " + std::to_string(static_cast<int>(values))), ...);
    calls.push_back(line);
    return 1;
  }
  CResHolder* holder_;
};

// strncpy fills the rest of the slot with zeros, so a shorter text leaves nothing of an earlier
// one behind. A text of 256 bytes or more would leave the slot without a terminator.
void PutText(char (&slot)[256], const char* text) { std::strncpy(slot, text, sizeof slot); }

// A menu (kind 2) with `headers` header texts and `choices` choices "Choice 1"...
std::unique_ptr<ZelkCaMmiRecord> Menu(BYTE kind, BYTE headers, BYTE choices) {
  auto r = std::make_unique<ZelkCaMmiRecord>();
  std::memset(r.get(), 0, sizeof *r);
  r->kind = kind;
  // The enquiry tests pass kind 5 and use these two bytes differently: the header count then
  // carries the flags (0x80 for a blind answer) and the choice count the expected answer length.
  r->headerCount = headers;
  r->choiceCount = choices;
  PutText(r->texts[0], "Conax CAM");
  PutText(r->texts[1], "Main menu");
  PutText(r->texts[2], "Press OK to select");
  // Fills slots 3 to 127 whatever the choice count says: with choices = 3, slot 6 still holds
  // "Choice 4". A box that ignored the count would therefore show too many rows.
  for (int i = 0; i < 125; ++i) PutText(r->texts[3 + i], ("Choice " + std::to_string(i + 1)).c_str());
  return r;
}

// Each test gets its own skin, recording frame and open host window. A test queues its steps with
// Script and then calls one of the host's Show functions, which runs them inside the modal loop
// and returns the box's answer.
class CicaBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CORVEXA_HEADLESS", "1", 1);
    holder_ = std::make_unique<CResHolder>(CString(Utf8ToUtf16(std::string(SKIN_APP_FOLDER) + "/Res/tenfoot")),
                                           CString(u"Resource.xml"), 1033, 0);
    ASSERT_TRUE(holder_->Init());
    frame_ = std::make_unique<RecordingFrame>(holder_.get());
    host_ = std::make_unique<ModalBoxHost>(holder_.get());
    ASSERT_TRUE(host_->Open());
  }
  void TearDown() override {
    host_->Close();
    Pump();
  }
  // Returns a step instead of sending the key at once, because the box does not exist until the
  // modal loop runs. The key is captured by value since the step outlives this call.
  static ModalBoxHost::Step Key(WORD key) {
    return [key] { SendKeyStroke(key); };
  }
  // Adds the counter text as it stands when the step runs. The box is looked up at that moment,
  // and the vector behind the pointer has to live until the Show call returns.
  ModalBoxHost::Step Look(std::vector<std::string>* into) {
    return [this, into] {
      CCICABox* box = host_->OpenCamBox();
      into->push_back(Utf16ToUtf8(std::u16string_view(box->CounterText().GetString())));
    };
  }
  // Clicks the middle of the button's rect, moved by (320, 256): a rect from (10, 20) to (50, 40)
  // has its middle at (30, 30) and is clicked at (350, 286).
  ModalBoxHost::Step Click(int position) {
    return [this, position] {
      CCICABox* box = host_->OpenCamBox();
      const RECT r = box->Button(position)->rect;
      SendMouseClick(320 + (r.left + r.right) / 2, 256 + (r.top + r.bottom) / 2);
    };
  }
  // Gives the focus to the box window itself instead of one of its children, so that the next key
  // arrives there first.
  ModalBoxHost::Step FocusBox() {
    return [this] { host_->OpenCamBox()->SetFocus(); };
  }

  // Declared first so that it is destroyed last: the frame and the host were both given its raw
  // pointer.
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<RecordingFrame> frame_;
  std::unique_ptr<ModalBoxHost> host_;
};

// One row per behaviour of the own interface's menu: the keys, the counters seen on the way,
// the calls made and the answer.
struct MenuCase {
  const char* name;
  BYTE kind;
  BYTE choices;
  std::vector<WORD> keys;
  std::vector<std::string> counters;  // seen after each key
  std::vector<std::string> calls;
  // What ShowCamMenuBox returns once the modal loop has ended.
  INT result;
};

TEST_F(CicaBoxTest, OwnInterfaceMenuKeysSendTheirChoices) {
  // The counter shows the row plus one, and the choice sent is that same number, because 0 is kept
  // for going back. In the first case two Downs lead from "1 / 3" to "3 / 3", so Return sends 3.
  // Kind 2 is a menu; kind 3 is a list that is only read, with an empty counter.
  const MenuCase cases[] = {
      {"Return chooses row k as k + 1", 2, 3, {VK_DOWN, VK_DOWN, VK_RETURN}, {"2 / 3", "3 / 3", "3 / 3"},
       {"ZelkCaSendSelectedChoice 4 0 3"}, 0},
      {"Up from the first row wraps to the last", 2, 3, {VK_UP, VK_RETURN}, {"3 / 3", "3 / 3"},
       {"ZelkCaSendSelectedChoice 4 0 3"}, 0},
      {"Down from the last row wraps to the first", 2, 2, {VK_DOWN, VK_DOWN, VK_SPACE}, {"2 / 2", "1 / 2", "1 / 2"},
       {"ZelkCaSendSelectedChoice 4 0 1"}, 0},
      {"Backspace goes back", 2, 3, {VK_BACK}, {"1 / 3"}, {"ZelkCaSendSelectedChoice 4 0 0"}, 0},
      {"Escape closes and answers 0", 2, 3, {VK_ESCAPE}, {"1 / 3"}, {"ZelkCaCloseMenu 4 0"}, 0},
      {"No choices: 0 / 0, Return sends nothing", 2, 0, {VK_RETURN, VK_ESCAPE}, {"0 / 0", "0 / 0"},
       {"ZelkCaCloseMenu 4 0"}, 0},
      {"Left and Right do nothing on the own interface", 2, 3, {VK_RIGHT, VK_LEFT, VK_RETURN},
       {"1 / 3", "1 / 3", "1 / 3"}, {"ZelkCaSendSelectedChoice 4 0 1"}, 0},
      {"A list: Up and Down do nothing", 3, 3, {VK_DOWN, VK_UP, VK_ESCAPE}, {"", "", ""}, {"ZelkCaCloseMenu 4 0"}, 0},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One frame serves all the cases, so the calls of the previous case have to go before the next
    // box is shown.
    frame_->calls.clear();
    std::vector<std::string> counters;
    std::deque<ModalBoxHost::Step> steps;
    for (WORD key : c.keys) {
      // Every key is followed by a look, so counters[i] belongs to keys[i], and three keys make
      // six steps.
      steps.push_back(Key(key));
      steps.push_back(Look(&counters));
    }
    host_->Script(std::move(steps));
    auto record = Menu(c.kind, 3, c.choices);
    // The first two arguments are the device and the slot; they come back as the "4 0" in the
    // recorded calls.
    EXPECT_EQ(host_->ShowCamMenuBox(4, 0, record.get(), frame_.get()), c.result);
    EXPECT_EQ(frame_->calls, c.calls);
    // The last look may miss when the loop ended on that key.
    counters.resize(std::min(counters.size(), c.counters.size()));
    // Only as many looks as were both taken and expected are compared: with three expected and two
    // taken, the first two count. The keys that ended the loop are covered by the calls compared
    // above.
    for (size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i], c.counters[i]) << "after key " << i;
  }
}

TEST_F(CicaBoxTest, ReturnOnARowSendsTheChoiceOnce) {
  host_->Script({Key(VK_DOWN), Key(VK_RETURN)});
  auto record = Menu(2, 3, 5);
  EXPECT_EQ(host_->ShowCamMenuBox(1, 0, record.get(), frame_.get()), 0);
  // Handles what is still queued after the loop has ended, so that a second send arriving late
  // would show up in the calls.
  Pump();
  EXPECT_EQ(frame_->calls, std::vector<std::string>{"ZelkCaSendSelectedChoice 1 0 2"});
}

TEST_F(CicaBoxTest, ButtonsCloseGoBackAndScroll) {
  struct ButtonCase {
    int position;
    std::vector<std::string> calls;
    INT result;
  };
  // The button in position 0 makes the same call as Escape but answers 102 where Escape answers 0.
  // The one in position 4 goes back by sending choice 0, as Backspace does.
  const ButtonCase cases[] = {
      {0, {"ZelkCaCloseMenu 2 1"}, 102},
      {4, {"ZelkCaSendSelectedChoice 2 1 0"}, 0},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.position);
    frame_->calls.clear();
    host_->Script({Click(c.position)});
    auto record = Menu(2, 3, 3);
    EXPECT_EQ(host_->ShowCamMenuBox(2, 1, record.get(), frame_.get()), c.result);
    EXPECT_EQ(frame_->calls, c.calls);
  }
}

TEST_F(CicaBoxTest, MenuTextsAndAListThatIsOnlyRead) {
  std::vector<std::string> seen;
  // These start as the opposite of what is expected at the end, so the test fails if the step that
  // sets them never runs.
  bool listEnabled = true, upEnabled = true, downEnabled = true, okVisible = true;
  auto update = Menu(2, 1, 2);
  PutText(update->texts[0], "Subscription");
  // A posted record is not looked at in the step that posts it but in the next one, after the box
  // has had its turn. That is why the three looks are separate steps: first record, title update,
  // list.
  host_->Script({[&] {
                   CCICABox* box = host_->OpenCamBox();
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->MenuTitle().GetString())));
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->Subtitle().GetString())));
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->BottomText().GetString())));
                   // One header text: the title changes, the subtitle and bottom text stay.
                   box->PostZelkRecord(*update);
                 },
                 [&] {
                   CCICABox* box = host_->OpenCamBox();
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->MenuTitle().GetString())));
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->Subtitle().GetString())));
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->BottomText().GetString())));
                   seen.push_back(Utf16ToUtf8(std::u16string_view(box->CounterText().GetString())));
                   auto list = Menu(3, 3, 4);
                   box->PostZelkRecord(*list);
                 },
                 [&] {
                   CCICABox* box = host_->OpenCamBox();
                   listEnabled = box->List()->IsWindowEnabled();
                   upEnabled = box->Button(1)->control->IsWindowEnabled();
                   downEnabled = box->Button(2)->control->IsWindowEnabled();
                   okVisible = box->Button(3)->control->IsWindowVisible();
                   // The rows of a list are still filled in, all 4 of them, although the list
                   // control and both scroll buttons are disabled.
                   seen.push_back(std::to_string(box->List()->GetItemCount()));
                 },
                 Key(VK_ESCAPE)});
  auto record = Menu(2, 3, 3);
  EXPECT_EQ(host_->ShowCamMenuBox(0, 0, record.get(), frame_.get()), 0);
  // The first three texts come from the opening record, the next four from the look after the
  // update, whose 2 choices make the counter "1 / 2", and the final "4" is the list's row count.
  const std::vector<std::string> expected{"Conax CAM", "Main menu",         "Press OK to select", "Subscription",
                                          "Main menu", "Press OK to select", "1 / 2",              "4"};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(listEnabled);
  EXPECT_FALSE(upEnabled);
  EXPECT_FALSE(downEnabled);
  EXPECT_FALSE(okVisible);
}

// The menu's title, subtitle and counter lie on the dark panel: each stands out from it by 4.5:1
// at least (the text's farthest pixel against the middle of what its place shows).
TEST_F(CicaBoxTest, TextsOnThePanelStandOutFromIt) {
  struct Place {
    const char* what;
    RECT design;  // in the box's 640 x 512 design
  };
  static constexpr Place kPlaces[] = {
      {"title", {20, 74, 630, 104}}, {"subtitle", {20, 104, 630, 134}}, {"counter", {80, 405, 140, 455}}};
  // Relative luminance of a pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
  // Each channel is made linear before it is weighted; the weights add up to 1, so black gives 0
  // and white gives 1.
  auto luminance = [](uint32_t v) {
    auto channel = [](uint32_t c) {
      const double s = static_cast<double>(c & 0xFFu) / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(v >> 16) + 0.7152 * channel(v >> 8) + 0.0722 * channel(v);
  };
  std::vector<std::string> found;
  host_->Script({[&] {
                   CCICABox* box = host_->OpenCamBox();
                   // Outstanding paints have to be done before the screen is composed, or the
                   // pixels would show an unfinished box.
                   PaintPending();
                   RECT shown{};
                   box->GetWindowRect(&shown);
                   // Turns design units into screen pixels: a box shown 1280 wide gives 2, and the
                   // title's top at 74 is then read 148 pixels below the box's top.
                   const double scale = static_cast<double>(shown.right - shown.left) / 640.0;
                   DIBSECTION section{};
                   HBITMAP screen = ComposeScreen();
                   // GetObjectW fills the whole DIBSECTION only for a bitmap made as a DIB
                   // section. Checking the size returned makes sure that bmBits is set before the
                   // pixels are read through it.
                   ASSERT_EQ(::GetObjectW(screen, sizeof section, &section), static_cast<int>(sizeof section));
                   const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
                   for (const Place& place : kPlaces) {
                     std::vector<double> pixels;
                     for (int y = static_cast<int>(place.design.top * scale); y < place.design.bottom * scale; ++y)
                       for (int x = static_cast<int>(place.design.left * scale); x < place.design.right * scale; ++x)
                         pixels.push_back(luminance(bits[static_cast<size_t>(shown.top + y) * section.dsBm.bmWidth +
                                                         shown.left + x]));
                     std::vector<double> sorted = pixels;
                     std::sort(sorted.begin(), sorted.end());
                     // The median stands for the panel, as the glyphs cover less than half of each
                     // place. The text is then the pixel whose luminance lies farthest from it,
                     // lighter or darker, which leaves out the softened edges of the letters.
                     const double under = sorted[sorted.size() / 2];
                     double text = under;
                     for (double l : pixels)
                       if (std::fabs(l - under) > std::fabs(text - under)) text = l;
                     // The lighter value goes on top, so the ratio is at least 1 whichever of the
                     // two is the text. Text at 0.50 on a panel at 0.02 gives 0.55 / 0.07, about
                     // 7.9, and passes.
                     const double contrast = (std::max(text, under) + 0.05) / (std::min(text, under) + 0.05);
                     // A place that falls short carries its ratio, as in "title at 3.200000", so
                     // the failed comparison below shows how far off it was.
                     found.push_back(std::string(place.what) + (contrast >= 4.5 ? " stands out" : " at ") +
                                     (contrast >= 4.5 ? "" : std::to_string(contrast)));
                   }
                 },
                 Key(VK_ESCAPE)});
  auto record = Menu(2, 3, 3);
  EXPECT_EQ(host_->ShowCamMenuBox(0, 0, record.get(), frame_.get()), 0);
  const std::vector<std::string> expected{"title stands out", "subtitle stands out", "counter stands out"};
  EXPECT_EQ(found, expected);
}

// An enquiry's OK shows its light face, as a message box's buttons do (it drew no face, its
// dark caption on the dark panel).
TEST_F(CicaBoxTest, AnEnquirysOkShowsItsFace) {
  auto record = Menu(5, 0, 0);
  PutText(record->texts[0], "Enter PIN");
  COLORREF face = 0;
  host_->Script({[&] {
                   CCICABox* box = host_->OpenCamBox();
                   PaintPending();
                   RECT r{};
                   box->Button(3)->control->GetWindowRect(&r);
                   // Left of the centred caption, half-way down.
                   face = ScreenPixel(r.left + (r.right - r.left) / 6, (r.top + r.bottom) / 2);
                   // Hands the box the command a click on OK would send. It also ends the modal
                   // loop, so this script needs no closing key.
                   box->SendMessage(WM_COMMAND, MAKEWPARAM(CCICABox::kOk, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(box->Button(3)->control->m_hWnd));
                 }});
  host_->ShowCamMenuBox(0, 0, record.get(), frame_.get());
  // The three channels together must exceed 600, an average above 200: a grey of 210 gives 630 and
  // passes. The black that face starts with fails, so a step that did not run is noticed too.
  EXPECT_GT(GetRValue(face) + GetGValue(face) + GetBValue(face), 3 * 200)
      << "RGB(" << int{GetRValue(face)} << ", " << int{GetGValue(face)} << ", " << int{GetBValue(face)} << ")";
}

TEST_F(CicaBoxTest, ChoiceCountPastTheSlotsIsClampedAndSlotsReadTo256Bytes) {
  // The count byte claims 255 choices, but only slots 3 to 127 can hold one, which makes 125 rows.
  // Reading on past them would leave the record.
  auto record = Menu(2, 3, 255);
  std::memset(record->texts[127], 'z', 256);  // no terminator in the last slot
  int rows = 0;
  CString last;
  host_->Script({[&] {
                   CFadeList* list = host_->OpenCamBox()->List();
                   rows = list->GetItemCount();
                   // Row 124 is slot 127, filled with 256 letters and no zero byte. The length of
                   // 256 expected below shows that reading stops at the slot's end.
                   last = list->GetItemText(rows - 1, 0);
                 },
                 Key(VK_ESCAPE)});
  host_->ShowCamMenuBox(0, 0, record.get(), frame_.get());
  EXPECT_EQ(rows, 125);
  EXPECT_EQ(last.GetLength(), 256);
}

TEST_F(CicaBoxTest, BrokenUtf8InCamTextsIsReplaced) {
  auto record = Menu(2, 3, 1);
  // C3 A9 is a whole character and stays. The second C3 lacks its following byte, so it alone is
  // replaced and the bracket after it survives; FF can never occur in UTF-8 and becomes one
  // replacement as well.
  PutText(record->texts[0], "Caf\xC3\xA9 \xC3( \xFF end");
  CString title;
  host_->Script({[&] { title = host_->OpenCamBox()->MenuTitle(); }, Key(VK_ESCAPE)});
  host_->ShowCamMenuBox(0, 0, record.get(), frame_.get());
  EXPECT_EQ(std::u16string(title.GetString()), u"Café \uFFFD( \uFFFD end");
}

TEST_F(CicaBoxTest, WithoutADeviceNothingIsCalledButAnswersArePosted) {
  struct NoDeviceCase {
    const char* name;
    std::vector<WORD> keys;
    INT result;
  };
  const NoDeviceCase cases[] = {{"choose", {VK_RETURN}, 0}, {"back", {VK_BACK}, 0}, {"close", {VK_ESCAPE}, 0}};
  for (BOOL own : {TRUE, FALSE}) {
    frame_->own = own;
    // The second interface's record gets two choices like the menu passed in below, so the same
    // keys find a row to act on in both rounds.
    std::memset(&frame_->snake, 0, sizeof frame_->snake);
    frame_->snake.kind = 2;
    frame_->snake.choiceCount = 2;
    PutText(frame_->snake.texts[3], "First");
    PutText(frame_->snake.texts[4], "Second");
    for (const NoDeviceCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " own " << own);
      frame_->calls.clear();
      // Starting from 0, the two can only become the expected -1 if the step really reads them
      // from the box.
      INT device = 0, slot = 0;
      std::deque<ModalBoxHost::Step> steps{FocusBox(), [&] {
                                             device = host_->OpenCamBox()->DeviceIndex();
                                             slot = host_->OpenCamBox()->Slot();
                                           }};
      for (WORD key : c.keys) steps.push_back(Key(key));
      host_->Script(std::move(steps));
      auto record = Menu(2, 3, 2);
      EXPECT_EQ(host_->ShowCamMenuBoxDefault(record.get(), frame_.get()), c.result);
      // The streamed part is evaluated only when the expectation fails, which means there is at
      // least one call, so front() is not reached on an empty vector.
      EXPECT_TRUE(frame_->calls.empty()) << frame_->calls.front();
      EXPECT_EQ(device, -1);
      EXPECT_EQ(slot, -1);
    }
  }
}

TEST_F(CicaBoxTest, TheRecordOfABoxWithoutOneIsZero) {
  frame_->own = FALSE;
  bool zero = false;
  host_->Script({[&] {
                   const ZelkCaMmiRecord& r = host_->OpenCamBox()->MmiRecord();
                   const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
                   // Goes over the raw bytes of the whole record, so unused bytes and text slots
                   // have to be zero as well as the named fields.
                   zero = std::all_of(bytes, bytes + sizeof r, [](unsigned char b) { return b == 0; });
                 },
                 Key(VK_ESCAPE)});
  host_->ShowCamMenuBoxDefault(nullptr, frame_.get());
  EXPECT_TRUE(zero);
}

TEST_F(CicaBoxTest, SecondInterfaceKeys) {
  frame_->own = FALSE;
  std::memset(&frame_->snake, 0, sizeof frame_->snake);
  frame_->snake.kind = 2;
  frame_->snake.choiceCount = 3;
  PutText(frame_->snake.texts[0], "Module");
  for (int i = 0; i < 3; ++i) PutText(frame_->snake.texts[3 + i], ("Item " + std::to_string(i)).c_str());
  struct SnakeCase {
    const char* name;
    std::vector<WORD> keys;
    std::vector<std::string> counters;
    std::vector<std::string> calls;
  };
  // Right chooses the row and Left goes back here, though both do nothing on the own interface. In
  // the first case the rows run 1, 2 and back to 0, so Right sends 0 + 1 = 1. The key that closes
  // the box has no counter listed.
  const SnakeCase cases[] = {
      // The box has the focus: Down from row 0 takes row 1, the list then goes on by itself, and
      // Down from its last row comes back to the box, which takes row 0.
      {"Down", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}, {"2 / 3", "3 / 3", "1 / 3"}, {"SnakeCaSendSelectedChoice 6 1"}},
      {"Up wraps", {VK_UP, VK_RETURN}, {"3 / 3"}, {"SnakeCaSendSelectedChoice 6 3"}},
      {"Left goes back", {VK_LEFT}, {}, {"SnakeCaSendSelectedChoice 6 0"}},
      {"Escape", {VK_ESCAPE}, {}, {"SnakeCaCloseMmi 6"}},
  };
  for (const SnakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->calls.clear();
    std::vector<std::string> counters;
    // The focus goes to the box before the first key, since the expected path begins with the box
    // handling Down rather than the list.
    std::deque<ModalBoxHost::Step> steps{FocusBox()};
    for (WORD key : c.keys) {
      steps.push_back(Key(key));
      steps.push_back(Look(&counters));
    }
    host_->Script(std::move(steps));
    // No own record is passed: with own set to FALSE the menu shown comes from the frame's snake
    // record.
    EXPECT_EQ(host_->ShowCamMenuBox(6, 0, nullptr, frame_.get()), 0);
    EXPECT_EQ(frame_->calls, c.calls);
    counters.resize(std::min(counters.size(), c.counters.size()));
    for (size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i], c.counters[i]) << "after key " << i;
  }
}

TEST_F(CicaBoxTest, AnEnquiryWithoutExpectedLengthSendsNoTextButAnswers105) {
  for (BYTE expected : {BYTE{0}, BYTE{4}}) {
    SCOPED_TRACE(static_cast<int>(expected));
    frame_->calls.clear();
    // The third argument is the expected answer length here, 0 in the first round and 4 in the
    // second.
    auto record = Menu(5, 0, expected);
    PutText(record->texts[0], "Enter PIN");
    bool okShown = false, listHidden = false;
    CString prompt;
    host_->Script({[&] {
      CCICABox* box = host_->OpenCamBox();
      okShown = box->Button(3)->control->IsWindowVisible();
      listHidden = !box->List()->IsWindowVisible();
      prompt = box->Subtitle();
      box->SendMessage(WM_COMMAND, MAKEWPARAM(CCICABox::kOk, BN_CLICKED),
                       reinterpret_cast<LPARAM>(box->Button(3)->control->m_hWnd));
    }});
    EXPECT_EQ(host_->ShowCamMenuBox(3, 0, record.get(), frame_.get()), 105);
    EXPECT_TRUE(okShown);
    EXPECT_TRUE(listHidden);
    EXPECT_EQ(std::u16string(prompt.GetString()), u"Enter PIN");
    // Nothing was typed. With no expected length the answer is not sent at all; with 4 expected,
    // an empty text is sent, hence the final 0 in the call. The box answers 105 either way.
    if (expected == 0) {
      EXPECT_TRUE(frame_->calls.empty());
    } else {
      EXPECT_EQ(frame_->calls, std::vector<std::string>{"ZelkCaSendCurrentAnswerText 3 0 0"});
    }
  }
}

TEST_F(CicaBoxTest, ARecordFromTheCiThreadIsShownOnTheBoxThread) {
  auto update = Menu(2, 3, 7);
  PutText(update->texts[0], "From the module");
  CString before, after;
  int rows = 0;
  host_->Script({[&] {
                   CCICABox* box = host_->OpenCamBox();
                   // The join holds up the box's own thread, so PostZelkRecord has to return
                   // without waiting for that thread, or both would wait for ever. It also keeps
                   // the captured references valid for as long as the other thread uses them.
                   std::thread ci([&] { box->PostZelkRecord(*update); });
                   ci.join();
                   // Not used on the CI thread: still the first record until the box's turn.
                   before = box->MenuTitle();
                 },
                 [&] {
                   after = host_->OpenCamBox()->MenuTitle();
                   rows = host_->OpenCamBox()->List()->GetItemCount();
                 },
                 Key(VK_ESCAPE)});
  auto record = Menu(2, 3, 2);
  host_->ShowCamMenuBox(0, 0, record.get(), frame_.get());
  EXPECT_EQ(std::u16string(before.GetString()), u"Conax CAM");
  EXPECT_EQ(std::u16string(after.GetString()), u"From the module");
  EXPECT_EQ(rows, 7);
}

TEST_F(CicaBoxTest, AMenuAfterAnEnquiryShowsItsListAgain) {
  auto enquiry = Menu(5, 0, 4);
  bool listVisible = false, okVisible = true;
  // The box opens as an enquiry, which hides the list and shows OK; this menu has to reverse both.
  // The record passed is gone at the end of the statement, before the next step looks at the
  // result.
  host_->Script({[&] { host_->OpenCamBox()->PostZelkRecord(*Menu(2, 3, 3)); },
                 [&] {
                   listVisible = host_->OpenCamBox()->List()->IsWindowVisible();
                   okVisible = host_->OpenCamBox()->Button(3)->control->IsWindowVisible();
                 },
                 Key(VK_ESCAPE)});
  host_->ShowCamMenuBox(0, 0, enquiry.get(), frame_.get());
  EXPECT_TRUE(listVisible);
  EXPECT_FALSE(okVisible);
}

TEST(CamMmiRecords, BytesSitWhereTheInterfacesPutThem) {
  // kind 2, five unused, 2 headers, 9 choices, then slot 0.
  unsigned char bytes[sizeof(ZelkCaMmiRecord)] = {0x02, 0, 0, 0, 0, 0, 0x02, 0x09, 'T', 'i', 't', 'l', 'e'};
  ZelkCaMmiRecord own;
  // Copying raw bytes over the struct checks its layout: kind at offset 0, header count at 6,
  // choice count at 7 and the first text at 8. Padding or a reordered field would move the values
  // apart.
  std::memcpy(&own, bytes, sizeof own);
  EXPECT_EQ(own.kind, 2);
  EXPECT_EQ(own.headerCount, 2);
  EXPECT_EQ(own.choiceCount, 9);
  EXPECT_STREQ(own.texts[0], "Title");
  // Four unused, kind 1 (little-endian), 3 choices, expected length 8, eleven unused, slot 0.
  static unsigned char second[sizeof(SnakeCaMmiRecord)] = {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 8};
  // The texts begin at offset 24, after 4 unused bytes, 4 for kind, 4 for the choices, 1 for the
  // length and 11 unused. Five bytes are copied so that the terminator comes along.
  std::memcpy(second + 24, "PIN?", 5);
  SnakeCaMmiRecord snake;
  std::memcpy(&snake, second, sizeof snake);
  EXPECT_EQ(snake.kind, 1);
  EXPECT_EQ(snake.choiceCount, 3);
  EXPECT_EQ(snake.expectedLength, 8);
  EXPECT_STREQ(snake.texts[0], "PIN?");
}

}  // namespace

namespace {

TEST_F(CicaBoxTest, AnswersGoAsTheirUtf8BytesMaskedWhenBlind) {
  struct AnswerCase {
    const char* name;
    BYTE flags;
    std::u16string typed;
    std::string sent;
    bool masked;
  };
  // The length sent counts UTF-8 bytes: "äöü€" is 2 + 2 + 2 + 3 = 9. The expected length of 8
  // given to each record does not cut the answer, as the 9 and 126 byte cases show.
  const AnswerCase cases[] = {
      {"blind PIN", 0x80, u"1234", "1234", true},
      {"umlauts and euro: bytes, not characters", 0x00, u"äöü€", "äöü€", false},
      // 130 two-byte characters: 63 fit in 127 bytes with the terminator.
      {"cut on a whole character", 0x00, std::u16string(130, u'é'), [] {
         std::string s;
         for (int i = 0; i < 63; ++i) s += "é";
         return s;
       }(),
       false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->calls.clear();
    frame_->texts.clear();
    auto record = Menu(5, c.flags, 8);
    // Starts as the opposite of the expected value, so a step that never read the field cannot
    // pass by chance.
    bool masked = !c.masked;
    host_->Script({[&] {
                     CEditControl* field = host_->OpenCamBox()->AnswerField();
                     ASSERT_NE(field, nullptr);
                     masked = field->GetPasswordChar() == u'*';
                     SendText(c.typed.c_str());
                   },
                   Click(3)});
    EXPECT_EQ(host_->ShowCamMenuBox(3, 1, record.get(), frame_.get()), 105);
    EXPECT_EQ(masked, c.masked);
    EXPECT_EQ(frame_->calls,
              std::vector<std::string>{"ZelkCaSendCurrentAnswerText 3 1 " + std::to_string(c.sent.size())});
    EXPECT_EQ(frame_->texts, std::vector<std::string>{c.sent});
  }
}

TEST_F(CicaBoxTest, UpAndDownInAnEnquiryMoveBetweenFieldAndOk) {
  auto record = Menu(5, 0, 4);
  std::vector<int> seen;
  // Records the id of the control that has the focus when the step runs. The first look comes
  // before any key and shows that an enquiry opens with the focus in its answer field.
  const auto look = [&] { seen.push_back(::GetDlgCtrlID(::GetFocus())); };
  host_->Script({look, Key(VK_DOWN), look, Key(VK_UP), look, Key(VK_DOWN), look, Key(VK_RETURN)});
  EXPECT_EQ(host_->ShowCamMenuBox(3, 0, record.get(), frame_.get()), 105);
  EXPECT_EQ(seen, (std::vector<int>{CCICABox::kAnswerId, CCICABox::kOk, CCICABox::kAnswerId, CCICABox::kOk}));
}

TEST_F(CicaBoxTest, SecondInterfaceEnquiryAnswersWithItsExpectedLength) {
  frame_->own = FALSE;
  std::memset(&frame_->snake, 0, sizeof frame_->snake);
  // An enquiry is kind 1 on this interface, whereas the own interface's records use kind 5.
  frame_->snake.kind = 1;
  frame_->snake.expectedLength = 4;
  PutText(frame_->snake.texts[0], "PIN");
  bool masked = true;
  // A filler that is not empty, so the check for an empty counter proves that the step has
  // replaced it.
  CString counter = u"x";
  host_->Script({[&] {
                   masked = host_->OpenCamBox()->AnswerField()->GetPasswordChar() == u'*';
                   counter = host_->OpenCamBox()->CounterText();
                   SendText(u"0000");
                 },
                 Click(3)});
  EXPECT_EQ(host_->ShowCamMenuBox(8, 0, nullptr, frame_.get()), 105);
  // The second interface's record says nothing of a blind answer: the zeroed own record is read.
  EXPECT_FALSE(masked);
  EXPECT_TRUE(counter.IsEmpty());
  // The call carries device 8 and the 4 characters typed; there is no slot between them as there
  // is in the own interface's call.
  EXPECT_EQ(frame_->calls, std::vector<std::string>{"SnakeCaSendCurrentAnswerText 8 4"});
}

}  // namespace

namespace {

// A main window whose skin cannot be read.
class SkinlessFrame : public RecordingFrame {
 public:
  SkinlessFrame() : RecordingFrame(nullptr) {}
};

TEST_F(CicaBoxTest, WithoutItsImagesTheBoxIsNotMadeAndTheHostAnswersMinusOne) {
  SkinlessFrame skinless;
  auto record = Menu(2, 3, 3);
  // The host window keeps its good skin; only the frame handed to the box has none. The box
  // therefore fails while being made, no modal loop answer exists, and no CI call may have gone
  // out.
  EXPECT_EQ(host_->ShowCamMenuBox(0, 0, record.get(), &skinless), -1);
  EXPECT_EQ(host_->OpenCamBox(), nullptr);
  EXPECT_TRUE(skinless.calls.empty());
}

}  // namespace

}  // namespace cica_box_test
