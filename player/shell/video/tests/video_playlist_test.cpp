// The play list: order and shuffle, running on into the next recording, what the main window is
// told about each file, and the catalogue rewrite of the window's recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <unistd.h>

#include "player/data/rec_catalogue.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video/tests/video_test_support.h"

namespace video_playlist_test {

namespace {

using video_test::FakeDevice;
using video_test::FakeHost;
using video_test::Posted;

std::vector<CString> Files(std::initializer_list<const char16_t*> names) {
  std::vector<CString> files;
  for (const char16_t* name : names) files.emplace_back(name);
  return files;
}

// What the device was asked to start.
std::vector<std::u16string> Names(std::initializer_list<const char16_t*> names) {
  std::vector<std::u16string> files;
  for (const char16_t* name : names) files.emplace_back(name);
  return files;
}

CRecProgInfo Recording(const char* title, LONGLONG start, std::initializer_list<const char*> files) {
  CRecProgInfo record;
  record.title = title;
  record.channel = u"12-1";
  record.start = CTime(start);
  record.end = CTime(start + 1800);
  record.inputType = 1;
  for (const char* file : files) record.files.emplace_back(file, true);
  return record;
}

class PlayListTest : public ::testing::Test {
 protected:
  PlayListTest() : video_(&device_, &host_, 2) {
    EXPECT_TRUE(video_.CreateVideoWindow(&host_.main, RECT{0, 0, 320, 240}, 0));
    video_.SetState(5);
  }
  FakeDevice device_;
  FakeHost host_;
  CVideoWnd video_;
};

TEST_F(PlayListTest, EmptyListPlaysNothing) {
  for (bool shuffle : {false, true}) {
    host_.shuffle = shuffle;
    host_.repeat = true;
    video_.PlayNextFile();
    video_.PlayPreviousFile();
  }
  EXPECT_TRUE(device_.started.empty());
  EXPECT_TRUE(host_.Drain().empty());
}

TEST_F(PlayListTest, InOrderWithAndWithoutRepeat) {
  video_.SetPlayList(Files({u"a", u"b", u"c"}), 1);
  video_.PlayNextFile();
  video_.PlayNextFile();  // past the end without repeat: stays on c
  EXPECT_EQ(video_.playIndex, 2);
  host_.repeat = true;
  video_.PlayNextFile();
  video_.PlayPreviousFile();
  EXPECT_EQ(device_.started, Names({u"c", u"a", u"c"}));
  host_.repeat = false;
  video_.PlayPreviousFile();
  video_.PlayPreviousFile();
  video_.PlayPreviousFile();  // at the first file without repeat: nothing
  EXPECT_EQ(device_.started, Names({u"c", u"a", u"c", u"b", u"a"}));
  EXPECT_EQ(video_.playIndex, 0);
}

// On the music page the end of a file plays the next, by the order and repeat the page set; the
// last one without repeat ends the music.
TEST_F(PlayListTest, TheEndOfAFileOnTheMusicPagePlaysTheNext) {
  host_.page = 25;
  video_.SetPlayList(Files({u"a.mp3", u"b.wav"}), 0);
  for (bool repeat : {false, true}) {
    host_.repeat = repeat;
    device_.events = {1};
    video_.SendMessage(WM_GRAPH_EVENT, 0, 0);
  }
  EXPECT_EQ(device_.started, Names({u"b.wav", u"a.mp3"}));
  EXPECT_EQ(video_.playIndex, 0);
  // Elsewhere the end of a file leaves the list where it is.
  host_.page = 3;
  device_.events = {1};
  video_.SendMessage(WM_GRAPH_EVENT, 0, 0);
  EXPECT_EQ(device_.started.size(), 2u);
}

TEST_F(PlayListTest, SeededShufflePlaysEachFileOnceThenStops) {
  host_.shuffle = true;
  const auto five = Files({u"0", u"1", u"2", u"3", u"4"});
  std::srand(42);
  const unsigned first = static_cast<unsigned>(std::rand()) % 5u;
  std::srand(42);
  video_.SetPlayList(five, 0);
  for (int i = 0; i < 5; ++i) video_.PlayNextFile();
  const std::vector<int> order = video_.GetShuffleOrder();
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], static_cast<int>(first)) << "the first draw is rand() mod n";
  std::vector<std::u16string> expected;
  for (int position : order) expected.push_back(five[static_cast<size_t>(position)].str());
  EXPECT_EQ(device_.started, expected);
  EXPECT_EQ(std::set<std::u16string>(device_.started.begin(), device_.started.end()).size(), 5u);
  video_.PlayNextFile();  // no repeat: nothing more
  EXPECT_EQ(device_.started.size(), 5u);
  EXPECT_EQ(video_.playIndex, order[4]);

