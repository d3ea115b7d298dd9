// The media detector over clips ffmpeg makes: the streams and their major types as ffprobe lists
// them, the length, and the first picture at 150 x 150 against ffmpeg's own scaled first frame.
#include "platform/dshow/mediadet/media_det.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/uuids.h"
#include "platform/testing/returns_within.h"
#include "platform/testing/scratch_folder.h"

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  pclose(pipe);
  return out;
}

struct Clip {
  const char* name;
  const char* encode;  // ffmpeg output options
  const char* types;   // the streams ffprobe reports, v or a each, in file order
};

// One clip per container the library lists; the picture is a moving test pattern, so a wrong
// frame or a mirrored one shows in the difference.
constexpr Clip kClips[] = {
    {"clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac", "va"},
    {"clip.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis", "va"},
    {"clip.avi", "-c:v mpeg4 -q:v 2 -c:a mp3", "va"},
    {"clip.mpg", "-c:v mpeg2video -q:v 2 -c:a mp2", "va"},
    {"silent.mkv", "-an -c:v mpeg4 -q:v 2", "v"},
    {"tune.m4a", "-vn -c:a aac", "a"},
};

class MediaDetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RegisterMediaDetClass(), S_OK);
    scratch_ = new ScratchFolder("mediadet");
    ASSERT_FALSE(scratch_->Path().empty());
    folder_ = new std::filesystem::path(scratch_->Path());
    for (const Clip& clip : kClips) {
      const std::string command =
          "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 1 " +
          std::string(clip.encode) + " '" + Path(clip.name) + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete scratch_;
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0))); }
  void TearDown() override { CoUninitialize(); }

  static std::string Path(const std::string& name) { return (*folder_ / name).string(); }
  static ComPtr<IMediaDet> Open(const std::string& path, HRESULT* hr) {
    ComPtr<IMediaDet> det;
    EXPECT_EQ(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                               reinterpret_cast<void**>(det.GetAddressOf())),
              S_OK);
    if (det == nullptr) return det;
    const std::u16string wide(path.begin(), path.end());
    BSTR name = SysAllocString(wide.c_str());
    *hr = det->put_Filename(name);
    SysFreeString(name);
    return det;
  }
  // The stream whose major type is video, selected; -1 without one.
  static int SelectVideo(IMediaDet* det) {
    LONG count = 0;
    if (FAILED(det->get_OutputStreams(&count))) return -1;
    for (LONG i = 0; i < count; ++i) {
      GUID type{};
      if (SUCCEEDED(det->put_CurrentStream(i)) && SUCCEEDED(det->get_StreamType(&type)) && type == MEDIATYPE_Video) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  static ScratchFolder* scratch_;
  static std::filesystem::path* folder_;
};
ScratchFolder* MediaDetTest::scratch_ = nullptr;
std::filesystem::path* MediaDetTest::folder_ = nullptr;

TEST_F(MediaDetTest, StreamsAndTypesAreThoseFfprobeLists) {
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    HRESULT hr = E_FAIL;
    ComPtr<IMediaDet> det = Open(Path(clip.name), &hr);
    ASSERT_NE(det, nullptr);
    ASSERT_EQ(hr, S_OK);
    const std::string probed =
        Capture("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + Path(clip.name) + "'");
    // ffprobe prints "video" and "audio": the first letter of each line.
    std::string firstLetters;
    bool lineStart = true;
    for (char c : probed) {
      if (lineStart && (c == 'v' || c == 'a')) firstLetters += c;
      lineStart = c == '\n';
    }
    EXPECT_EQ(firstLetters, clip.types);
    LONG count = 0;
    ASSERT_EQ(det->get_OutputStreams(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(firstLetters.size()));
    for (LONG i = 0; i < count; ++i) {
      GUID type{};
      ASSERT_EQ(det->put_CurrentStream(i), S_OK);
      ASSERT_EQ(det->get_StreamType(&type), S_OK);
      EXPECT_EQ(type, firstLetters[static_cast<size_t>(i)] == 'v' ? MEDIATYPE_Video : MEDIATYPE_Audio) << i;
      double length = 0;
      ASSERT_EQ(det->get_StreamLength(&length), S_OK);
      EXPECT_NEAR(length, 1.0, 0.1) << i;
    }
    EXPECT_EQ(det->put_CurrentStream(count), E_INVALIDARG);
    EXPECT_EQ(det->put_CurrentStream(-1), E_INVALIDARG);
  }
}

TEST_F(MediaDetTest, TheFirstPictureMatchesFfmpegsFirstFrameAt150) {
  constexpr LONG kSide = 150;
  constexpr LONG kRow = 452;
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    HRESULT hr = E_FAIL;
    ComPtr<IMediaDet> det = Open(Path(clip.name), &hr);
    ASSERT_EQ(hr, S_OK);
    const int video = SelectVideo(det.Get());
    LONG size = 0;
    if (video < 0) {
      // Audio only: the audio stream gives no picture.
      ASSERT_EQ(det->put_CurrentStream(0), S_OK);
      EXPECT_TRUE(FAILED(det->GetBitmapBits(0.0, &size, nullptr, kSide, kSide)));
      continue;
    }
    ASSERT_EQ(det->GetBitmapBits(0.0, &size, nullptr, kSide, kSide), S_OK);
    ASSERT_EQ(size, 40 + kRow * kSide);
    std::vector<char> buffer(static_cast<size_t>(size));
    ASSERT_EQ(det->GetBitmapBits(0.0, &size, buffer.data(), kSide, kSide), S_OK);
    const auto* header = reinterpret_cast<const unsigned char*>(buffer.data());
    EXPECT_EQ(header[0], 40);
    EXPECT_EQ(header[4] | header[5] << 8, kSide);
    EXPECT_EQ(header[8] | header[9] << 8, kSide);  // positive height: bottom-up rows
    EXPECT_EQ(header[14], 24);

    const std::string reference = Capture("ffmpeg -v error -i '" + Path(clip.name) +
                                      "' -frames:v 1 -vf scale=150:150:flags=bicubic -pix_fmt bgr24 -f rawvideo -");
    ASSERT_EQ(reference.size(), static_cast<size_t>(kSide * kSide * 3));
    double total = 0;
    for (LONG y = 0; y < kSide; ++y) {
      const auto* ours = header + 40 + (kSide - 1 - y) * kRow;  // bottom-up
      const auto* theirs = reinterpret_cast<const unsigned char*>(reference.data()) + y * kSide * 3;
      for (LONG x = 0; x < kSide * 3; ++x) total += std::abs(static_cast<int>(ours[x]) - static_cast<int>(theirs[x]));
    }
    EXPECT_LT(total / (kSide * kSide * 3), 3.0);
    // Asked again, the detector goes back to the start and gives the same picture.
    std::vector<char> again(static_cast<size_t>(size));
    ASSERT_EQ(det->GetBitmapBits(0.0, &size, again.data(), kSide, kSide), S_OK);
    EXPECT_EQ(again, buffer);
  }
}

TEST_F(MediaDetTest, ABufferSmallerThanThePictureIsRefusedUntouched) {
  HRESULT hr = E_FAIL;
  ComPtr<IMediaDet> det = Open(Path("clip.mpg"), &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_GE(SelectVideo(det.Get()), 0);
  std::vector<char> buffer(40 + 452 * 150, 0x5A);
  LONG size = static_cast<LONG>(buffer.size()) - 1;
  EXPECT_EQ(det->GetBitmapBits(0.0, &size, buffer.data(), 150, 150), E_INVALIDARG);
  for (char byte : buffer) ASSERT_EQ(byte, 0x5A);
  size = static_cast<LONG>(buffer.size());
  EXPECT_EQ(det->GetBitmapBits(0.0, &size, buffer.data(), 0, 150), E_INVALIDARG);
  EXPECT_EQ(det->GetBitmapBits(0.0, &size, buffer.data(), 150, -150), E_INVALIDARG);
}

TEST_F(MediaDetTest, FilesThatAreNoMediaFailTheirName) {
  const std::string text = Path("notes.avi");
  FILE* file = std::fopen(text.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("not a video at all\n", file);
  std::fclose(file);
  const std::vector<std::string> paths = {text, Path("missing.mp4")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    HRESULT hr = S_OK;
    ComPtr<IMediaDet> det = Open(path, &hr);
    EXPECT_TRUE(FAILED(hr));
    LONG count = 7;
    EXPECT_TRUE(FAILED(det->get_OutputStreams(&count)));
  }
}

// The thumbnail worker names every file of a video folder here, and the window's thread waits
// for the worker when the page is left: a FIFO or a link to an endless device named like a video
// fails at once instead of blocking both.
TEST_F(MediaDetTest, AFifoOrAnEndlessDeviceNamedLikeAVideoFailsAtOnce) {
  ASSERT_EQ(::mkfifo(Path("fifo.mkv").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", Path("zero.mpg"));
  for (const char* name : {"fifo.mkv", "zero.mpg"}) {
    auto result = std::make_shared<std::atomic<HRESULT>>(S_OK);
    const std::string path = Path(name);
    ASSERT_TRUE(ReturnsWithin([path, result] {
      if (FAILED(CoInitializeEx(nullptr, 0))) return;
      {
        HRESULT hr = S_OK;
        ComPtr<IMediaDet> det = Open(path, &hr);
        *result = hr;
      }
      CoUninitialize();
    })) << name << " blocked the detector";
    EXPECT_TRUE(FAILED(result->load())) << name;
  }
}

// A 69-byte PNG whose header claims 16000 x 16000 opens as a video stream (whatever its name),
// and its picture would take 768 MB before the decoder finds no data. The picture is refused,
// not allocated: the cap on one allocation makes the old way fail here, not just slowly.
TEST(MediaDetBounds, AStreamPictureOverThePixelBoundIsRefusedBeforeItIsDecoded) {
  constexpr unsigned char kPng[] = {
      0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,  // signature
      0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R',    // header chunk
      0x00, 0x00, 0x3E, 0x80, 0x00, 0x00, 0x3E, 0x80,  // 16000 x 16000
      0x08, 0x02, 0x00, 0x00, 0x00, 0xCE, 0x1C, 0x48, 0x89,  // 8-bit RGB, CRC
      0x00, 0x00, 0x00, 0x0C, 'I', 'D', 'A', 'T',  // 12 bytes of deflate: 100 zero bytes
      0x78, 0x9C, 0x63, 0x60, 0xA0, 0x3D, 0x00, 0x00, 0x00, 0x64, 0x00, 0x01, 0x86, 0x64, 0x3C, 0x35,
      0x00, 0x00, 0x00, 0x00, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  ASSERT_EQ(RegisterMediaDetClass(), S_OK);
  ScratchFolder scratch("mediadet-bounds");
  const std::string path = (scratch.Path() / "claims-16000-square.mpg").string();
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(kPng, 1, sizeof kPng, file);
  std::fclose(file);
  const auto picture = [&path] {
    if (FAILED(CoInitializeEx(nullptr, 0))) return E_FAIL;
    ComPtr<IMediaDet> det;
    CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                     reinterpret_cast<void**>(det.GetAddressOf()));
    if (det == nullptr) return E_FAIL;
    const std::u16string wide(path.begin(), path.end());
    BSTR name = SysAllocString(wide.c_str());
    HRESULT hr = det->put_Filename(name);
    SysFreeString(name);
    LONG size = MediaDetBitmapSize(150, 150);
    std::vector<char> buffer(static_cast<size_t>(size));
    if (SUCCEEDED(hr)) hr = det->GetBitmapBits(0.0, &size, buffer.data(), 150, 150);
    det = nullptr;
    CoUninitialize();
    return hr;
  };
  const char* kept = std::getenv("ASAN_OPTIONS");
  const std::string before = kept != nullptr ? kept : "";
  setenv("ASAN_OPTIONS", (before + ":max_allocation_size_mb=256:allocator_may_return_null=0").c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(FAILED(picture()) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  if (kept != nullptr) {
    setenv("ASAN_OPTIONS", before.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

}  // namespace
