// Thumbnails: the frame's alpha premultiplies the colours and gives its shape; a frame of another
// size is fitted; a large JPEG decoded at a reduced size comes within one level of a full decode;
// the worker lets the list lock go while it decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/avinput/av_input.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/testing/eventually.h"
#include "player/pages/media/image_files.h"
#include "player/pages/media/tests/temp_tree.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/thumbnail.h"
#include "player/pages/media/thumbnail_worker.h"
#include "player/ui/controls/lists/icon_list.h"

namespace thumbnail_test {

namespace {

void MakePicture(const TempTree& tree, const std::string& name, const std::string& args) {
  const std::string command = "convert " + args + " '" + tree.Native(name) + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A 32-bit top-down section of the size with alpha from `alpha(x, y)` over black (premultiplied).
HBITMAP MakeFrame(int size, int (*alpha)(int, int)) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP frame = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) p[y * size + x] = static_cast<uint32_t>(alpha(x, y)) << 24;
  }
  return frame;
}

std::vector<uint32_t> Pixels(HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS), height);
  return pixels;
}

TEST(Thumbnail, TheFramesAlphaShapesAndPremultipliesTheColours) {
  TempTree tree;
  MakePicture(tree, "p.png", "-size 300x200 gradient:'rgb(250,120,40)'-'rgb(30,200,230)'");
  HBITMAP square = MakePictureThumbnail(tree.Path("p.png"), nullptr);
  ASSERT_NE(square, nullptr);
  BITMAP plain{};
  GetObjectW(square, sizeof plain, &plain);
  EXPECT_EQ(plain.bmBitsPixel, 24);  // without a frame: square, no alpha
  const std::vector<uint32_t> reference = Pixels(square, kThumbnailSize, kThumbnailSize);

  HBITMAP frame = MakeFrame(kThumbnailSize, [](int x, int y) { return (x * 255 / 149 + y) % 256; });
  HBITMAP shaped = MakePictureThumbnail(tree.Path("p.png"), frame);
  ASSERT_NE(shaped, nullptr);
  const std::vector<uint32_t> frameAlpha = Pixels(frame, kThumbnailSize, kThumbnailSize);
  const std::vector<uint32_t> out = Pixels(shaped, kThumbnailSize, kThumbnailSize);
  int wrong = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t alpha = frameAlpha[i] >> 24;
    uint32_t expected = alpha << 24;
    for (int shift : {0, 8, 16}) expected |= (((reference[i] >> shift) & 0xFF) * alpha / 255) << shift;
    if (out[i] != expected && ++wrong < 5) {
      ADD_FAILURE() << "pixel " << i << ": " << std::hex << out[i] << " not " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  DeleteObject(square);
  DeleteObject(shaped);
  DeleteObject(frame);
}

TEST(Thumbnail, AFrameOfAnotherSizeIsFittedToTheThumbnail) {
  HBITMAP small = MakeFrame(75, [](int, int) { return 128; });
  HBITMAP fitted = FitThumbnailFrame(small);
  ASSERT_NE(fitted, nullptr);
  EXPECT_NE(fitted, small);
  BITMAP info{};
  GetObjectW(fitted, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, kThumbnailSize);
  EXPECT_EQ(info.bmHeight, kThumbnailSize);
  EXPECT_EQ(info.bmBitsPixel, 32);
  for (uint32_t p : Pixels(fitted, kThumbnailSize, kThumbnailSize)) ASSERT_EQ(p >> 24, 128u);
  HBITMAP exact = MakeFrame(kThumbnailSize, [](int, int) { return 255; });
  EXPECT_EQ(FitThumbnailFrame(exact), exact);
  EXPECT_EQ(FitThumbnailFrame(nullptr), nullptr);
  DeleteObject(fitted);
  DeleteObject(small);
  DeleteObject(exact);
}

// The bicubic step to 150 x 150 on a 32-bit bitmap (no 5-6-5 rounding), as 0x00RRGGBB.
std::vector<uint32_t> Bicubic(Gdiplus::Bitmap* source) {
  Gdiplus::Bitmap scaled(kThumbnailSize, kThumbnailSize, Gdiplus::PixelFormat32bppARGB);
  {
    Gdiplus::Graphics graphics(&scaled);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(source, 0.0f, 0.0f, static_cast<Gdiplus::REAL>(kThumbnailSize),
                       static_cast<Gdiplus::REAL>(kThumbnailSize));
  }
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kThumbnailSize; ++y) {
    for (int x = 0; x < kThumbnailSize; ++x) {
      Gdiplus::Color c;
      scaled.GetPixel(x, y, &c);
      pixels.push_back((static_cast<uint32_t>(c.GetR()) << 16) | (static_cast<uint32_t>(c.GetG()) << 8) | c.GetB());
    }
  }
  return pixels;
}

