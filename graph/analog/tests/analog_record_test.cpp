// RecordMode on the virtual analog card: the graph each format builds, how the recording is cut
// (writer callback or record timer, the FileWrite size), the record control, the ASF writer's
// all-or-nothing inputs and the installed-codec lists.
#include <algorithm>
#include <cstring>
#include <string>

#include "graph/analog/tests/analog_test_rig.h"
#include "graph/core/msfilters.h"
#include "graph/core/video_device.h"
#include "graph/core/record_volume.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/encoders/recording_filters.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

// Runs recordings on a virtual analog card and reads the outcome from three places: the filter
// names in the live graph, the traced calls to the maker's filters, and the object's own record
// state. Initialised() makes the object, Block() packs the parameter block, and RecordMode()
// builds a graph from it that CloseVideo() takes down again. Card identification, call trace,
// volume reader and timer starter are shared across tests, so SetUp() resets the first three and a
// test that swaps the timer starter puts it back itself. g_fileSystem has to be set before
// RecordMode(), because the split size is chosen from it.
VolumeFileSystem g_fileSystem = u"NTFS";
VolumeFileSystem InjectedFileSystem(const std::u16string&) { return g_fileSystem; }

// object_ stays null until a test calls Initialised(), which lets a test choose the card model or
// file system before the object exists.
class AnalogRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogProcess();
    // A function-local static runs its initialiser once, so the filters and class objects are
    // registered for the first test in the process and not again for later ones.
    static bool registered = [] {
      RegisterRecordingFilters();
      RegisterRecordClassObjects();
      RegisterCompressorClasses();
      return true;
    }();
    (void)registered;
    Card() = Identification{};
    Device().Take();
    SetVolumeFileSystemReader(&InjectedFileSystem);
    g_fileSystem = u"NTFS";
    ClearMakerTrace();
  }
  // The object is closed and uninitialised while the injected volume reader is still in place; the
  // reader is removed last. A test that did not get as far as Initialised() has nothing to close.
  void TearDown() override {
    if (object_) {
      object_->CloseVideo();
      object_->UnInitialize();
    }
    SetVolumeFileSystemReader(nullptr);
  }

  // Makes a fresh object on the virtual card and drops the fixture's hold on the previous one, so
  // a reference from an earlier call must not be used after the next call. The card model is
  // written first, so that it is in place when the object is made and initialised.
  CATVCtrl& Initialised(LONG cardModel = 0) {
    Card().cardModelId = cardModel;
    object_ = MakeAnalogObject();
    const auto& f = card_.filters;
    // EXPECT_EQ is used because a fatal googletest assertion can stand only in a function
    // returning void, and this one returns a reference.
    EXPECT_EQ(object_->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    return *object_;
  }

  // Packs a parameter block for one format: output path, numbered values, and optionally a codec
  // name at a byte offset inside the format's part. The offset depends on the format; the tests
  // here use 28 for format 7, 44 for the video name of format 5 and 300 for format 6.
  RecordFormatParams Block(LONG format, std::initializer_list<std::pair<int, LONG>> values,
                           const std::u16string& codecAt = {}, size_t codecOffset = 0) {
    // Zeroing matters: both names are copied without their terminators, so the zero bytes left
    // behind them end the strings. "PCM" at offset 28 fills bytes 28 to 33, and the zeros from 34
    // on terminate it.
    RecordFormatParams block{};
    block.kind = format;
    const std::u16string name = Utf8ToUtf16(TempName(format));
    std::memcpy(block.outputPath, name.data(), name.size() * 2);
    for (auto [index, value] : values) SetRecordBlockValue(block, index, value);
    if (!codecAt.empty()) std::memcpy(block.part.bytes + codecOffset, codecAt.data(), codecAt.size() * 2);
    return block;
  }

  // The path depends on the format alone, so repeated recordings of one format share a file name.
  // CORVEXA_HOME must be set by then, since std::string cannot be built from a null pointer.
  static std::string TempName(LONG format) {
    return std::string(std::getenv("CORVEXA_HOME")) + "/record_" + std::to_string(format) + ".bin";
  }

  // Lists the names of the filters now in the graph, in enumeration order. The graph must exist,
  // so this is called after a successful RecordMode() or after the graph was built by hand.
  std::vector<std::u16string> Filters() {
    std::vector<std::u16string> names;
    ComPtr<IEnumFilters> filters;
    object_->GraphBuilder()->EnumFilters(&filters);
    ComPtr<IBaseFilter> filter;
    ULONG fetched = 0;
    while (filters && filters->Next(1, &filter, &fetched) == S_OK) {
      FILTER_INFO info{};
      filter->QueryFilterInfo(&info);
      // QueryFilterInfo() adds a reference to the graph it returns; without this release the graph
      // would outlive CloseVideo().
      if (info.pGraph) info.pGraph->Release();
      names.emplace_back(info.achName);
      filter.Reset();
    }
    return names;
  }
  bool Has(const char16_t* name) {
    auto names = Filters();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // The sizes given to the FileWrite filter (low, high), in order.
  std::vector<std::pair<int64_t, int64_t>> FileWriteSizes() {
    std::vector<std::pair<int64_t, int64_t>> sizes;
    // Calls to other methods are skipped, as are calls that did not carry both halves of the size.
    for (const MakerCall& call : MakerTrace(IID_IFileWriteControl))
      if (call.position == 7 && call.args.size() >= 2) sizes.emplace_back(call.args[0].value, call.args[1].value);
    return sizes;
  }
  // Reads the timer id under the object's shared lock; zero means that no split timer is running.
  bool TimerRuns() {
    std::lock_guard<std::mutex> hold(object_->m_sharedLock);
    return object_->m_uSplitTimer != 0;
  }

  // Declared before object_, so it is destroyed after it: the card's filters outlast the object
  // that was initialised with them.
  CardFilters card_;
  ComPtr<CATVCtrl> object_;
};

// Passed as the input, video standard and sound arguments of RecordMode(). The H.264 test passes 0
// in place of kNtsc to get PAL, and the sound card test passes 0 in place of kDirectSound.
constexpr LONG kTuner = 1, kNtsc = 1, kDirectSound = 1;

// Kind 11 matches no format. The failure has to leave no half-built graph behind and must not
// report record mode.
TEST_F(AnalogRecord, UnknownFormatFailsAndClosesTheGraph) {
  CATVCtrl& object = Initialised();
  EXPECT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, Block(11, {}), 0), E_FAIL);
  EXPECT_EQ(object.GraphBuilder(), nullptr);
  EXPECT_NE(object.m_nGraphMode.load(), kAnalogModeRecord);
}

