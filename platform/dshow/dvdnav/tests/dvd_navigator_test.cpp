// The navigator filter on the authored sample disc, its pins on recording renderers in a graph:
// the title menu's sub-picture drawn with the highlighted button's outline (yellow where the
// authoring drew it, nothing around the other button), the highlight following the keys, Enter
// playing chapter 2 behind a flush, the title menu back; the interfaces' answers as authored.
#include "platform/dshow/dvdnav/dvd_navigator.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/dvd_nav_session.h"
#include "platform/dshow/dvdnav/tests/reader_processes.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/dshow/testing/test_support.h"

namespace fs = std::filesystem;
using dshow_testing::AddRecordingRenderer;
using dshow_testing::RecordingRenderer;

namespace dvd_navigator_test {

const fs::path kDiscs = CORVEXA_SAMPLE_DISCS;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// One pixel of the overlay picture (B, G, R, A), at a point of the 720 x 480 source picture.
struct Pixel {
  BYTE b, g, r, a;
};
Pixel OverlayAt(const std::vector<BYTE>& picture, int x, int y) {
  const int row = y * kDvdOverlayHeight / 480;
  const size_t at = (static_cast<size_t>(row) * kDvdOverlayWidth + static_cast<size_t>(x)) * 4;
  if (picture.size() < at + 4) return Pixel{0, 0, 0, 0};
  return Pixel{picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
}
bool IsYellow(const Pixel& p) { return p.a > 200 && p.r > 180 && p.g > 180 && p.b < 100; }

class DvdNavigatorGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterDvdNavigatorClass(), S_OK);
    graph_ = MakeObject<CFilterGraph>();
    navigator_.Attach(CreateDvdNavigator());
    ASSERT_TRUE(navigator_);
    ASSERT_EQ(graph_->AddFilter(navigator_.Get(), u"DVD Navigator"), S_OK);
    const char16_t* names[] = {u"Video", u"Audio", u"Overlay"};
    for (int i = 0; i < 3; ++i) {
      renderers_[i] = AddRecordingRenderer(graph_.Get(), names[i]);
      ComPtr<IPin> out;
      ASSERT_EQ(navigator_->FindPin(i == 0 ? u"Video" : i == 1 ? u"Audio" : u"SubPicture", &out), S_OK);
      ASSERT_EQ(graph_->ConnectDirect(out.Get(), renderers_[i]->Pin(), nullptr), S_OK) << i;
    }
    ASSERT_EQ(navigator_->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control_)), S_OK);
    ASSERT_EQ(navigator_->QueryInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&info_)), S_OK);
  }
  void TearDown() override {
    if (graph_) graph_->Stop();
  }

  // The newest overlay picture once `count` have come.
  std::vector<BYTE> Overlay(size_t count) {
    EXPECT_TRUE(renderers_[2]->WaitForSamples(count));
    return renderers_[2]->LastBytes(static_cast<size_t>(kDvdOverlayWidth) * kDvdOverlayHeight * 4);
  }
  size_t OverlayCount() {
    size_t n = 0;
    for (const auto& e : renderers_[2]->Events()) n += e.kind == RecordingRenderer::Event::kSample ? 1 : 0;
    return n;
  }

  ComPtr<CFilterGraph> graph_;
  ComPtr<IBaseFilter> navigator_;
  ComPtr<IDvdControl2> control_;
  ComPtr<IDvdInfo2> info_;
  RecordingRenderer* renderers_[3] = {};
};

