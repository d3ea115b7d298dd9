// The page base's private-message handling.
#include "player/ui/pages/routing/resource_format.h"
#include "player/ui/pages/tests/routing_fixture.h"

namespace routing_messages_test {

TEST_F(RoutingTest, SatelliteCheckStartsItsCountdown) {
  ASSERT_TRUE(linker_->ActivatePage(3, nullptr));
  LRESULT result = 5;
  EXPECT_TRUE(Page()->OnMessage(1589, 0, 10, &result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Page()->SatelliteCountdown(), 10);
}

TEST_F(RoutingTest, DeviceEventsKeepTheMultiViewList) {
  ASSERT_TRUE(linker_->ActivatePage(3, nullptr));
  frame_->AddVideoWindow(2);
  auto& rects = Page()->MultiViewRects();
  const RECT a{1, 2, 3, 4}, b{5, 6, 7, 8};
  struct Event {
    WPARAM kind;
    LPARAM index;
    size_t size;  // of the list afterwards
  };
  // Removals inside and past the list, insertions at the end and past it (which names no window).
  static constexpr Event kEvents[] = {{0, 5, 2}, {0, -1, 2}, {1, 3, 2}, {1, -1, 2}, {1, 2, 3}, {0, 0, 2}, {1, 1, 3}};
  rects = {a, b};
  for (const Event& e : kEvents) {
    SCOPED_TRACE("kind " + std::to_string(e.kind) + " index " + std::to_string(e.index));
    frame_->toolButtons.clear();
    LRESULT result = 9;
    EXPECT_TRUE(Page()->OnMessage(1570, e.kind, e.index, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rects.size(), e.size);
    // Every event of a known kind refreshes while windows are left.
    EXPECT_EQ(frame_->toolButtons.count(3028), 1u);
  }
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(RectText(rects[0]), RectText(b));
  EXPECT_EQ(RectText(rects[1]), RectText(Page()->GetVideoDesignRect()));
  EXPECT_EQ(RectText(rects[2]), RectText(Page()->GetVideoDesignRect()));
  // An empty list takes no insertion.
  rects.clear();
  Page()->OnMessage(1570, 1, 0, nullptr);
  EXPECT_TRUE(rects.empty());
}

TEST_F(RoutingTest, LastVideoWindowGoneReturnsToTheFirstPage) {
  ASSERT_TRUE(linker_->ActivatePage(3, nullptr));
  frame_->KeepVideoWindows(0);
  LRESULT result = 9;
  EXPECT_TRUE(Page()->OnMessage(1570, 0, 7, &result));
  EXPECT_EQ(linker_->GetActivePageId(), 1);
}

TEST_F(RoutingTest, PlaybackFailureAsksAndMovesOn) {
  ASSERT_TRUE(linker_->ActivatePage(5, nullptr));
  frame_->SetState(5);
  struct Case {
    WPARAM window;
    LPARAM value;
    bool playable;
    int answer;
    int muteButton;  // state of 3014
    const char* calls;
  };
  static constexpr Case kCases[] = {
      // Another window: on to its next file, muted, without asking.
      {2, 0, true, 6, 3, "PlayNextFile 2; VideoMute 2 1"},
      // A file that failed: kept but marked unplayable on yes, dropped on no; sound as the bar says.
      {1, 0, true, 6, 3, "Playable 0 0; RefreshPlaylist 1; FillBlack 1 R; PlayNextFile 1; VideoMute 1 0"},
      {1, 0, true, 7, 1, "RemoveEntry 0; RefreshPlaylist 1; FillBlack 1 R; PlayNextFile 1; VideoMute 1 1"},
      // A flagged file that did play gets its flag back and playback stays.
      {1, 0x10000, false, 6, 3, "Playable 0 1"},
      {1, 0x10000, true, 6, 3, "PlayNextFile 1; VideoMute 1 0"},
      // An index the play list does not hold names no file: nothing asked, nothing removed.
      {1, 4, true, 6, 3, "PlayNextFile 1; VideoMute 1 0"},
      {1, 0x10004, false, 6, 3, "PlayNextFile 1; VideoMute 1 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " value " + std::to_string(c.value));
    Player().playlist = {{0, PagePlaylistEntry{CString(u"clip.mpg"), c.playable}}};
    frame_->messageBoxAnswers = {{c.answer, CString()}};
    frame_->toolButtons[3014] = c.muteButton;
    Reset();
    LRESULT result = 9;
    EXPECT_TRUE(Page()->OnMessage(1568, c.window, c.value, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Calls(), c.calls);
    // Asked only about a listed file that failed, naming it, with yes and no and the stop icon.
    const bool asked = c.window == 1 && c.value == 0;
    ASSERT_EQ(frame_->messageTexts.size(), asked ? 1u : 0u);
    if (asked) {
      EXPECT_NE(frame_->messageTexts[0].find(u"clip.mpg cannot be played"), std::u16string::npos);
      EXPECT_EQ(frame_->messageTexts[0].substr(frame_->messageTexts[0].size() - 3), u"|20");
    }
  }
}

// A file of a list that did not start: said when it is the current window's and listed, and the
// list goes on, muted only for other windows or a muted bar.
TEST_F(RoutingTest, AFileThatDidNotStartIsSaidAndTheListGoesOn) {
  ASSERT_TRUE(linker_->ActivatePage(5, nullptr));
  struct Case {
    WPARAM window;
    LPARAM index;
    int muteButton;
    const char* calls;
    const char* words;
  };
  static constexpr Case kCases[] = {
      {1, 0, 3, "PlayNextFile 1; VideoMute 1 0", "text:clip.mpg cannot be played."},
      {1, 0, 0, "PlayNextFile 1; VideoMute 1 1", "text:clip.mpg cannot be played."},
      {1, 4, 3, "PlayNextFile 1; VideoMute 1 0", ""},  // names no file of the list
      {2, 0, 3, "PlayNextFile 2; VideoMute 2 1", ""},  // another window's list
  };
  Player().playlist = {{0, PagePlaylistEntry{CString(u"clip.mpg"), true}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " index " + std::to_string(c.index));
    frame_->toolButtons[3014] = c.muteButton;
    Reset();
    OsdLog().clear();
    LRESULT result = 9;
    EXPECT_TRUE(Page()->OnMessage(1569, c.window, c.index, &result));
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(OsdJoined(), c.words);
  }
}

TEST_F(RoutingTest, MessagesPassedOnAfterTheirWork) {
  ASSERT_TRUE(linker_->ActivatePage(3, nullptr));
  Player().windows.push_back(PageWindowInfo{});
  Player().windows[0].hasLogo = true;
  Page()->MultiViewRects() = {RECT{}, RECT{}};
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    const char* shown;
    const char* calls;
    int page;
  };
  static constexpr Case kCases[] = {
      {1566, 4, 0, "snapshot4", "", 3},
      {1580, 0, 0, "multiview", "", 3},
      {1581, 0, 0, "", "ShowLogoOsd 0", 3},
      {WM_COMMAND, 6001, 0, "menu6001", "", 3},
      {WM_COMMAND, 6001, 77, "", "", 3},
      {WM_COMMAND, 0x10000 | 6001, 0, "", "", 3},
      {1565, 0, 0, "activate1", "", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("message " + std::to_string(c.msg));
    Reset();
    LRESULT result = 9;
    EXPECT_FALSE(Page()->OnMessage(c.msg, c.wParam, c.lParam, &result));
    EXPECT_EQ(OsdJoined(), c.shown);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(linker_->GetActivePageId(), c.page);
  }
}

// A translated text becomes a format only with the one conversion the value fits.
TEST(RoutingFormatTest, ResourceTextsAreCheckedBeforeFormatting) {
  struct Case {
    const char16_t* format;
    char16_t kind;
    bool accepted;
  };
  static constexpr Case kCases[] = {
      {u"%s cannot be played", u's', true},   {u"Caption service %d", u'd', true},
      {u"%-10s 100%% sure", u's', true},       {u"%3.2d", u'd', true},
      {u"Caption service %s", u'd', false},   {u"%s and %s", u's', false},
      {u"no value", u's', false},             {u"%n", u'd', false},
      {u"50%", u'd', false},                  {u"%d %%d", u'd', true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsSingleConversionFormat(CString(c.format), c.kind), c.accepted) << Narrow(CString(c.format));
  }
  EXPECT_EQ(Narrow(FormatResourceText(CString(u"Dienst %s"), u"Service %d", 3)), "Service 3");
  EXPECT_EQ(Narrow(FormatResourceText(CString(u"%s geht nicht"), u"%s fails", CString(u"a.ts"))), "a.ts geht nicht");
  EXPECT_EQ(Narrow(FormatResourceText(CString(u"%d geht nicht"), u"%s fails", CString(u"a.ts"))), "a.ts fails");
}

}  // namespace routing_messages_test