// Formats 1, 3 and 4 run without the timer and hand the split to the FileWrite filter, while
// formats 0 and 2 start the timer and give the filter the largest 32-bit size. A split of 4000 MB
// reaches the filter as 4000 x 1024 = 4096000; a split of 0 becomes 0xFFFFFFFF.
TEST_F(AnalogRecord, MpegTwoIsCutByTheWriterMpegOneAndVcdByTheTimer) {
  struct Case {
    LONG format;
    DWORD split;
    bool timer;
    int64_t size;
  } cases[] = {
      {1, 4000, false, 4096000}, {3, 4000, false, 4096000}, {4, 0, false, 0xFFFFFFFF},
      {0, 4000, true, 0xFFFFFFFF}, {2, 4000, true, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    CATVCtrl& object = Initialised();
    // Cleared after initialisation and in each round, so that sizes.front() belongs to this
    // round's RecordMode().
    ClearMakerTrace();
    ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, static_cast<LONG>(c.split),
                                Block(c.format, {{0, 352}, {1, 240}, {4, 1500}, {10, 44100}, {11, 224}}), 0),
              S_OK)
        << c.format;
    EXPECT_EQ(object.m_nGraphMode.load(), kAnalogModeRecord);
    EXPECT_EQ(TimerRuns(), c.timer) << c.format;
    auto sizes = FileWriteSizes();
    ASSERT_FALSE(sizes.empty()) << c.format;
    // Joins the two halves into one 64-bit value. For 0xFFFFFFFF the high half must be 0 and the
    // low half must not be sign-extended, or the comparison fails.
    EXPECT_EQ(sizes.front().first | (sizes.front().second << 32), c.size) << c.format;
    EXPECT_TRUE(Has(u"Corvexa Multiplexer"));
    EXPECT_TRUE(Has(u"Smart Tee"));
    object.CloseVideo();
  }
}