TEST_F(DvdNavigatorGraph, TheMenuShowsItsHighlightWhichFollowsTheKeysAndEnterPlaysChapterTwo) {
  ASSERT_EQ(control_->SetDVDDirectory(Wide((kDiscs / "dvd.iso").string()).c_str()), S_OK);
  DVD_DOMAIN domain{};
  ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
  EXPECT_EQ(domain, DVD_DOMAIN_VideoTitleSetMenu);
  ASSERT_EQ(graph_->Run(), S_OK);
  // The menu's picture and its sub-picture: button 1's outline is lit, button 2 has none.
  ASSERT_TRUE(renderers_[0]->WaitForBytes(20000));
  std::vector<BYTE> picture;
  for (size_t wanted = 1; wanted < 40; ++wanted) {
    picture = Overlay(wanted);
    if (IsYellow(OverlayAt(picture, 97, 330))) break;
  }
  EXPECT_TRUE(IsYellow(OverlayAt(picture, 97, 330)));
  EXPECT_TRUE(IsYellow(OverlayAt(picture, 200, 297)));
  EXPECT_EQ(OverlayAt(picture, 417, 330).a, 0);
  EXPECT_EQ(OverlayAt(picture, 200, 330).a, 0);  // inside the outline the menu shows through
  ULONG available = 0, current = 0;
  ASSERT_EQ(info_->GetCurrentButton(&available, &current), S_OK);
  EXPECT_EQ(available, 2u);
  EXPECT_EQ(current, 1u);

  const size_t before = OverlayCount();
  ASSERT_EQ(control_->SelectRelativeButton(DVD_Relative_Lower), S_OK);
  picture = Overlay(before + 1);
  EXPECT_TRUE(IsYellow(OverlayAt(picture, 417, 330)));
  EXPECT_EQ(OverlayAt(picture, 97, 330).a, 0);
  ASSERT_EQ(info_->GetCurrentButton(&available, &current), S_OK);
  EXPECT_EQ(current, 2u);
  ULONG under = 0;
  EXPECT_EQ(info_->GetButtonAtPosition(POINT{150, 330}, &under), S_OK);
  EXPECT_EQ(under, 1u);
  EXPECT_NE(info_->GetButtonAtPosition(POINT{10, 10}, &under), S_OK);

  const size_t videoBefore = renderers_[0]->Bytes();
  ASSERT_EQ(control_->ActivateButton(), S_OK);
  ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
  EXPECT_EQ(domain, DVD_DOMAIN_Title);
  DVD_PLAYBACK_LOCATION2 where;
  ASSERT_EQ(info_->GetCurrentLocation(&where), S_OK);
  EXPECT_EQ(where.TitleNum, 1u);
  EXPECT_EQ(where.ChapterNum, 2u);
  EXPECT_EQ(where.TimeCode.bSeconds, 3);
  // The title's pictures follow a flush; the menu's sub-picture is taken off.
  ASSERT_TRUE(renderers_[0]->WaitForBytes(videoBefore + 200000));
  bool flushed = false;
  for (const auto& e : renderers_[0]->Events()) flushed = flushed || e.kind == RecordingRenderer::Event::kFlush;
  EXPECT_TRUE(flushed);
  EXPECT_TRUE(renderers_[1]->WaitForBytes(1000));  // AC-3 sound plays in the title
  picture = renderers_[2]->LastBytes(static_cast<size_t>(kDvdOverlayWidth) * kDvdOverlayHeight * 4);
  EXPECT_EQ(OverlayAt(picture, 417, 330).a, 0);
  EXPECT_EQ(OverlayAt(picture, 97, 330).a, 0);

  ASSERT_EQ(control_->ShowMenu(DVD_MENU_Title, 0, nullptr), S_OK);
  ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
  EXPECT_EQ(domain, DVD_DOMAIN_VideoTitleSetMenu);
  ASSERT_EQ(info_->GetCurrentButton(&available, &current), S_OK);
  EXPECT_EQ(available, 2u);
}

TEST_F(DvdNavigatorGraph, TheInterfacesAnswerAsAuthored) {
  ASSERT_EQ(control_->SetDVDDirectory(Wide((kDiscs / "dvd_folder" / "VIDEO_TS").string()).c_str()), S_OK);
  ULONG titles = 0, chapters = 0;
  ASSERT_EQ(info_->GetNumberOfTitles(&titles), S_OK);
  EXPECT_EQ(titles, 1u);
  ASSERT_EQ(info_->GetNumberOfChapters(1, &chapters), S_OK);
  EXPECT_EQ(chapters, 3u);
  EXPECT_NE(info_->GetNumberOfChapters(2, &chapters), S_OK);
  DVD_HMSF_TIMECODE total;
  EXPECT_NE(info_->GetTotalTitleTime(&total, nullptr), S_OK);  // a menu is no title
  ASSERT_EQ(control_->PlayChapterInTitle(1, 3, 0, nullptr), S_OK);
  ULONG flags = 0;
  ASSERT_EQ(info_->GetTotalTitleTime(&total, &flags), S_OK);
  EXPECT_EQ(total.bHours * 3600 + total.bMinutes * 60 + total.bSeconds, 9);
  EXPECT_EQ(flags, DVD_TC_FLAG_30fps);
  ASSERT_EQ(control_->PlayPrevChapter(0, nullptr), S_OK);
  DVD_PLAYBACK_LOCATION2 where;
  ASSERT_EQ(info_->GetCurrentLocation(&where), S_OK);
  EXPECT_EQ(where.ChapterNum, 2u);
  ASSERT_EQ(control_->PlayNextChapter(0, nullptr), S_OK);
  ASSERT_EQ(info_->GetCurrentLocation(&where), S_OK);
  EXPECT_EQ(where.ChapterNum, 3u);
  EXPECT_NE(control_->PlayNextChapter(0, nullptr), S_OK);  // no fourth chapter
  DVD_HMSF_TIMECODE at{0, 0, 4, 0};
  ASSERT_EQ(control_->PlayAtTime(&at, 0, nullptr), S_OK);
  ASSERT_EQ(info_->GetCurrentLocation(&where), S_OK);
  EXPECT_EQ(where.ChapterNum, 2u);
  ULONG streams = 0, current = 9;
  ASSERT_EQ(info_->GetCurrentAudio(&streams, &current), S_OK);
  EXPECT_EQ(streams, 1u);
  EXPECT_EQ(current, 0u);
  EXPECT_EQ(control_->PlayForwards(2.0, 0, nullptr), S_OK);
  EXPECT_NE(control_->PlayForwards(0.0, 0, nullptr), S_OK);
  EXPECT_NE(control_->PlayBackwards(2.0, 0, nullptr), S_OK);
  WCHAR folder[512];
  ULONG size = 0;
  ASSERT_EQ(info_->GetDVDDirectory(folder, 512, &size), S_OK);
  EXPECT_EQ(std::u16string(folder), Wide((kDiscs / "dvd_folder" / "VIDEO_TS").string()));
}

