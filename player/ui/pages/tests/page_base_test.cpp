// The page base on the staged skin: scale, layout values, title image, timers, clock, country
// code and focus after activation.
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mfc/ctime.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "player/base/locale_utils.h"
#include "player/ui/pages/tests/page_fixture.h"
#include "skin/images.h"

namespace page_base_test {

namespace {

class PageBaseTest : public SkinPageTest {};

TEST_F(PageBaseTest, ScaleFollowsTheClientAndRoundsAsPinned) {
  Open(1920, 1080);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  CVylPage* page = linker_->GetActivePage();
  EXPECT_FLOAT_EQ(page->GetScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(page->GetScaleY(), 1.0546875f);
  RECT r{65, 753, 268, 906};
  page->ScaleRect(&r, &r);
  EXPECT_EQ(r.left, 97);
  EXPECT_EQ(r.top, 794);
  EXPECT_EQ(r.right, 402);
  EXPECT_EQ(r.bottom, 955);
  POINT p{1, 0};
  page->UnscalePoint(&p);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 0);

  page->UpdateScale(960, 0);  // 0.75 across; a zero height gives 1, not 0
  EXPECT_FLOAT_EQ(page->GetScaleY(), 1.0f);
  struct Case {
    int device, design;
  };
  static constexpr Case kCases[] = {{75, 100}, {76, 102}, {0, 0}, {750, 1000}};
  for (const Case& c : kCases) {
    RECT u{c.device, 0, c.device, 0};
    page->UnscaleRect(&u);
    EXPECT_EQ(u.left, c.design) << c.device;
  }
  int x, y, cx, cy;
  page->ScaleCoords(100, -10, 40, 7, &x, &y, &cx, &cy);
  EXPECT_EQ(x, 75);
  EXPECT_EQ(y, -10);
  EXPECT_EQ(cx, 30);
  EXPECT_EQ(cy, 7);
}

TEST_F(PageBaseTest, LayoutValuesByAspectAndLanguage) {
  struct Case {
    int aspect, language;
    int designHeight, topBar, subtitleBand, videoFrameTop;
    RECT video, osdA, osdB;
    int bandTop, bandBottom, frameTop;
  };
  static constexpr Case kCases[] = {
      {0, 1033, 1024, 215, 36, 742, {65, 753, 268, 906}, {1051, 55, 1275, 260}, {433, 754, 1169, 819}, 93, 186, 125},
      {7, 1033, 1024, 215, 36, 742, {65, 753, 268, 906}, {1051, 55, 1275, 260}, {433, 754, 1169, 819}, 93, 186, 125},
      {1, 1033, 960, 202, 34, 692, {64, 702, 254, 846}, {1051, 55, 1275, 247}, {433, 710, 1169, 775}, 87, 174, 117},
      {2, 1033, 720, 151, 25, 524, {62, 532, 203, 638}, {1051, 55, 1275, 196}, {433, 525, 1169, 580}, 65, 131, 88},
      {3, 1033, 800, 168, 28, 567, {62, 576, 220, 695}, {1051, 55, 1275, 213}, {433, 555, 1169, 620}, 73, 145, 98},
      {0, 1025, 1024, 215, 36, 742, {1063, 753, 1266, 906}, {1051, 55, 1275, 260}, {113, 754, 849, 819}, 93, 186, 125},
      {2, 1025, 720, 151, 25, 524, {1060, 532, 1201, 638}, {1051, 55, 1275, 196}, {113, 525, 849, 580}, 65, 131, 88},
      {3, 1025, 800, 168, 28, 567, {1060, 576, 1218, 695}, {1051, 55, 1275, 213}, {113, 555, 849, 620}, 73, 145, 98},
      {1, 1049, 960, 202, 34, 692, {64, 702, 254, 846}, {980, 5, 1275, 197}, {433, 710, 1169, 775}, 87, 174, 117},
      {0, 1049, 1024, 215, 36, 742, {65, 753, 268, 906}, {980, 5, 1275, 210}, {433, 754, 1169, 819}, 93, 186, 125},
  };
  Open(640, 512);
  CProbePage page(1, linker_.get());
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (const Case& c : kCases) {
    frame_->aspectIndex = c.aspect;
    frame_->language = c.language;
    page.CalcLayout();
    const PageLayoutValues& v = CVylPage::Layout();
    const std::string name = std::to_string(c.aspect) + "/" + std::to_string(c.language);
    EXPECT_EQ(v.aspectDesignHeight, c.designHeight) << name;
    EXPECT_EQ(v.topBarHeight, c.topBar) << name;
    EXPECT_EQ(v.subtitleBandHeight, c.subtitleBand) << name;
    EXPECT_EQ(v.videoFrameTop, c.videoFrameTop) << name;
    EXPECT_TRUE(same(page.GetVideoDesignRect(), c.video)) << name;
    EXPECT_TRUE(same(page.GetOsdRectA(), c.osdA)) << name;
    EXPECT_TRUE(same(page.GetOsdRectB(), c.osdB)) << name;
    int top, bottom, frameTop;
    page.GetTitleBand(&top, &bottom, &frameTop);
    EXPECT_EQ(top, c.bandTop) << name;
    EXPECT_EQ(bottom, c.bandBottom) << name;
    EXPECT_EQ(frameTop, c.frameTop) << name;
  }
}

TEST_F(PageBaseTest, TitleImageTwoHundredWideSitsAtTheCentreRightOfTheBar) {
  Open(1280, 1024, 1033, 0, &StubPageFactory());
  ASSERT_TRUE(linker_->ActivatePage(2, nullptr));  // a stub shows image 2010, 200 units wide
  const POINT at = linker_->GetActivePage()->GetTitleImagePos();
  EXPECT_EQ(at.x, 1058);
  EXPECT_EQ(at.y, 71);
}

// The page base's background drawn into a bitmap of the client size, probed by pixel.
struct BandProbe {
  int aspect, width, height;
  BOOL lowerStyle;
  int topBarEnd;     // the first row below the top bar: the subtitle band starts there
  int subtitleRows;  // the subtitle band's height
};
constexpr BandProbe kBandProbes[] = {
    {2, 1280, 720, TRUE, 151, 25},  {2, 1280, 720, FALSE, 151, 25}, {2, 1920, 1080, TRUE, 226, 37},
    {0, 1280, 1024, TRUE, 215, 36}, {1, 1280, 960, TRUE, 202, 34},  {3, 1280, 800, TRUE, 168, 28},
};

TEST_F(PageBaseTest, BandsFollowTheAspectsDesignHeightAndReachTheLastRow) {
  for (const BandProbe& c : kBandProbes) {
    const std::string name = std::to_string(c.aspect) + " " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + (c.lowerStyle ? " lower" : " plain");
    Open(c.width, c.height, 1033, c.aspect);
    ASSERT_TRUE(linker_->ActivatePage(2, nullptr)) << name;
    Probe()->SetBackgroundShown(TRUE);
    Probe()->SetBottomBarStyle(c.lowerStyle);
    CDC* screen = Main()->GetDC();
    CDC memory;
    memory.CreateCompatibleDC(screen);
    CBitmap surface;
    surface.CreateCompatibleBitmap(screen, c.width, c.height);
    CBitmap* old = memory.SelectObject(&surface);
    Probe()->OnPaint(&memory, RECT{0, 0, c.width, c.height});
    const int x = c.width / 2;
    const auto dark = [&](int y) {
      const COLORREF p = memory.GetPixel(x, y);
      return GetRValue(p) + GetGValue(p) + GetBValue(p) < 24;
    };
    // The subtitle band's colour just above its end, the top bar's blue just above its start.
    EXPECT_EQ(memory.GetPixel(x, c.topBarEnd + c.subtitleRows - 2), RGB(37, 111, 198)) << name;
    const COLORREF bar = memory.GetPixel(x, c.topBarEnd - 2);
    EXPECT_GT(GetBValue(bar), 200) << name << " the top bar's lower end";
    EXPECT_NE(bar, RGB(37, 111, 198)) << name;
    // No black strip anywhere down the bottom band, to the last row.
    for (int y = c.topBarEnd; y < c.height; y += 7) {
      EXPECT_FALSE(dark(y)) << name << " row " << y;
    }
    EXPECT_FALSE(dark(c.height - 1)) << name << " last row";
    memory.SelectObject(old);
    Main()->ReleaseDC(screen);
    TearDown();
  }
}

// The title bar's frame and end images, made for 5:4, end where the subtitle band ends in every
// aspect: the rows just below the band show the page, not the frame, with the title shown.
TEST_F(PageBaseTest, TheTitleFrameEndsWithTheSubtitleBandInEveryAspect) {
  for (const BandProbe& c : kBandProbes) {
    const std::string name = std::to_string(c.aspect) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    Open(c.width, c.height, 1033, c.aspect);
    ASSERT_TRUE(linker_->ActivatePage(2, nullptr)) << name;
    Probe()->SetBackgroundShown(TRUE);
    Probe()->SetBottomBarStyle(c.lowerStyle);
    Probe()->SetTitleImage(2015);
    CDC* screen = Main()->GetDC();
    CDC memory;
    memory.CreateCompatibleDC(screen);
    CBitmap surface;
    surface.CreateCompatibleBitmap(screen, c.width, c.height);
    CBitmap* old = memory.SelectObject(&surface);
    const int below = c.topBarEnd + c.subtitleRows + 2;
    std::vector<COLORREF> plain, titled;
    for (const BOOL shown : {FALSE, TRUE}) {
      Probe()->ShowTitleImage(shown);
      Probe()->OnPaint(&memory, RECT{0, 0, c.width, c.height});
      for (int x = 40; x < c.width; x += 97) (shown ? titled : plain).push_back(memory.GetPixel(x, below));
    }
    EXPECT_EQ(titled, plain) << name << ": the frame reaches below the band";
    // The frame is there: the top bar differs where it lies.
    Probe()->ShowTitleImage(FALSE);
    Probe()->OnPaint(&memory, RECT{0, 0, c.width, c.height});
    const COLORREF bare = memory.GetPixel(c.width / 4, c.topBarEnd - 4);
    Probe()->ShowTitleImage(TRUE);
    Probe()->OnPaint(&memory, RECT{0, 0, c.width, c.height});
    EXPECT_NE(memory.GetPixel(c.width / 4, c.topBarEnd - 4), bare) << name;
    memory.SelectObject(old);
    Main()->ReleaseDC(screen);
    TearDown();
  }
}

TEST_F(PageBaseTest, TitleAndSubtitleTextsFollowTheSwitches) {
  Open(640, 512);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  CVylPage* page = linker_->GetActivePage();
  page->ShowBkgTitle(TRUE, 0);
  EXPECT_FALSE(page->IsTitleVisible());  // nothing to show
  page->ShowBkgTitle(FALSE, 101);
  EXPECT_FALSE(page->IsTitleVisible());
  EXPECT_FALSE(page->GetTitle().IsEmpty());  // loaded, then hidden again
  page->ShowBkgSubtitle(TRUE, 101);
  EXPECT_TRUE(page->IsSubtitleVisible());
  page->ShowBkgSubtitle(TRUE, 987654);  // unknown id: the text stays
  EXPECT_TRUE(page->IsSubtitleVisible());
  EXPECT_EQ(page->GetSubtitle(), page->GetTitle());
}

// The page's timers run on the virtual clock for ten seconds: a page at rest is not painted.
TEST_F(PageBaseTest, ClockTimersPaintNothingWhileNothingChanges) {
  VirtualClock clock(1765584000000);
  Open(1920, 1080);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  CProbePage* page = Probe();
  page->EnableClockTimers(TRUE);
  EXPECT_EQ(page->TopBarTimer(), kTopBarTimer);
  EXPECT_EQ(page->ClockTimer(), kClockTimer);
  PumpPages();
  Main()->UpdateWindow();
  page->draws.clear();
  for (int turn = 0; turn < 1000; ++turn) {
    clock.Advance(10);
    PumpPages();
  }
  EXPECT_TRUE(page->draws.empty()) << page->draws.size() << " paints in 10 s at rest";
  page->EnableClockTimers(FALSE);
  EXPECT_FALSE(page->ClockTimersRunning());
}

// What changes decides what a tick repaints: the top bar, the area below it, or only the band
// the clock shares with the subtitle; a second tick with nothing new repaints nothing.
TEST_F(PageBaseTest, ClockTimersRepaintOnlyTheBandThatChanged) {
  setenv("TZ", "UTC", 1);
  VirtualClock clock(1765584000000);
  struct Case {
    const char* what;
    void (*change)(CProbePage*, CTestFrame*);
    UINT timer;
    int top, bottom;  // the band painted, in pixels of a 1280 x 1024 client
  };
  static const Case kCases[] = {
      {"title", [](CProbePage* p, CTestFrame*) { p->ShowBkgTitle(TRUE, 101); }, kTopBarTimer, 0, 215},
      {"box over the top bar", [](CProbePage*, CTestFrame* f) { f->modalBoxOpen = true; }, kTopBarTimer, 0, 215},
      {"box over the rest", [](CProbePage*, CTestFrame* f) { f->modalBoxOpen = true; }, kClockTimer, 215, 1024},
      {"clock shown", [](CProbePage* p, CTestFrame*) { p->ShowTime(TRUE); }, kClockTimer, 215, 251},
      {"subtitle", [](CProbePage* p, CTestFrame*) { p->ShowBkgSubtitle(TRUE, 101); }, kClockTimer, 215, 251},
  };
  for (const Case& c : kCases) {
    Open(1280, 1024);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
    CProbePage* page = Probe();
    page->EnableClockTimers(TRUE);
    PumpPages();
    Main()->UpdateWindow();
    for (UINT timer : {kTopBarTimer, kClockTimer}) {
      page->draws.clear();
      page->OnTimer(timer);
      Main()->UpdateWindow();
      EXPECT_TRUE(page->draws.empty()) << c.what << ": timer " << timer << " before the change";
    }
    c.change(page, frame_.get());
    page->draws.clear();
    page->OnTimer(c.timer);
    Main()->UpdateWindow();
    ASSERT_EQ(page->draws.size(), 1u) << c.what;
    EXPECT_EQ(page->draws[0].top, c.top) << c.what;
    EXPECT_EQ(page->draws[0].bottom, c.bottom) << c.what;
    page->draws.clear();
    page->OnTimer(c.timer);
    Main()->UpdateWindow();
    EXPECT_TRUE(page->draws.empty()) << c.what << ": the second tick";
    page->EnableClockTimers(FALSE);
    TearDown();
  }
}

// A paint of part of the page leaves the same pixels there as a paint of all of it, whatever the
// target held before; with the modal box open both are darkened alike.
TEST_F(PageBaseTest, PartOfThePagePaintedEqualsTheWholePagePainted) {
  setenv("TZ", "UTC", 1);
  VirtualClock clock(1765584000000);  // the clock's text stays the same between the paints
  Open(1920, 1080);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  CProbePage* page = Probe();
  page->SetBackgroundShown(TRUE);
  page->ShowTime(TRUE);
  page->ShowBkgTitle(TRUE, 101);
  page->ShowTitleImage(TRUE);
  CDC* screen = Main()->GetDC();
  CDC whole, part;
  CBitmap wholeBits, partBits;
  ASSERT_TRUE(whole.CreateCompatibleDC(screen) && part.CreateCompatibleDC(screen));
  ASSERT_TRUE(wholeBits.CreateCompatibleBitmap(screen, 1920, 1080) && partBits.CreateCompatibleBitmap(screen, 1920, 1080));
  CBitmap* oldWhole = whole.SelectObject(&wholeBits);
  CBitmap* oldPart = part.SelectObject(&partBits);
  static constexpr RECT kParts[] = {{0, 0, 1920, 1080}, {100, 30, 700, 400}, {1500, 200, 1920, 260}, {0, 900, 30, 1080}};
  for (bool modal : {false, true}) {
    frame_->modalBoxOpen = modal;
    page->OnPaint(&whole, RECT{0, 0, 1920, 1080});
    for (const RECT& r : kParts) {
      part.FillSolidRect(0, 0, 1920, 1080, RGB(200, 10, 10));
      page->OnPaint(&part, r);
      int differ = 0;
      for (int y = r.top; y < r.bottom; y += 3) {
        for (int x = r.left; x < r.right; x += 3) differ += whole.GetPixel(x, y) != part.GetPixel(x, y);
      }
      EXPECT_EQ(differ, 0) << "modal " << modal << " part " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
      if (r.right < 1920) EXPECT_EQ(part.GetPixel(r.right, r.top), RGB(200, 10, 10)) << "outside the part";
    }
  }
  whole.SelectObject(oldWhole);
  part.SelectObject(oldPart);
  Main()->ReleaseDC(screen);
}

TEST_F(PageBaseTest, ClockShowsTheRecordingTimeWhileRecordingAndNothingWhenSwitchedOff) {
  setenv("TZ", "UTC", 1);
  VirtualClock clock(1765584000000);  // 2025-12-13 00:00:00 UTC
  Open(640, 512);
  frame_->AddVideoWindow(3);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  CVylPage* page = linker_->GetActivePage();
  frame_->recordStart = 1765584000 - 3725;
  EXPECT_TRUE(page->GetClockText().IsEmpty());  // neither date nor time shown
  page->ShowTime(TRUE);
  EXPECT_EQ(page->GetClockText(), CString(u"01:02:05"));
  frame_->recordStart = -1;
  EXPECT_TRUE(page->GetClockText().IsEmpty());  // recording without a record parameter
  frame_->SetState(2);
  using KORVAN::UTIL::LocalTimeText;
  using KORVAN::UTIL::TimeTextParts;
  EXPECT_EQ(page->GetClockText(), LocalTimeText(CTime::GetCurrentTime(), 1033, TimeTextParts::kTime));
  page->ShowDate(TRUE);
  EXPECT_EQ(page->GetClockText(), LocalTimeText(CTime::GetCurrentTime(), 1033, TimeTextParts::kDateAndTime));
  page->ShowTime(FALSE);
  EXPECT_EQ(page->GetClockText(), LocalTimeText(CTime::GetCurrentTime(), 1033, TimeTextParts::kDate));
}

// The bar's clock speaks the language chosen in the player, whatever the process's LC_TIME (the
// player runs in the C locale, and a German one must not turn an English player's date German).
TEST_F(PageBaseTest, ClockSpeaksThePlayersLanguageWhateverTheTimeLocale) {
  setenv("TZ", "UTC", 1);
  setenv("LOCPATH", UI_LOCALES, 1);
  VirtualClock clock(1765656309000);  // Saturday 2025-12-13 20:05:09 UTC
  struct Row {
    const char* timeLocale;
    int language;
    bool date, time;
    const char* text;
  };
  constexpr Row kRows[] = {
      {"C", 1033, true, false, "Dec 13, 2025"},
      {"C", 1031, true, false, "13.12.2025"},
      {"de_DE.UTF-8", 1033, true, false, "Dec 13, 2025"},
      {"en_US.UTF-8", 1031, true, false, "13.12.2025"},
      {"C", 1031, true, true, "13.12.2025, 20:05:09"},
      {"C", 1033, true, true, "Dec 13, 2025, 8:05:09 PM"},
      {"en_US.UTF-8", 1031, false, true, "20:05:09"},
      {"de_DE.UTF-8", 1033, false, true, "8:05:09 PM"},
  };
  for (const Row& row : kRows) {
    ASSERT_NE(setlocale(LC_TIME, row.timeLocale), nullptr) << row.timeLocale << " is generated for the tests";
    TearDown();  // the last row's frame, in its language
    Open(640, 512, row.language);
    frame_->SetState(2);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
    CVylPage* page = linker_->GetActivePage();
    page->ShowDate(row.date ? TRUE : FALSE);
    page->ShowTime(row.time ? TRUE : FALSE);
    std::u16string text = page->GetClockText().GetString();
    // ICU's newer data puts a narrow no-break space before PM.
    for (char16_t& c : text) c = c == u'\u202F' ? u' ' : c;
    EXPECT_EQ(CString(text.c_str()).ToUtf8(), row.text) << row.timeLocale << " " << row.language << " date "
                                                         << row.date << " time " << row.time;
  }
  setlocale(LC_TIME, "C");
}

TEST_F(PageBaseTest, CountryCodeOfTheActiveDeviceIsReadAtActivation) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t id[] = u"PCI\\VEN_1234";
  RegSetValueExW(key, u"ActiveDevicePnpID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id), sizeof id);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                            u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device\\PCI\\VEN_1234", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD code = 61;
  RegSetValueExW(key, u"CountryCode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), sizeof code);
  RegCloseKey(key);
  Open(640, 512);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  EXPECT_EQ(linker_->GetActivePage()->GetCountryCode(), 61u);
  frame_->deviceName = u"PCI\\VEN_1234";
  int read = 0;
  EXPECT_TRUE(linker_->GetActivePage()->GetCurrentDeviceCountryCode(&read));
  EXPECT_EQ(read, 61);
  RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn");
}

TEST_F(PageBaseTest, FocusAfterActivation) {
  Open(640, 512);
  ASSERT_TRUE(linker_->ActivatePage(32, nullptr));
  // Without a video window the first child is a menu button and the focus goes to the next.
  ASSERT_NE(CWnd::GetFocus(), nullptr);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3102);
  frame_->SetLinker(nullptr);
  linker_.reset();
  frame_.reset();
  Open(640, 512);
  CWnd* video = frame_->AddVideoWindow(2);
  ASSERT_TRUE(linker_->ActivatePage(32, nullptr));
  // The video window comes first: the focus goes to the first menu button after it.
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3101);
  EXPECT_NE(CWnd::GetFocus(), video);
}

TEST_F(PageBaseTest, WizardStepDisablesBackNextAndSkipOnASingleStep) {
  Open(640, 512);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  std::vector<std::unique_ptr<CWnd>> buttons;
  for (UINT id : {3811u, 3812u, 3813u}) {
    buttons.push_back(std::make_unique<CWnd>());
    buttons.back()->CreateEx(0, u"CorvexaTestVideo", u"", WS_CHILD, CRect(0, 0, 10, 10), Main(), id);
  }
  ASSERT_TRUE(linker_->SetWizardPages({{95}}));
  ASSERT_TRUE(linker_->StartWizard());
  for (auto& button : buttons) EXPECT_FALSE(button->IsWindowEnabled()) << button->GetDlgCtrlID();
  linker_->EndWizard();
  for (auto& button : buttons) button->DestroyWindow();
}

TEST_F(PageBaseTest, VideoFollowsTheSmallVideoAreaAndMovesDownOnWizardSteps) {
  Open(1280, 1024);
  frame_->AddVideoWindow(2);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  ASSERT_FALSE(frame_->videoMoves.empty());
  RECT moved = frame_->videoMoves.back();
  EXPECT_EQ(moved.left, 65);
  EXPECT_EQ(moved.top, 753);
  EXPECT_EQ(moved.right, 268);
  EXPECT_EQ(moved.bottom, 906);
  // A resize rescales it; on a wizard step it sits 30 design units lower.
  CVylPage* page = linker_->GetActivePage();
  page->OnSize(0, 640, 512);
  moved = frame_->videoMoves.back();
  EXPECT_EQ(moved.left, 32);
  EXPECT_EQ(moved.top, 376);
  page->SetWizardMode();
  page->OnSize(0, 640, 512);
  moved = frame_->videoMoves.back();
  EXPECT_EQ(moved.top, 376 + 15);
  // With the window blank there is no video area to move.
  frame_->SetState(1);
  const size_t before = frame_->videoMoves.size();
  page->OnSize(0, 1280, 1024);
  EXPECT_EQ(frame_->videoMoves.size(), before);
}

// The frame the page draws round the small video lies outside the picture on every side, at
// every aspect: a frame smaller than the picture is hidden under it at the right and bottom.
TEST_F(PageBaseTest, TheVideoFrameSurroundsTheSmallPictureAtEveryAspect) {
  struct Row {
    int aspect, width, height;
  };
  constexpr Row kRows[] = {{0, 1280, 1024}, {1, 1024, 768}, {2, 1280, 720}, {2, 3840, 2160}, {3, 1680, 1050}};
  for (const Row& row : kRows) {
    TearDown();
    Open(row.width, row.height, 1033, row.aspect);
    frame_->AddVideoWindow(2);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
    CVylPage* page = linker_->GetActivePage();
    const RECT video = page->GetVideoRect();
    HBITMAP image = holder_->GetCachedBitmap(skin::img::kVylPageVideoFrame);
    ASSERT_NE(image, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(image, sizeof info, &info), 0);
    const float scale = CVylPage::Layout().imageScale;
    const RECT design{53, CVylPage::Layout().videoFrameTop,
                      53 + static_cast<LONG>(static_cast<float>(info.bmWidth) * scale),
                      CVylPage::Layout().videoFrameTop + static_cast<LONG>(static_cast<float>(std::abs(info.bmHeight)) * scale)};
    RECT drawn{};
    page->ScaleRect(&design, &drawn);
    const std::string at = std::to_string(row.width) + "x" + std::to_string(row.height) + " aspect " +
                           std::to_string(row.aspect);
    EXPECT_LT(drawn.left, video.left) << at;
    EXPECT_LT(drawn.top, video.top) << at;
    EXPECT_GT(drawn.right, video.right) << at;
    EXPECT_GT(drawn.bottom, video.bottom) << at;
  }
}

// The music page draws the frame round the small window 30 design units lower at 16:9; the
// window lies inside it there as at 4:3, with pictures or without them (FM, which played 30
// units above the frame's inside).
TEST_F(PageBaseTest, TheMusicPagesWindowLiesInItsFrameWithOrWithoutPictures) {
  struct Row {
    int aspect, width, height;
    bool audioOnly;
  };
  constexpr Row kRows[] = {{1, 1024, 768, false}, {1, 1024, 768, true}, {2, 1280, 720, false},
                           {2, 1280, 720, true},   {2, 1024, 576, true}, {2, 1920, 1080, true}};
  for (const Row& row : kRows) {
    TearDown();
    Open(row.width, row.height, 1033, row.aspect);
    frame_->AddVideoWindow(2, row.audioOnly);
    ASSERT_TRUE(linker_->ActivatePage(25, nullptr));
    const std::string at = std::to_string(row.width) + "x" + std::to_string(row.height) +
                           (row.audioOnly ? " without pictures" : " with pictures");
    ASSERT_FALSE(frame_->videoMoves.empty()) << at;
    const RECT video = frame_->videoMoves.back();
    CVylPage* page = linker_->GetActivePage();
    EXPECT_TRUE(EqualRect(&video, &page->GetVideoRect())) << at;
    HBITMAP image = holder_->GetCachedBitmap(skin::img::kVylPageVideoFrame);
    ASSERT_NE(image, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(image, sizeof info, &info), 0);
    const float scale = CVylPage::Layout().imageScale;
    const LONG top = CVylPage::Layout().videoFrameTop + (row.aspect == 2 ? 30 : 0);
    const RECT design{53, top, 53 + static_cast<LONG>(static_cast<float>(info.bmWidth) * scale),
                      top + static_cast<LONG>(static_cast<float>(std::abs(info.bmHeight)) * scale)};
    RECT drawn{};
    page->ScaleRect(&design, &drawn);
    EXPECT_LT(drawn.left, video.left) << at;
    EXPECT_LT(drawn.top, video.top) << at;
    EXPECT_GT(drawn.right, video.right) << at;
    EXPECT_GT(drawn.bottom, video.bottom) << at;
  }
}

TEST_F(PageBaseTest, SizingRestartsRunningClockTimersAndPauseStopsThem) {
  Open(640, 512);
  ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
  CProbePage* page = Probe();
  EXPECT_TRUE(page->OnSizing(0, nullptr));
  EXPECT_FALSE(page->ClockTimersRunning());  // nothing was running, nothing starts
  page->EnableClockTimers(TRUE);
  EXPECT_TRUE(page->OnSizing(0, nullptr));
  EXPECT_TRUE(page->ClockTimersRunning());
  EXPECT_TRUE(page->PauseClockTimers());
  EXPECT_FALSE(page->ClockTimersRunning());
}

}  // namespace

}  // namespace page_base_test