// On FAT a request of 0 or 3000 MB ends at 1996, below that system's 2 GB file limit, while FAT32
// keeps the 3000. With nothing requested, NTFS gets 0x3FFFFF and a volume whose file system cannot
// be read gets 4044, just under 4 GB.
TEST_F(AnalogRecord, TimerSplitSizeFollowsTheFileSystem) {
  struct Case {
    VolumeFileSystem fileSystem;
    LONG requested, want;
  } cases[] = {{u"FAT", 0, 1996}, {u"FAT", 3000, 1996}, {u"FAT32", 3000, 3000}, {u"NTFS", 0, 0x3FFFFF},
               {std::nullopt, 0, 4044}};
  for (const Case& c : cases) {
    g_fileSystem = c.fileSystem;
    CATVCtrl& object = Initialised();
    ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, c.requested,
                                Block(7, {{0, 48000}, {1, 16}, {2, 2}}, u"PCM", 28), 0),
              S_OK);
    ASSERT_TRUE(TimerRuns());
    // The guard ends with the loop round, before the next Initialised() lets go of the object that
    // owns this mutex.
    std::lock_guard<std::mutex> hold(object.m_record.Mutex());
    EXPECT_EQ(object.m_record.m_nSplitSizeMB, c.want) << c.requested;
  }
}

// Stands in for timeSetEvent(), which reports failure by returning 0.
UINT NoTimer(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT) { return 0; }

// A recording the timer cannot cut would outgrow a FAT volume: it does not start.
TEST_F(AnalogRecord, RecordTimerThatCannotStartFailsTheMode) {
  g_fileSystem = u"FAT";
  CATVCtrl& object = Initialised();
  SetRecordTimerStarter(&NoTimer);
  const HRESULT hr = object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0,
                                       Block(0, {{0, 352}, {1, 240}, {4, 1500}, {10, 44100}, {11, 224}}), 0);
  // Restored before the checks, so that later tests get the normal timer starter whatever the
  // outcome here.
  SetRecordTimerStarter(nullptr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(object.GraphBuilder(), nullptr);
  EXPECT_NE(object.m_nGraphMode.load(), kAnalogModeRecord);
}

// Without DirectSound a recording takes the chosen sound card's audio.
TEST_F(AnalogRecord, WithoutDirectSoundTheSoundCardIsRecorded) {
  ScopedLineCardAudio soundCard;
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, 0, 0, Block(0, {{0, 352}, {1, 240}, {4, 1500}, {10, 44100}, {11, 224}}), 0),
            S_OK);
  ComPtr<IBaseFilter> soundCardFilter;
  EXPECT_EQ(object.GraphBuilder()->FindFilterByName(u"Line Card Audio", &soundCardFilter), S_OK);
  // Closed here and not left to TearDown(), because soundCard goes out of scope when the body ends
  // and TearDown() runs after that.
  object.CloseVideo();
}