TEST_F(DvdNavigatorGraph, EveryWayOfNamingTheDiscOpensItAndNoneOfADataDisc) {
  const std::string iso = (kDiscs / "dvd.iso").string();
  const std::string folder = (kDiscs / "dvd_folder").string();
  const std::vector<std::string> opens = {iso, iso + "/VIDEO_TS", folder, folder + "/VIDEO_TS",
                                          folder + "/VIDEO_TS/VIDEO_TS.IFO"};
  for (const std::string& path : opens) {
    SCOPED_TRACE(path);
    EXPECT_EQ(control_->SetDVDDirectory(Wide(path).c_str()), S_OK);
  }
  const std::vector<std::string> refused = {(kDiscs / "data.iso").string(), (kDiscs / "data.iso").string() + "/VIDEO_TS",
                                            (kDiscs / "nothing_here").string()};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_NE(control_->SetDVDDirectory(Wide(path).c_str()), S_OK);
    DVD_DOMAIN domain{};
    ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
    EXPECT_EQ(domain, DVD_DOMAIN_Stop);
    EXPECT_NE(control_->ActivateButton(), S_OK);
  }
  EXPECT_NE(control_->SetDVDDirectory(u""), S_OK);
}

// A disc the player read already (to know it plays) is lent to the navigator given the same disc:
// the navigator plays that reader's disc where it stands and starts no reader of its own. A disc
// lent for another path is left alone, and closed when its lending ends.
TEST_F(DvdNavigatorGraph, ALentDiscIsTakenAsItStandsOnlyForItsOwnPath) {
  const std::string iso = (kDiscs / "dvd.iso").string();
  auto opened = std::make_unique<DvdNavSession>();
  ASSERT_TRUE(opened->Open(iso)) << opened->LastError();
  ASSERT_TRUE(opened->PlayChapterInTitle(1, 2));  // where a fresh open would not be: in chapter 2
  const std::vector<pid_t> reader = ReaderProcesses();
  ASSERT_EQ(reader.size(), 1u);
  {
    const DvdSessionHandoff lent(iso, std::move(opened));
    // Named as the page names a drive: the image's VIDEO_TS is the image.
    ASSERT_EQ(control_->SetDVDDirectory(Wide(iso + "/VIDEO_TS").c_str()), S_OK);
    EXPECT_EQ(ReaderProcesses(), reader) << "no second reader for the same disc";
  }
  EXPECT_EQ(ReaderProcesses(), reader) << "the taken reader outlives the lending";
  DVD_PLAYBACK_LOCATION2 where;
  ASSERT_EQ(info_->GetCurrentLocation(&where), S_OK);
  EXPECT_EQ(where.TitleNum, 1u);
  EXPECT_EQ(where.ChapterNum, 2u);
  ASSERT_EQ(graph_->Run(), S_OK);
  EXPECT_TRUE(renderers_[0]->WaitForBytes(20000)) << "the taken disc plays";
  ASSERT_EQ(graph_->Stop(), S_OK);

  const std::string folder = (kDiscs / "dvd_folder").string();
  opened = std::make_unique<DvdNavSession>();
  ASSERT_TRUE(opened->Open(folder)) << opened->LastError();
  {
    const DvdSessionHandoff lent(folder, std::move(opened));
    ASSERT_EQ(control_->SetDVDDirectory(Wide(iso).c_str()), S_OK);
    EXPECT_EQ(ReaderProcesses().size(), 2u) << "the navigator's own reader and the one lent for the folder";
    DVD_DOMAIN domain{};
    ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
    EXPECT_EQ(domain, DVD_DOMAIN_VideoTitleSetMenu) << "the image opened afresh";
  }
  EXPECT_EQ(ReaderProcesses().size(), 1u) << "the disc no navigator took is closed";
  EXPECT_EQ(TakeLentDvdSession(folder), nullptr);
}