  // The same seed draws the same order in another window.
  std::srand(42);
  CVideoWnd other(&device_, &host_, 2);
  other.SetPlayList(five, 0);
  other.PlayNextFile();
  EXPECT_EQ(other.GetShuffleOrder(), order);

  // With repeat a new order is drawn past the end and its first entry plays.
  host_.repeat = true;
  video_.PlayNextFile();
  EXPECT_EQ(device_.started.size(), 7u);
  EXPECT_EQ(video_.GetShufflePosition(), 0);
  EXPECT_EQ(device_.started.back(), five[static_cast<size_t>(video_.GetShuffleOrder()[0])].str());
}

TEST_F(PlayListTest, ShuffleWithOneFilePlaysNothing) {
  host_.shuffle = true;
  for (bool repeat : {false, true}) {
    host_.repeat = repeat;
    video_.SetPlayList(Files({u"only"}), 0);
    video_.PlayNextFile();  // the first next draws the order and plays its entry
    device_.started.clear();
    video_.PlayNextFile();
    video_.PlayPreviousFile();
    EXPECT_TRUE(device_.started.empty()) << repeat;
    EXPECT_EQ(video_.playIndex, 0) << repeat;
  }
}

// The entry playing at each step of a drawn order is removed (one of them is the last entry of
// the list): the rest of the order plays once each, never an index past the shortened list.
TEST_F(PlayListTest, RemovingThePlayingEntryUnderShufflePlaysTheRestOfTheOrderOnce) {
  host_.shuffle = true;
  const auto five = Files({u"0", u"1", u"2", u"3", u"4"});
  for (int step = 0; step < 5; ++step) {
    CVideoWnd video(&device_, &host_, 2);
    std::srand(7);
    video.SetPlayList(five, 0);
    device_.started.clear();
    for (int i = 0; i <= step; ++i) video.PlayNextFile();
    const std::vector<int> order = video.GetShuffleOrder();
    ASSERT_EQ(order.size(), 5u);
    ASSERT_EQ(video.playIndex, order[static_cast<size_t>(step)]);
    video.RemovePlayListEntry(video.playIndex);
    ASSERT_EQ(video.playList.size(), 4u);
    device_.started.clear();
    for (int i = 0; i < 6; ++i) video.PlayNextFile();
    std::vector<std::u16string> expected;
    for (size_t k = static_cast<size_t>(step) + 1; k < order.size(); ++k)
      expected.push_back(five[static_cast<size_t>(order[k])].str());
    EXPECT_EQ(device_.started, expected) << "removed at step " << step;
    ASSERT_GE(video.playIndex, 0);
    EXPECT_LT(video.playIndex, 4) << step;
    // Back through the order: every file started is still in the list.
    device_.started.clear();
    for (int i = 0; i < 6; ++i) video.PlayPreviousFile();
    for (const std::u16string& name : device_.started)
      EXPECT_NE(std::find(video.playList.begin(), video.playList.end(), CString(name.c_str())), video.playList.end())
          << "step " << step;
  }
}

TEST_F(PlayListTest, RemovingTheOnlyEntryLeavesNothingToPlay) {
  for (bool shuffle : {false, true}) {
    host_.shuffle = shuffle;
    host_.repeat = true;
    video_.SetPlayList(Files({u"only"}), 0);
    video_.PlayNextFile();
    video_.RemovePlayListEntry(0);
    EXPECT_TRUE(video_.playList.empty());
    EXPECT_EQ(video_.playIndex, 0);
    device_.started.clear();
    video_.PlayNextFile();
    video_.PlayPreviousFile();
    EXPECT_TRUE(device_.started.empty()) << shuffle;
  }
}