// Plays the multiplexer's part by calling its callback directly. A new name replaces the current
// file and raises the count, a repeated name is ignored, and a null context is tolerated.
TEST_F(AnalogRecord, WriterCallbacksTakeTheNextName) {
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0,
                              Block(9, {{0, 320}, {1, 240}, {6, 1500}, {12, 9}, {15, 7}, {18, 3}}), 0),
            S_OK);
  const std::u16string base = Utf8ToUtf16(TempName(9));
  // Drops the four characters of ".bin", so record_9.bin becomes record_9_1.bin.
  const std::u16string next = base.substr(0, base.size() - 4) + u"_1.bin";
  CATVBaseGraph::MP4MuxCallback(next.c_str(), &object);
  CATVBaseGraph::MP4MuxCallback(next.c_str(), &object);  // the same name again changes nothing
  CATVBaseGraph::MP4MuxCallback(next.c_str(), nullptr);
  WCHAR name[260];
  ASSERT_EQ(object.GetRecordFileNameW(name, 260), S_OK);
  EXPECT_EQ(std::u16string(name), next);
  {
    // The inner block releases the record mutex before CloseVideo(), after which the count is back
    // at 0 and the current file name is empty.
    std::lock_guard<std::mutex> hold(object.m_record.Mutex());
    EXPECT_EQ(object.m_record.m_nRecordFileCount, 1);
    EXPECT_EQ(std::u16string(object.m_record.m_wszRecordBaseFile), base);
  }
  object.CloseVideo();
  // Without a FileWrite filter its callback changes nothing.
  CATVBaseGraph::FileWriteCallback(2, &object);
  std::lock_guard<std::mutex> hold(object.m_record.Mutex());
  EXPECT_EQ(object.m_record.m_nRecordFileCount, 0);
  EXPECT_EQ(object.m_record.m_wszRecordFile[0], 0);
}

// No split timer may run for format 9, since the MP4 multiplexer changes files itself and reports
// the new name through MP4MuxCallback().
TEST_F(AnalogRecord, H264IsCutByTheMultiplexer) {
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, 0, kDirectSound, 0,
                              Block(9, {{0, 384}, {1, 288}, {6, 1500}, {12, 9}, {15, 7}, {18, 3}}), 0),
            S_OK);
  EXPECT_FALSE(TimerRuns());
  EXPECT_TRUE(Has(u"Corvexa H.264/AVC Encoder"));
  EXPECT_TRUE(Has(u"Corvexa AAC Audio Encoder"));
  EXPECT_TRUE(Has(u"Corvexa MP4 Multiplexer"));
  // 384 x 288 on PAL is captured and recorded at 320 x 240.
  LONG width = 0, height = 0;
  ASSERT_EQ(GetPinSizeByCategory(object.m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, &width, &height), S_OK);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
}

// Card model 148 keeps capturing at 720 x 480 although the block asks for 352 x 240, so the
// reduction has to happen in a filter between the capture pin and the encoder.
TEST_F(AnalogRecord, FullSizeCardScalesTheEncoderInputWithASecondDownScale) {
  CATVCtrl& object = Initialised(148);
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0,
                              Block(9, {{0, 352}, {1, 240}, {6, 1500}, {12, 9}, {15, 7}, {18, 3}}), 0),
            S_OK);
  EXPECT_TRUE(Has(u"DownScale Filter"));
  // Starting from zero makes a failed size query show up in the two checks below, as its result is
  // not tested.
  LONG width = 0, height = 0;
  GetPinSizeByCategory(object.m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, &width, &height);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 480);
}

