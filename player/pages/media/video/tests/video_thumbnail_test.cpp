// Still pictures of video files: the first frame against ffmpeg's own at 150 x 150, the frame's
// alpha premultiplied in, nothing for a file without video, and a detector buffer whose header
// or size is wrong refused before a row is read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/testing/eventually.h"
#include "platform/testing/returns_within.h"
#include "platform/testing/scratch_folder.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/thumbnail_worker.h"
#include "player/ui/controls/lists/icon_list.h"
#include "player/pages/media/video/tests/video_fixture.h"
#include "player/pages/media/video/video_thumbnail.h"

namespace video_thumbnail_test {

namespace {

std::vector<uint32_t> Pixels(HBITMAP bitmap) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 150, -150, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(150 * 150);
  EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, 150, pixels.data(), &info, DIB_RGB_COLORS), 150);
  return pixels;
}

int BitsPerPixel(HBITMAP bitmap) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  return info.bmBitsPixel;
}

// A 150 x 150 frame whose alpha falls from 255 at the left to 0 at the right.
HBITMAP RampFrame() {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 150, -150, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP frame = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 150; ++x) p[y * 150 + x] = static_cast<uint32_t>(255 - x * 255 / 149) << 24;
  }
  return frame;
}

class VideoThumbnailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RegisterMediaDetClass(), S_OK); }
  static std::string Path(const char* name) { return (VideoClipFolder() / name).string(); }
};

TEST_F(VideoThumbnailTest, EveryFileWithVideoGetsFfmpegsFirstFrameAndAudioOnlyNone) {
  for (const VideoClip& clip : kVideoClips) {
    SCOPED_TRACE(clip.name);
    HBITMAP picture = MakeVideoThumbnail(CString(Path(clip.name).c_str()), nullptr);
    if (!clip.video) {
      EXPECT_EQ(picture, nullptr);
      continue;
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(BitsPerPixel(picture), 24);  // no frame: opaque
    const std::vector<uint32_t> ours = Pixels(picture);
    DeleteObject(picture);
    const std::string theirs = CaptureOutput("ffmpeg -v error -i '" + Path(clip.name) +
                                             "' -frames:v 1 -vf scale=150:150:flags=bicubic -pix_fmt bgr24 -f rawvideo -");
    ASSERT_EQ(theirs.size(), 150u * 150u * 3u);
    double total = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      const auto* t = reinterpret_cast<const uint8_t*>(theirs.data()) + i * 3;
      total += std::abs(static_cast<int>(ours[i] & 0xFF) - t[0]) + std::abs(static_cast<int>((ours[i] >> 8) & 0xFF) - t[1]) +
               std::abs(static_cast<int>((ours[i] >> 16) & 0xFF) - t[2]);
    }
    EXPECT_LT(total / (150.0 * 150.0 * 3.0), 3.0);
  }
}