// The reader dies while the disc plays, found by the stream reading the title or by a call on the
// menu's still: the streams end and the graph hears EC_ERRORABORT once, so the player can say the
// disc cannot be played instead of holding the last picture. The same for a disc the navigator
// opened and one lent to it already open.
struct ReaderDeathCase {
  bool inTitle;  // else on the menu's still, found by the next button query
  bool lent;
};
class DvdNavigatorReaderDeath : public DvdNavigatorGraph, public ::testing::WithParamInterface<ReaderDeathCase> {};

TEST_P(DvdNavigatorReaderDeath, IsToldToTheGraphOnceAfterTheStreamsEnd) {
  const bool inTitle = GetParam().inTitle;
  const std::string iso = (kDiscs / "dvd.iso").string();
  if (GetParam().lent) {
    auto opened = std::make_unique<DvdNavSession>();
    ASSERT_TRUE(opened->Open(iso)) << opened->LastError();
    const DvdSessionHandoff lent(iso, std::move(opened));
    ASSERT_EQ(control_->SetDVDDirectory(Wide(iso).c_str()), S_OK);
  } else {
    ASSERT_EQ(control_->SetDVDDirectory(Wide(iso).c_str()), S_OK);
  }
  if (inTitle) ASSERT_EQ(control_->PlayChapterInTitle(1, 1, 0, nullptr), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);
  ASSERT_TRUE(renderers_[0]->WaitForBytes(20000));
  const std::vector<pid_t> readers = ReaderProcesses();
  ASSERT_EQ(readers.size(), 1u);
  ASSERT_EQ(::kill(readers[0], SIGKILL), 0);
  if (!inTitle) {
    ULONG available = 0, current = 0;
    EXPECT_NE(info_->GetCurrentButton(&available, &current), S_OK);
  }
  // Events until the abort; each wait ends as soon as one is queued.
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  bool aborted = false;
  for (int waits = 0; waits < 300 && !aborted; ++waits) {
    if (graph_->GetEvent(&code, &first, &second, 100) != S_OK) continue;
    aborted = code == EC_ERRORABORT;
    if (aborted) EXPECT_EQ(static_cast<HRESULT>(first), VFW_E_DVD_INVALIDDOMAIN);
    graph_->FreeEventParams(code, first, second);
  }
  ASSERT_TRUE(aborted);
  EXPECT_TRUE(renderers_[0]->Ended());  // told after the video's end
  EXPECT_TRUE(ReaderProcesses().empty());
  DVD_DOMAIN domain{};
  ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
  EXPECT_EQ(domain, DVD_DOMAIN_Stop);
  // Told once: the queue holds no second abort.
  while (graph_->GetEvent(&code, &first, &second, 0) == S_OK) {
    EXPECT_NE(code, EC_ERRORABORT);
    graph_->FreeEventParams(code, first, second);
  }
}

INSTANTIATE_TEST_SUITE_P(WhereItDies, DvdNavigatorReaderDeath,
                         ::testing::Values(ReaderDeathCase{true, false}, ReaderDeathCase{false, false},
                                           ReaderDeathCase{true, true}, ReaderDeathCase{false, true}),
                         [](const ::testing::TestParamInfo<ReaderDeathCase>& info) {
                           return std::string(info.param.inTitle ? "InATitle" : "OnAMenu") +
                                  (info.param.lent ? "Lent" : "");
                         });

TEST(DvdLanguageId, TwoLetterCodesMapToWindowsLanguageIds) {
  struct Case {
    const char* code;
    DWORD id;
  };
  static constexpr Case kCases[] = {{"en", 0x0409}, {"DE", 0x0407}, {"fr", 0x040C}, {"ja", 0x0411},
                                    {"xx", 0}, {"", 0}, {"eng", 0}};
  for (const Case& c : kCases) EXPECT_EQ(DvdLanguageId(c.code), c.id) << c.code;
}

}  // namespace dvd_navigator_test