TEST(Thumbnail, ALargeJpegIsDecodedReducedAndComesWithinOneLevelOfAFullDecode) {
  TempTree tree;
  struct Case {
    const char* name;
    const char* args;
    int width, height;  // of the decode the thumbnail starts from
  };
  static constexpr Case kCases[] = {
      // 1/8 gives 500 x 375
      {"wide.jpg", "-size 4000x3000 gradient:'rgb(250,120,40)'-'rgb(30,200,230)' -quality 95", 500, 375},
      {"across.jpg", "-size 3000x4000 gradient:'rgb(250,120,40)'-'rgb(30,200,230)' -rotate 90 -quality 95", 500, 375},
      // 1/8 gives 1000 x 375
      {"panorama.jpg", "-size 3000x8000 gradient:'rgb(250,120,40)'-'rgb(30,200,230)' -rotate 90 -quality 95", 1000, 375},
      // 1/4 gives 350 x 325
      {"mid.jpg", "-size 1400x1300 gradient:'rgb(20,60,200)'-'rgb(240,240,10)' -quality 95", 350, 325},
      {"tall.png", "-size 100x2000 gradient:red-blue", 100, 2000},       // no reduced decode but JPEG's
      {"small.jpg", "-size 500x400 gradient:red-blue -quality 95", 500, 400},  // not twice 300 at 1/2
  };
  for (const Case& c : kCases) {
    MakePicture(tree, c.name, c.args);
    std::unique_ptr<Gdiplus::Bitmap> reduced(LoadThumbnailSource(tree.Path(c.name)));
    ASSERT_NE(reduced, nullptr) << c.name;
    EXPECT_EQ(static_cast<int>(reduced->GetWidth()), c.width) << c.name;
    EXPECT_EQ(static_cast<int>(reduced->GetHeight()), c.height) << c.name;
    int type = 0;
    std::unique_ptr<Gdiplus::Bitmap> full(GetImageFileType(tree.Path(c.name), &type));
    ASSERT_NE(full, nullptr) << c.name;
    const std::vector<uint32_t> a = Bicubic(reduced.get());
    const std::vector<uint32_t> b = Bicubic(full.get());
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
      }
    }
    EXPECT_LE(worst, 1) << c.name;
  }
}

TEST(Thumbnail, APictureThatDoesNotLoadGivesNoThumbnail) {
  TempTree tree;
  tree.File("broken.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "cut short");
  tree.File("empty.png", "");
  EXPECT_EQ(MakePictureThumbnail(tree.Path("broken.jpg"), nullptr), nullptr);
  EXPECT_EQ(MakePictureThumbnail(tree.Path("empty.png"), nullptr), nullptr);
  EXPECT_EQ(MakePictureThumbnail(tree.Path("missing.gif"), nullptr), nullptr);
}

// A maker whose decode is held until the test lets it go.
struct HeldDecode {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
};
HeldDecode held;

HBITMAP HeldMaker(const CString&, HBITMAP) {
  std::unique_lock guard(held.lock);
  held.entered = true;
  held.changed.notify_all();
  held.changed.wait(guard, [] { return held.released; });
  return CreateBitmap(4, 4, 1, 32, nullptr);
}

// A decode that would go on for a long while, each open well inside its deadline: only the
// worker's stop ends it. What the last open answered, and whether reading began.
std::atomic<int> lastOpen{1};
std::atomic<bool> reading{false};
HBITMAP ReadingMaker(const CString& path, HBITMAP) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int result = 0;
  while (result == 0 && std::chrono::steady_clock::now() < until) {
    AvInput input;
    result = input.Open(path.ToUtf8());
    reading = true;
  }
  lastOpen = result;
  return nullptr;
}

std::atomic<int> made{0};
HBITMAP CountingMaker(const CString&, HBITMAP) {
  ++made;
  return CreateBitmap(4, 4, 1, 32, nullptr);
}