// In order, removing the playing entry plays what followed it; after the playing last entry
// nothing follows unless the list repeats.
TEST_F(PlayListTest, RemovingThePlayingEntryInOrderPlaysWhatFollowed) {
  video_.SetPlayList(Files({u"a", u"b", u"c"}), 1);
  video_.RemovePlayListEntry(1);
  video_.PlayNextFile();
  EXPECT_EQ(device_.started, Names({u"c"}));
  video_.RemovePlayListEntry(1);
  device_.started.clear();
  video_.PlayNextFile();
  EXPECT_TRUE(device_.started.empty()) << "no repeat: nothing follows the removed last entry";
  EXPECT_EQ(video_.playIndex, 0);
  host_.repeat = true;
  video_.PlayNextFile();
  EXPECT_EQ(device_.started, Names({u"a"}));
}

TEST_F(PlayListTest, EndOfARecordingRunsOnToTheNextOrStays) {
  host_.recordings = {Recording("first", 1700000000, {"/rec/a1.ts", "/rec/a2.ts"}),
                      Recording("second", 1700003600, {"/rec/b1.ts", "/rec/b2.ts"})};
  video_.SetRecording(new CRecProgInfo(host_.recordings[0]), CString());
  video_.SetPlayList(Files({u"/rec/a1.ts", u"/rec/a2.ts"}), 1);
  video_.PlayNextFile();
  EXPECT_EQ(device_.started, Names({u"/rec/b1.ts"}));
  EXPECT_EQ(video_.playList, Files({u"/rec/b1.ts", u"/rec/b2.ts"}));
  EXPECT_TRUE(video_.recording->IsSameRecording(host_.recordings[1]));
  video_.PlayNextFile();
  video_.PlayNextFile();  // the last recording's last file: stays
  EXPECT_EQ(device_.started, Names({u"/rec/b1.ts", u"/rec/b2.ts"}));
  EXPECT_EQ(video_.playIndex, 1);
  // Previous at the first file goes back to the recording before, first file.
  video_.PlayPreviousFile();
  video_.PlayPreviousFile();
  EXPECT_EQ(device_.started.back(), u"/rec/a1.ts");
  EXPECT_TRUE(video_.recording->IsSameRecording(host_.recordings[0]));
}

TEST_F(PlayListTest, WhatTheMainWindowIsToldAboutEachFile) {
  struct Case {
    const char* name;
    bool recording;
    bool next;      // PlayNextFile, else PlayPreviousFile
    int index;      // the file that is started
    bool fails;
    bool fileState;  // the recording's flag for that file
    UINT message;   // 0: nothing
    LPARAM lParam;
  };
  static constexpr Case kCases[] = {
      {"recording file started, flag clear", true, true, 1, false, false, WM_RECFILE_PLAY_STATUS, 1 | 0x10000},
      {"recording file started, flag set", true, true, 1, false, true, 0, 0},
      {"recording file failed", true, true, 2, true, true, WM_RECFILE_PLAY_STATUS, 2},
      {"recording's first file failed", true, false, 0, true, true, WM_FILE_PLAY_FAILED, 0},
      {"file failed", false, true, 1, true, true, WM_FILE_PLAY_FAILED, 1},
      {"file started by next", false, true, 1, false, true, WM_PLAY_ITEM_CHANGED, 0},
      {"file started by previous", false, false, 1, false, true, 0, 0},
  };
  const auto files = Files({u"/rec/x0.ts", u"/rec/x1.ts", u"/rec/x2.ts"});
  for (const Case& c : kCases) {
    CRecProgInfo record = Recording("x", 1700000000, {"/rec/x0.ts", "/rec/x1.ts", "/rec/x2.ts"});
    record.files[static_cast<size_t>(c.index)].state = c.fileState;
    video_.SetRecording(c.recording ? new CRecProgInfo(record) : nullptr, CString());
    video_.SetPlayList(files, c.next ? c.index - 1 : c.index + 1);
    device_.failingFiles.clear();
    if (c.fails) device_.failingFiles.insert(files[static_cast<size_t>(c.index)].str());
    host_.Drain();
    if (c.next) video_.PlayNextFile();
    else video_.PlayPreviousFile();
    EXPECT_EQ(video_.playIndex, c.index) << c.name;
    std::vector<Posted> expected;
    if (c.message == WM_PLAY_ITEM_CHANGED) expected.push_back({c.message, 0, 0});
    else if (c.message != 0) expected.push_back({c.message, reinterpret_cast<WPARAM>(&video_), c.lParam});
    EXPECT_EQ(host_.Drain(), expected) << c.name;
  }
}