// A folder holding a FIFO and a link to an endless device named like videos, beside a clip: the
// worker passes over both at once and thumbnails the clip, so the window's thread that stops it
// when the page is left never waits on them.
TEST_F(VideoThumbnailTest, TheWorkerPassesOverAFifoAndAnEndlessDevice) {
  auto scratch = std::make_shared<ScratchFolder>("video-thumbnail-fifo");
  ASSERT_EQ(::mkfifo((*scratch / "fifo.mkv").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", *scratch / "zero.mpg");
  const std::vector<std::string> paths = {(*scratch / "fifo.mkv").string(), (*scratch / "zero.mpg").string(),
                                          Path("c_clip.avi")};
  auto installed = std::make_shared<std::atomic<int>>(-1);
  // All the worker uses is the call's own: a worker that hangs is left behind with it.
  EXPECT_TRUE(ReturnsWithin([scratch, paths, installed] {
    constexpr int kPlaceholder = 3, kFirstSlot = 10;
    CFont font;  // outlives the list, which does not own it
    CIconList list;
    std::mutex lock;
    std::vector<std::unique_ptr<CFsBase>> items;
    for (size_t i = 0; i < paths.size(); ++i) {
      items.push_back(std::make_unique<CFsBase>(FILETIME{}));
      items.back()->path = CString(paths[i].c_str());
      const int row = static_cast<int>(i);
      list.InsertItem(row, u"v");
      list.SetItemState(row, kPlaceholder, kPlaceholder + 1);
      list.SetItemData(row, reinterpret_cast<DWORD_PTR>(items.back().get()));
    }
    CThumbnailWorker worker(kPlaceholder, kFirstSlot, MakeVideoThumbnail);
    worker.Start(&list, &lock, nullptr);
    Eventually([&] { return !worker.Running(); }, 60000);
    worker.Stop();
    *installed = worker.InstallReady(&list, &lock);
  })) << "the worker or its stop blocked";
  EXPECT_EQ(installed->load(), 1) << "the clip's thumbnail, nothing for the others";
}

TEST_F(VideoThumbnailTest, TheFramesAlphaShapesAndPremultipliesThePicture) {
  HBITMAP frame = RampFrame();
  HBITMAP plain = MakeVideoThumbnail(CString(Path("c_clip.avi").c_str()), nullptr);
  HBITMAP shaped = MakeVideoThumbnail(CString(Path("c_clip.avi").c_str()), frame);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(shaped, nullptr);
  EXPECT_EQ(BitsPerPixel(shaped), 32);
  const std::vector<uint32_t> a = Pixels(plain);
  const std::vector<uint32_t> b = Pixels(shaped);
  for (int x : {0, 40, 75, 120, 149}) {
    const uint32_t alpha = 255 - static_cast<uint32_t>(x) * 255 / 149;
    for (int y : {10, 75, 140}) {
      const uint32_t p = a[static_cast<size_t>(y * 150 + x)], q = b[static_cast<size_t>(y * 150 + x)];
      EXPECT_EQ(q >> 24, alpha) << x << "," << y;
      for (int shift : {0, 8, 16}) EXPECT_EQ((q >> shift) & 0xFF, ((p >> shift) & 0xFF) * alpha / 255) << x << "," << y;
    }
  }
  DeleteObject(plain);
  DeleteObject(shaped);
  DeleteObject(frame);
}

TEST_F(VideoThumbnailTest, ABufferWithAWrongHeaderOrSizeIsRefusedBeforeItsRows) {
  // A good buffer first: 40-byte header, 150 x 150, 24 bits, rows of 452.
  std::vector<char> good(kVideoThumbnailBufferSize, 0x40);
  auto put32 = [](std::vector<char>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto put16 = [](std::vector<char>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  put32(good, 0, 40);
  put32(good, 4, 150);
  put32(good, 8, 150);
  put16(good, 12, 1);
  put16(good, 14, 24);
  put32(good, 16, 0);
  HBITMAP made = VideoThumbnailFromDib(good.data(), good.size(), nullptr);
  ASSERT_NE(made, nullptr);
  DeleteObject(made);
  struct Damage {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
  };
  static constexpr Damage kDamages[] = {
      {"header size", 0, 124, 4}, {"width", 4, 160, 4}, {"height", 8, 149, 4},
      {"planes", 12, 2, 2},       {"bits", 14, 32, 2},  {"compression", 16, 1, 4},
  };
  for (const Damage& d : kDamages) {
    std::vector<char> bad = good;
    if (d.bytes == 4) {
      put32(bad, d.at, d.value);
    } else {
      put16(bad, d.at, static_cast<uint16_t>(d.value));
    }
    EXPECT_EQ(VideoThumbnailFromDib(bad.data(), bad.size(), nullptr), nullptr) << d.what;
  }
  // One byte short of the last row: nothing is read.
  EXPECT_EQ(VideoThumbnailFromDib(good.data(), good.size() - 1, nullptr), nullptr);
  EXPECT_EQ(VideoThumbnailFromDib(nullptr, good.size(), nullptr), nullptr);
}

}  // namespace

}  // namespace video_thumbnail_test