// A picture list whose rows show the placeholder, and the steps the page takes with its worker.
class ThumbnailWorkerTest : public ::testing::Test {
 protected:
  static constexpr int kPlaceholder = 3;
  static constexpr int kFirstSlot = 10;

  // Rows p0.jpg … p<rows-1>.jpg, each on the placeholder.
  void AddPictures(int rows) {
    for (int i = 0; i < rows; ++i) {
      items_.push_back(std::make_unique<CFsBase>(FILETIME{}));
      items_.back()->path = CString(u"/pictures/p") + CString(std::to_string(i).c_str()) + CString(u".jpg");
      ASSERT_EQ(list_.InsertItem(i, u"p"), i);
      list_.SetItemState(i, kPlaceholder, kPlaceholder + 1);
      list_.SetItemData(i, reinterpret_cast<DWORD_PTR>(items_.back().get()));
    }
  }

  // The list shown from `top`: the worker follows, finishes and its thumbnails go in.
  void ShowFrom(CThumbnailWorker& worker, int top, bool restart) {
    worker.Follow(top, &list_, &listLock_, nullptr, restart);
    ASSERT_TRUE(Eventually([&] { return !worker.Running(); }));
    worker.InstallReady(&list_, &listLock_);
  }

  std::vector<int> MadeRows() {
    std::vector<int> rows;
    for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
      int state = -1;
      list_.GetItemState(row, &state, nullptr);
      if (state >= kFirstSlot) rows.push_back(row);
    }
    return rows;
  }

  static std::vector<int> Range(int from, int to) {
    std::vector<int> rows;
    for (int row = from; row < to; ++row) rows.push_back(row);
    return rows;
  }

  CFont font_;  // outlives the list, which does not own it
  CIconList list_;
  std::vector<std::unique_ptr<CFsBase>> items_;
  std::mutex listLock_;
};

// While the worker decodes a picture, the window's thread takes the list lock and changes the
// list (a folder row comes in before the picture's); the thumbnail then goes to the picture's row.
TEST_F(ThumbnailWorkerTest, TheListLockIsFreeWhileAPictureDecodes) {
  {
    std::lock_guard guard(held.lock);
    held.entered = held.released = false;
  }
  CFsBase picture(FILETIME{});
  picture.path = u"/pictures/held.jpg";
  CFsBase folder(FILETIME{});
  folder.path = u"/pictures/Holidays";
  folder.folder = 1;
  ASSERT_EQ(list_.InsertItem(0, u"held.jpg"), 0);
  list_.SetItemState(0, kPlaceholder, kPlaceholder + 1);
  list_.SetItemData(0, reinterpret_cast<DWORD_PTR>(&picture));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, HeldMaker);
  worker.Start(&list_, &listLock_, nullptr);
  {
    std::unique_lock guard(held.lock);
    held.changed.wait(guard, [] { return held.entered; });
  }
  const bool taken = listLock_.try_lock();
  EXPECT_TRUE(taken) << "the worker holds the list lock through the decode";
  if (taken) {
    ASSERT_EQ(list_.InsertItem(0, u"Holidays"), 0);
    list_.SetItemState(0, 1, 2);
    list_.SetItemData(0, reinterpret_cast<DWORD_PTR>(&folder));
    listLock_.unlock();
  }
  {
    std::lock_guard guard(held.lock);
    held.released = true;
  }
  held.changed.notify_all();
  worker.Stop();
  EXPECT_EQ(worker.InstallReady(&list_, &listLock_), 1);
  const int pictureRow = taken ? 1 : 0;
  int state = -1;
  list_.GetItemState(pictureRow, &state, nullptr);
  EXPECT_EQ(state, kFirstSlot);
  EXPECT_EQ(worker.NextSlot(), kFirstSlot + 1);
}