TEST_F(PlayListTest, StartedFileDecidesAudioOnly) {
  video_.SetPlayList(Files({u"song.mp3", u"film.ts"}), 0);
  device_.rendererWindow = nullptr;
  video_.PlayNextFile();
  EXPECT_TRUE(video_.IsAudioOnly());
  device_.rendererWindow = host_.main.GetSafeHwnd();
  video_.PlayPreviousFile();
  EXPECT_FALSE(video_.IsAudioOnly());
}

TEST_F(PlayListTest, CatalogueEntryIsReplacedInPlace) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("playlist-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const CString catalogue((folder / "RecVideo.dat").string().c_str());
  const CRecProgInfo records[] = {Recording("one", 1700000000, {"/rec/1.ts"}),
                                  Recording("two", 1700003600, {"/rec/2a.ts", "/rec/2b.ts"}),
                                  Recording("three", 1700007200, {"/rec/3.ts"})};
  for (const CRecProgInfo& record : records) ASSERT_TRUE(AppendRecProgInfo(catalogue, record));

  // The user kept the second recording but its second file did not start.
  auto* mine = new CRecProgInfo(records[1]);
  mine->files[1].state = false;
  video_.SetRecording(mine, catalogue);
  EXPECT_TRUE(video_.UpdateCatalogueEntry());
  RecProgInfoList reread;
  ASSERT_EQ(ReadRecCatalogue(catalogue, reread).status, StoredFileLoad::whole);
  ASSERT_EQ(reread.size(), 3u);
  EXPECT_FALSE(reread[1]->files[1].state);
  EXPECT_TRUE(reread[1]->files[0].state);
  EXPECT_TRUE(reread[0]->IsSameRecording(records[0]));
  EXPECT_TRUE(reread[2]->IsSameRecording(records[2]));

  // A file taken out of the list (the page's answer to a file that does not play) still finds
  // its recording, whose file paths no longer all agree, and the others stay whole.
  auto* shorter = new CRecProgInfo(records[1]);
  shorter->files.erase(shorter->files.begin());
  video_.SetRecording(shorter, catalogue);
  EXPECT_TRUE(video_.UpdateCatalogueEntry());
  reread.clear();
  ASSERT_EQ(ReadRecCatalogue(catalogue, reread).status, StoredFileLoad::whole);
  ASSERT_EQ(reread.size(), 3u);
  ASSERT_EQ(reread[1]->files.size(), 1u);
  EXPECT_EQ(reread[1]->files[0].path, CString(u"/rec/2b.ts"));
  EXPECT_TRUE(reread[0]->IsSameRecording(records[0]));
  EXPECT_TRUE(reread[2]->IsSameRecording(records[2]));

  // A recording the catalogue does not hold leaves it as it is; so does a missing catalogue.
  video_.SetRecording(new CRecProgInfo(Recording("four", 1700010800, {"/rec/4.ts"})), catalogue);
  EXPECT_FALSE(video_.UpdateCatalogueEntry());
  video_.SetRecording(new CRecProgInfo(records[0]), CString((folder / "none.dat").string().c_str()));
  EXPECT_FALSE(video_.UpdateCatalogueEntry());
  EXPECT_FALSE(std::filesystem::exists(folder / "none.dat"));
  std::filesystem::remove_all(folder);
}

}  // namespace

}  // namespace video_playlist_test