// The compressor name picks the writer. PCM, or a name that is not installed, ends in WAV Dest
// together with the stream counter; LAME and format 6 go to the FileWrite filter without a
// counter. The timer does the cutting in all five cases.
TEST_F(AnalogRecord, AudioChainsByCompressorName) {
  struct Case {
    LONG format;
    const char16_t* codec;
    const char16_t* writer;
    bool counter;
  } cases[] = {
      {7, u"PCM", u"WAV Dest", true},
      {7, u"", u"WAV Dest", true},
      {7, u"Not Installed", u"WAV Dest", true},
      {7, u"LAME Audio Encoder", u"Corvexa FileWrite", false},
      {6, u"", u"Corvexa FileWrite", false},
  };
  for (const Case& c : cases) {
    CATVCtrl& object = Initialised();
    // The compressor name lies at a different byte offset in the two formats' parts.
    const size_t offset = c.format == 7 ? 28 : 300;
    RecordFormatParams block =
        Block(c.format, {{0, c.format == 7 ? 48000 : 44100}, {1, 16}, {2, 2}, {3, 48000}, {4, 16}, {5, 2}}, c.codec,
              offset);
    ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, block, 0), S_OK) << Utf16ToUtf8(c.codec);
    EXPECT_TRUE(Has(c.writer)) << Utf16ToUtf8(c.codec);
    EXPECT_EQ(!object.m_ZelkFilters.IsStreamCountNull(), c.counter) << Utf16ToUtf8(c.codec);
    EXPECT_FALSE(Has(u"Smart Tee"));
    EXPECT_TRUE(TimerRuns());
  }
}

// An unlisted compressor fails the mode rather than falling back, unlike the audio names of format
// 7. "None" is accepted and records without a compressor filter. One object serves all four
// attempts, so a failed one must not block the next.
TEST_F(AnalogRecord, AviTakesOnlyListedVideoCompressors) {
  CATVCtrl& object = Initialised();
  auto avi = [&](const std::u16string& video) {
    RecordFormatParams block = Block(5, {{0, 320}, {1, 240}, {3, 48000}, {4, 16}, {5, 2}}, video, 44);
    return object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, block, 0);
  };
  EXPECT_EQ(avi(u"Cinepak Codec by Radius"), E_FAIL);
  EXPECT_EQ(avi(u""), E_FAIL);
  ASSERT_EQ(avi(u"None"), S_OK);
  EXPECT_TRUE(Has(u"AVI Mux"));
  EXPECT_TRUE(Has(u"File writer"));
  EXPECT_FALSE(Has(u"Xvid MPEG-4 Codec"));
  object.CloseVideo();
  ASSERT_EQ(avi(u"Xvid MPEG-4 Codec"), S_OK);
  EXPECT_TRUE(Has(u"Xvid MPEG-4 Codec"));
}

// Goes past RecordMode() and connects the writer directly, to offer a video pin to a profile
// without a video stream. On failure the writer must be gone both from the graph and from the
// object's filter holder.
TEST_F(AnalogRecord, AsfWriterFailsWhenARequestedStreamCannotConnect) {
  CATVCtrl& object = Initialised();
  LONG count = 0;
  WMProfileInfo* profiles = nullptr;
  ASSERT_EQ(object.GetSystemProfile(&count, &profiles), S_OK);
  ASSERT_GT(count, 0);
  const WMProfileInfo* audioOnly = nullptr;
  for (LONG i = 0; i < count; ++i) {
    EXPECT_TRUE(profiles[i].hasAudio);
    if (!profiles[i].hasVideo && !audioOnly) audioOnly = &profiles[i];
  }
  ASSERT_NE(audioOnly, nullptr);
  object.InitialDeviceBaseGraph();
  ComPtr<IPin> video;
  // TRUE asks for a pin that is not yet connected; index 0 takes the first match.
  object.m_spCaptureBuilder->FindPin(object.m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE,
                                     &MEDIATYPE_Video, TRUE, 0, &video);
  ASSERT_TRUE(video);
  const std::u16string file = Utf8ToUtf16(TempName(8));
  // The profile has no video input: the video stream cannot reach the writer.
  EXPECT_EQ(object.ConnectASFWriterByGuid(video.Get(), nullptr, file.c_str(), audioOnly->profileId), E_FAIL);
  EXPECT_FALSE(Has(u"WM ASF Writer"));
  EXPECT_TRUE(object.m_MSFilters.IsASFWriterNull());
  // Freed last, because audioOnly points into this array.
  CoTaskMemFree(profiles);
}