// A folder far larger than the screen keeps only the thumbnails around the shown rows: scrolled
// away, the farthest go back to the placeholder and their slots serve the new ones; scrolled
// back, they are made again. (Every row kept its bitmap until the page was left.)
TEST_F(ThumbnailWorkerTest, OnlyTheThumbnailsAroundTheShownRowsAreKept) {
  constexpr int kKept = 8;
  ASSERT_NO_FATAL_FAILURE(AddPictures(100));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, CountingMaker);
  worker.SetKeptLimit(kKept);
  made = 0;

  ASSERT_NO_FATAL_FAILURE(ShowFrom(worker, 0, true));
  EXPECT_EQ(MadeRows(), Range(0, kKept)) << "the worker stops past the kept window";
  EXPECT_EQ(made.load(), kKept);

  ASSERT_NO_FATAL_FAILURE(ShowFrom(worker, 50, false));
  // A quarter of the window above the shown rows, the rest below; the first rows let go.
  EXPECT_EQ(MadeRows(), Range(50 - kKept / 4, 50 - kKept / 4 + kKept));
  EXPECT_EQ(worker.KeptCount(), kKept);
  // One batch goes in before the farthest are let go: at most twice the kept number of slots.
  const int slots = worker.NextSlot();
  EXPECT_LE(slots, kFirstSlot + 2 * kKept);
  int state = -1;
  list_.GetItemState(0, &state, nullptr);
  EXPECT_EQ(state, kPlaceholder);

  ASSERT_NO_FATAL_FAILURE(ShowFrom(worker, 0, false));
  EXPECT_EQ(MadeRows(), Range(0, kKept)) << "rows shown again get their thumbnails again";
  EXPECT_EQ(made.load(), 3 * kKept);
  EXPECT_EQ(worker.NextSlot(), slots) << "the slots let go are used again";
  worker.Stop();
}

// Scrolled down a few rows at a time, each picture is made once: the rows just made below the
// shown ones stay. (Measured from the top row, the farthest were those just made below it, so
// each went back to the placeholder and was made again a step later.)
TEST_F(ThumbnailWorkerTest, ScrollingDownMakesEachThumbnailOnce) {
  constexpr int kRows = 100;
  constexpr int kKept = 16;
  ASSERT_NO_FATAL_FAILURE(AddPictures(kRows));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, CountingMaker);
  worker.SetKeptLimit(kKept);
  for (const int step : {1, 4, 7}) {
    worker.Reset();
    for (int row = 0; row < kRows; ++row) list_.SetItemState(row, kPlaceholder, kPlaceholder + 1);
    made = 0;
    for (int top = 0; top < kRows; top += step) {
      ASSERT_NO_FATAL_FAILURE(ShowFrom(worker, top, top == 0));
      ASSERT_LE(worker.KeptCount(), kKept) << "step " << step << " top " << top;
    }
    EXPECT_EQ(made.load(), kRows) << "step " << step;
  }
  worker.Stop();
}

// A re-sort while scrolled down sets the worker's next row back to 0: the rows above its window
// are passed over, not made only to be let go at once.
TEST_F(ThumbnailWorkerTest, ARestartFromTheFirstRowMakesOnlyTheWindow) {
  constexpr int kKept = 8;
  ASSERT_NO_FATAL_FAILURE(AddPictures(60));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, CountingMaker);
  worker.SetKeptLimit(kKept);
  made = 0;
  for (const int top : {0, 40}) ASSERT_NO_FATAL_FAILURE(ShowFrom(worker, top, top == 0));
  ASSERT_EQ(made.load(), 2 * kKept);
  {
    std::lock_guard guard(listLock_);
    worker.SetNextRow(0);
  }
  worker.Start(&list_, &listLock_, nullptr);
  ASSERT_TRUE(Eventually([&] { return !worker.Running(); }));
  worker.InstallReady(&list_, &listLock_);
  EXPECT_EQ(made.load(), 2 * kKept) << "rows above the window were made again";
  EXPECT_EQ(worker.KeptCount(), kKept);
  worker.Stop();
}

// The list scrolls just as the worker has found its window done: held between that finding and
// its end, the worker is asked for the new window, which is then made. (The running flag was
// cleared after the list lock was let go, so the request found it running and was lost.)
TEST_F(ThumbnailWorkerTest, ARequestAsTheWorkerEndsIsNotLost) {
  constexpr int kKept = 8;
  ASSERT_NO_FATAL_FAILURE(AddPictures(40));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, CountingMaker);
  worker.SetKeptLimit(kKept);
  made = 0;
  std::mutex holdLock;
  std::condition_variable holdChanged;
  int ends = 0;
  bool released = false;
  worker.SetEndHoldForTest([&] {
    std::unique_lock guard(holdLock);
    ++ends;
    holdChanged.notify_all();
    holdChanged.wait(guard, [&] { return released; });
  });
  worker.Follow(0, &list_, &listLock_, nullptr, true);
  {
    std::unique_lock guard(holdLock);
    holdChanged.wait(guard, [&] { return ends == 1; });
  }
  ASSERT_EQ(made.load(), kKept);
  worker.Follow(20, &list_, &listLock_, nullptr, false);
  {
    std::lock_guard guard(holdLock);
    released = true;
  }
  holdChanged.notify_all();
  ASSERT_TRUE(Eventually([&] { return !worker.Running(); }));
  worker.Stop();
  worker.InstallReady(&list_, &listLock_);
  EXPECT_EQ(made.load(), 2 * kKept) << "the request made while the worker ended was lost";
  EXPECT_EQ(MadeRows(), Range(20 - kKept / 4, 20 - kKept / 4 + kKept));
}

