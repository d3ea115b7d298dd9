// The video pages on the headless frame with a real configuration store, over clips ffmpeg makes
// once per run (a moving test pattern with a tone, in the containers the library lists), and a
// main window that plays what the pages hand it as the test says.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/dshow/mediadet/media_det.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/tests/picture_fixture.h"
#include "player/pages/media/thumbnail_worker.h"
#include "player/ui/controls/lists/icon_list.h"
#include "player/pages/media/video/video_host.h"

// The picture test's frame, playing files as the test says.
class VideoHostFrame : public HostFrame, public IVideoHost {
 public:
  using HostFrame::HostFrame;
  IVideoHost* GetVideoHost() override { return this; }
  int StartVideoPlayback(const RECT&, const std::vector<std::u16string>& files) override {
    for (const std::u16string& file : files) played.push_back(CString(file.c_str()).ToUtf8());
    return playResult;
  }
  int StartDvdPlayback(const RECT&, const std::u16string& path) override {
    dvdPlayed.push_back(CString(path.c_str()).ToUtf8());
    return dvdStart ? dvdStart(path) : dvdResult;
  }
  int ClosePipOf(int owner) override {
    calls.push_back("ClosePipOf " + std::to_string(owner));
    return pipClosed;
  }
  int CloseCurrentPipWindow() override {
    calls.push_back("CloseCurrentPipWindow");
    return pipClosed;
  }
  std::vector<std::string> played;
  std::vector<std::string> dvdPlayed;
  int pipClosed = 1;
  int dvdResult = 1;
  // Answers a DVD start instead of dvdResult when set (a test's graph for the disc).
  std::function<int(const std::u16string& path)> dvdStart;
  int playResult = 1;
};

struct VideoClip {
  const char* name;
  const char* encode;  // ffmpeg output options
  bool video;
};

// Every container the library lists; the names sort in this order.
inline constexpr VideoClip kVideoClips[] = {
    {"a_clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac", true},
    {"b_clip.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis", true},
    {"c_clip.avi", "-c:v mpeg4 -q:v 2 -c:a mp3", true},
    {"d_clip.mpg", "-c:v mpeg2video -q:v 2 -c:a mp2", true},
    {"e_tune.m4a", "-vn -c:a aac", false},
    {"f_CLIP.MP4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -an", true},
};
inline constexpr char16_t kVideoPatterns[] = u"*.mp4#*.mkv#*.avi#*.mpg#*.m4a";

// The clips, made once per process into a folder of their own; copied where a test wants them.
inline const std::filesystem::path& VideoClipFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = std::filesystem::path(::testing::TempDir()) / "corvexa-video-clips";
    std::filesystem::create_directories(made);
    for (const VideoClip& clip : kVideoClips) {
      if (std::filesystem::exists(made / clip.name)) continue;
      const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 1 " +
                                  std::string(clip.encode) + " '" + (made / clip.name).string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return made;
  }();
  return folder;
}

inline std::string CaptureOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
  pclose(pipe);
  return out;
}

class VideoPageTest : public PictureTest {
 protected:
  static void SetUpTestSuite() {
    PictureTest::SetUpTestSuite();
    ASSERT_EQ(RegisterMediaDetClass(), S_OK);
  }
  void SetUp() override {
    PictureTest::SetUp();
    // The picture fixture's frame is replaced by one that plays files.
    MediaPageTest::TearDown();
    holder_ = OpenSkin(1033, 0);
    ASSERT_NE(holder_, nullptr);
    video_ = new VideoHostFrame(holder_.get(), 1280, 1024);
    frame_.reset(video_);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &MediaFactory());
    frame_->SetLinker(linker_.get());
    frame_->configure = store_.get();
    frame_->appFolder = tree_.Path("app");
    tree_.Folder("videos");
    ASSERT_EQ(store_->SetVideoPath(tree_.Path("videos")), 0);
    SetRootText(u"VideoPlaybackSupport", kVideoPatterns);
  }
  void Clip(const std::string& name, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(tree_.Native(to)).parent_path());
    std::filesystem::copy_file(VideoClipFolder() / name, tree_.Native(to));
  }
  void AllClips(const std::string& folder) {
    for (const VideoClip& clip : kVideoClips) Clip(clip.name, folder + "/" + clip.name);
  }
  static int State(CIconList* list, int row) {
    int state = -1;
    list->GetItemState(row, &state, nullptr);
    return state;
  }
  static const CFsBase* Item(CIconList* list, int row) { return reinterpret_cast<const CFsBase*>(list->GetItemData(row)); }
  bool WaitForPictures(CThumbnailWorker& worker) {
    return PumpUntil([&] { return !worker.Running(); }) && (PumpPages(), true);
  }
  static void Click(CIconList* list, int row) {
    list->SetCurSel(row);
    NMHDR click{list->m_hWnd, static_cast<UINT_PTR>(list->GetDlgCtrlID()), static_cast<UINT>(-2)};
    list->GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(list->GetDlgCtrlID()), reinterpret_cast<LPARAM>(&click));
  }

  VideoHostFrame* video_ = nullptr;
};