TEST_F(AnalogRecord, AudioOnlyProfileRecordsSoundWithoutSmartTee) {
  CATVCtrl& object = Initialised();
  LONG count = 0;
  WMProfileInfo* profiles = nullptr;
  ASSERT_EQ(object.GetSystemProfile(&count, &profiles), S_OK);
  // The id is copied out, so the profile array can be freed before recording starts. The loop has
  // no break and therefore keeps the last audio-only profile.
  GUID audioOnly{};
  for (LONG i = 0; i < count; ++i)
    if (!profiles[i].hasVideo) audioOnly = profiles[i].profileId;
  CoTaskMemFree(profiles);
  RecordFormatParams block = Block(8, {});
  // Format 8 reads the profile id from the first 16 bytes of its part.
  std::memcpy(block.part.bytes, &audioOnly, sizeof audioOnly);
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, block, 0), S_OK);
  EXPECT_TRUE(Has(u"WM ASF Writer"));
  EXPECT_TRUE(Has(u"Corvexa Snapshot"));
  EXPECT_FALSE(Has(u"Smart Tee"));
  EXPECT_TRUE(TimerRuns());
  // A profile no system lists fails before anything is added.
  object.CloseVideo();
  GUID unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  std::memcpy(block.part.bytes, &unknown, sizeof unknown);
  EXPECT_NE(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, block, 0), S_OK);
}

// The size passed in counts the terminator: 5 wide characters give four letters of the path and a
// zero, and 6 narrow ones give five letters and a zero.
TEST_F(AnalogRecord, RecordFileNamesStayTerminatedWithinTheCallersSize) {
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0,
                              Block(7, {{0, 48000}, {1, 16}, {2, 2}}, u"PCM", 28), 0),
            S_OK);
  const std::u16string full = Utf8ToUtf16(TempName(7));
  WCHAR wide[8];
  // The filler shows any write past the stated size: with a size of 5, wide[5] must still be '#'.
  std::fill(std::begin(wide), std::end(wide), u'#');
  ASSERT_EQ(object.GetRecordFileNameW(wide, 5), S_OK);
  EXPECT_EQ(std::u16string(wide), full.substr(0, 4));
  EXPECT_EQ(wide[5], u'#');
  WCHAR whole[260];
  ASSERT_EQ(object.GetRecordFileNameW(whole, 260), S_OK);
  EXPECT_EQ(std::u16string(whole), full);
  char narrow[6];
  ASSERT_EQ(object.GetRecordFileName(narrow, 6), S_OK);
  EXPECT_EQ(std::string(narrow), TempName(7).substr(0, 5));
  ULONGLONG free = 0;
  EXPECT_EQ(object.GetRecordDiskFreeSpace(&free), S_OK);
  EXPECT_GT(free, 0u);
  EXPECT_EQ(object.GetRecordFileNameW(nullptr, 5), E_POINTER);
  // Starts at a value other than the expected 0, so the check proves that the call wrote it.
  LONG status = 7;
  EXPECT_EQ(object.GetRecordStatus(&status), S_OK);
  EXPECT_EQ(status, 0);
}