// Leaving a page stops its worker: the file the worker is reading gives up at once rather than
// holding the window's thread for the rest of its deadline.
TEST_F(ThumbnailWorkerTest, StoppingEndsTheFileBeingRead) {
  TempTree tree;
  const std::string clip = tree.Native("clip.mkv");
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v mpeg4 '" + clip + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  items_.push_back(std::make_unique<CFsBase>(FILETIME{}));
  items_.back()->path = tree.Path("clip.mkv");
  ASSERT_EQ(list_.InsertItem(0, u"clip"), 0);
  list_.SetItemState(0, kPlaceholder, kPlaceholder + 1);
  list_.SetItemData(0, reinterpret_cast<DWORD_PTR>(items_.back().get()));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, ReadingMaker);
  worker.Follow(0, &list_, &listLock_, nullptr, true);
  ASSERT_TRUE(Eventually([] { return reading.load(); }));
  worker.Stop();
  EXPECT_LT(lastOpen.load(), 0) << "the stop did not reach the open file";
}

// A list laid out on the screen keeps the thumbnails of a screen above the shown one, it and two
// below, however large the set limit: the memory follows what shows, not the folder.
TEST_F(ThumbnailWorkerTest, TheKeptThumbnailsAreBoundByTheShownIcons) {
  constexpr int kRows = 400;
  LOGFONTW lf{};
  lf.lfHeight = -20;
  const char16_t face[] = u"DejaVu Sans";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  ASSERT_TRUE(font_.CreateFontIndirect(&lf));
  list_.SetDesignSize(1000, 700);
  auto* cell = new CBitmap;
  ASSERT_TRUE(cell->CreateBitmap(kThumbnailSize, kThumbnailSize, 1, 32, nullptr));
  list_.SetStateBitmap(0, cell);
  list_.SetFont(&font_);
  const int shown = list_.GetVisibleRows();
  ASSERT_GT(shown, 0);
  ASSERT_LT(CThumbnailWorker::kScreensKept * shown, CThumbnailWorker::kKeptThumbnails);
  ASSERT_NO_FATAL_FAILURE(AddPictures(kRows));
  CThumbnailWorker worker(kPlaceholder, kFirstSlot, CountingMaker);
  made = 0;
  const int kept = CThumbnailWorker::kScreensKept * shown;
  // Down past the middle and back up a screen, so the window lies wholly within the rows.
  std::vector<int> tops;
  for (int top = 0; top < kRows / 2; top += shown) tops.push_back(top);
  tops.push_back(tops.back() - shown);
  for (const int top : tops) {
    ASSERT_NO_FATAL_FAILURE(ShowFrom(worker, top, top == 0));
    ASSERT_LE(worker.KeptCount(), kept) << "top " << top;
  }
  const int top = tops.back();
  EXPECT_EQ(MadeRows(), Range(std::max(0, top - shown), std::min(kRows, top - shown + kept)))
      << "a screen above the shown rows, they and two below";
  // The slots let go are used again: never more than the kept number and one screen's batch.
  EXPECT_LE(worker.NextSlot() - kFirstSlot, kept + shown);
  worker.Stop();
}

// Each picture's thumbnail is 150 x 150 whatever its shape and the way it is decoded, and it is
// the right way up and round: the four quadrants keep their colours in their places.
TEST(Thumbnail, ThumbnailsAreTheirSizeAndTheRightWayUp) {
  TempTree tree;
  struct Case {
    const char* name;
    int width, height;
    const char* options;
  };
  static constexpr Case kCases[] = {
      {"wide.jpg", 4000, 3000, "-quality 95"},  // decoded at 1/8
      {"tall.jpg", 1200, 1600, "-quality 95"},  // at 1/2
      {"small.jpg", 320, 200, "-quality 95"},   // whole
      {"plain.png", 640, 480, ""},              // not a JPEG
      {"narrow.bmp", 90, 300, "-define bmp:format=bmp3 -type truecolor"},  // the BMP header reader's
  };
  // Red top left, green top right, blue bottom left, white bottom right.
  const uint32_t kQuadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (const Case& c : kCases) {
    const std::string quadrant = " -size " + std::to_string(c.width / 2) + "x" + std::to_string(c.height / 2);
    MakePicture(tree, c.name,
                "\\( " + quadrant + " xc:red" + quadrant + " xc:lime +append \\) \\( " + quadrant + " xc:blue" +
                    quadrant + " xc:white +append \\) -append " + c.options);
    HBITMAP thumbnail = MakePictureThumbnail(tree.Path(c.name), nullptr);
    ASSERT_NE(thumbnail, nullptr) << c.name;
    BITMAP info{};
    GetObjectW(thumbnail, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, kThumbnailSize) << c.name;
    EXPECT_EQ(std::abs(info.bmHeight), kThumbnailSize) << c.name;
    const std::vector<uint32_t> pixels = Pixels(thumbnail, kThumbnailSize, kThumbnailSize);
    const int quarter = kThumbnailSize / 4, threeQuarters = kThumbnailSize - quarter;
    const POINT kCentres[4] = {{quarter, quarter}, {threeQuarters, quarter}, {quarter, threeQuarters},
                               {threeQuarters, threeQuarters}};
    for (int q = 0; q < 4; ++q) {
      const uint32_t p = pixels[static_cast<size_t>(kCentres[q].y) * kThumbnailSize + kCentres[q].x] & 0xFFFFFF;
      for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((p >> shift) & 0xFF), want = static_cast<int>((kQuadrants[q] >> shift) & 0xFF);
        EXPECT_LE(std::abs(got - want), 24) << c.name << " quadrant " << q << ": " << std::hex << p;
      }
    }
    DeleteObject(thumbnail);
  }
}

// A damaged JPEG gives no thumbnail (the row keeps its placeholder) or a picture of the right
// size, never a crash or a read past what the file holds: cut short at several places, a scan
// with bytes overwritten, a header that claims more pixels than the limit or none at all.
TEST(Thumbnail, ADamagedJpegGivesNoThumbnailOrAWholeOneNeverACrash) {
  TempTree tree;
  MakePicture(tree, "good.jpg", "-size 2400x1800 -seed 5 plasma:fractal -quality 85");
  std::string good;
  {
    std::ifstream in(tree.Native("good.jpg"), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(good.size(), 10000u);
  const size_t sof = good.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const size_t sos = good.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  struct Case {
    std::string name;
    std::string bytes;
    bool mayLoad;  // the decoder may carry on over the damage and give a whole picture
  };
  std::vector<Case> cases;
  for (const size_t cut : {sos + 4, sos + 200, good.size() / 2, good.size() - 2}) {
    // Only the end marker missing: every scan is there, so a decoder may show it whole.
    cases.push_back({"cut" + std::to_string(cut) + ".jpg", good.substr(0, cut), cut == good.size() - 2});
  }
  std::string overwritten = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 4000; ++i) overwritten[i] = static_cast<char>(i * 37);
  cases.push_back({"overwritten.jpg", overwritten, true});
  std::string huge = good;  // 60000 x 60000: over the pixel limit
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0xEA);
  huge[sof + 6] = huge[sof + 8] = static_cast<char>(0x60);
  cases.push_back({"huge.jpg", huge, false});
  std::string empty = good;  // no width
  empty[sof + 7] = empty[sof + 8] = 0;
  cases.push_back({"nowidth.jpg", empty, false});
  for (const Case& c : cases) {
    tree.File(c.name, c.bytes);
    HBITMAP thumbnail = MakePictureThumbnail(tree.Path(c.name), nullptr);
    if (!c.mayLoad) {
      EXPECT_EQ(thumbnail, nullptr) << c.name;
    } else if (thumbnail != nullptr) {
      BITMAP info{};
      GetObjectW(thumbnail, sizeof info, &info);
      EXPECT_EQ(info.bmWidth, kThumbnailSize) << c.name;
    }
    if (thumbnail != nullptr) DeleteObject(thumbnail);
  }
}

}  // namespace

}  // namespace thumbnail_test