// The lists come back as one task-memory block of fixed slots, 128 wide characters per name, which
// the caller frees with a single CoTaskMemFree().
TEST_F(AnalogRecord, InstalledCodecLists) {
  CATVCtrl& object = Initialised();
  LONG count = 0;
  WCHAR* names = nullptr;
  ASSERT_EQ(object.GetVideoCodecList(&count, &names), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::u16string(names), u"None");
  EXPECT_EQ(std::u16string(names + 128), u"Xvid MPEG-4 Codec");
  CoTaskMemFree(names);

  // Copies the slots into strings and frees the block. Entry i starts at 128 * i, whatever the
  // length of the names before it.
  auto audioList = [&](LONG format) {
    std::vector<std::u16string> list;
    LONG n = 0;
    WCHAR* array = nullptr;
    EXPECT_EQ(object.GetAudioCodecList(format, &n, &array), S_OK);
    for (LONG i = 0; i < n; ++i) list.emplace_back(array + 128 * i);
    CoTaskMemFree(array);
    return list;
  };
  auto avi = audioList(5), wav = audioList(7);
  EXPECT_NE(std::find(avi.begin(), avi.end(), u"PCM"), avi.end());
  EXPECT_NE(std::find(avi.begin(), avi.end(), u"IMA ADPCM"), avi.end());
  EXPECT_EQ(std::find(avi.begin(), avi.end(), u"MPEG Layer-3"), avi.end());  // Windows 6 and later
  EXPECT_EQ(std::find(avi.begin(), avi.end(), u"LAME Audio Encoder"), avi.end());
  EXPECT_NE(std::find(wav.begin(), wav.end(), u"LAME Audio Encoder"), wav.end());
  EXPECT_EQ(object.GetAudioCodecList(6, &count, &names), E_INVALIDARG);

  // count is the buffer size including the terminator, so "mp3" in 3 characters is cut to "mp",
  // and a size of 1 leaves room for the terminator alone.
  struct Extension {
    const char16_t* name;
    LONG count;
    const char16_t* want;
  } extensions[] = {{u"Windows Media Audio V2", 8, u"wma"}, {u"GSM 6.10", 8, u"wav"},
                    {u"LAME Audio Encoder", 8, u"mp3"},      {u"MPEG Layer-3", 3, u"mp"},
                    {u"PCM", 1, u""}};
  for (const Extension& e : extensions) {
    // One element larger than the biggest count, 8, so that buffer[e.count] exists as a guard in
    // every case.
    WCHAR buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    ASSERT_EQ(object.GetAudioCodecFileExtension(e.name, buffer, e.count), S_OK);
    EXPECT_EQ(std::u16string(buffer), e.want) << Utf16ToUtf8(e.name);
    EXPECT_EQ(buffer[e.count], u'#');
  }

  BYTE* formats = nullptr;
  ASSERT_EQ(object.GetAudioCodecFormats(u"Not Installed", &count, &formats), S_OK);
  ASSERT_GT(count, 0);
  WORD tag = 0;
  // The first two bytes of a wave format are its format tag, and 1 is WAVE_FORMAT_PCM. An
  // uninstalled name thus still gets a usable list.
  std::memcpy(&tag, formats, 2);
  EXPECT_EQ(tag, 1);  // the PCM compressor's formats
  CoTaskMemFree(formats);
  BOOL has = 1;
  EXPECT_EQ(object.HasAudioCodecPropertyPage(u"IMA ADPCM", &has), S_OK);
  EXPECT_EQ(has, 0);
  // The DivX name is recognised in the middle of a longer one, not just at its start.
  EXPECT_TRUE(CATVBaseGraph::IsYUY2VideoCodec(u"My DivX 5"));
  EXPECT_TRUE(CATVBaseGraph::IsYUY2VideoCodec(u"VP62"));
  EXPECT_FALSE(CATVBaseGraph::IsYUY2VideoCodec(u"NoNe"));
  EXPECT_TRUE(CATVBaseGraph::IsStockVideoCodec(u"IndeoR 5.10"));
  EXPECT_FALSE(CATVBaseGraph::IsStockVideoCodec(u"Microsoft Video 2"));
}

// A mute set on the device before recording is taken off there and applied to the graph's audio
// path, so the sound stays muted but in one place.
TEST_F(AnalogRecord, DeviceMuteMovesIntoTheGraph) {
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.m_spDeviceCtrl->SetMute(1), S_OK);
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0,
                              Block(7, {{0, 48000}, {1, 16}, {2, 2}}, u"PCM", 28), 0),
            S_OK);
  // Both start at the opposite of what is expected, so an output left unwritten fails the test.
  LONG deviceMute = 1, graphMute = 0;
  object.m_spDeviceCtrl->GetMute(&deviceMute);
  EXPECT_EQ(deviceMute, 0);
  EXPECT_EQ(object.GetAudioPathMute(&graphMute), S_OK);
  EXPECT_EQ(graphMute, 1);
}

}  // namespace
