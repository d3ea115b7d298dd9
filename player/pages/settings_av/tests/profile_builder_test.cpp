// The profile builder over the Windows Media profile model (and a scripted codec for the three
// format runs), and the profile store over a scratch user folder and the registry: what is
// built, saved, loaded, described and deleted, and a built profile's recording read by ffprobe.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside/encoders/testing/mpeg_record_chain.h"
#include "outside/encoders/testing/stock_record_chain.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/win32/utf.h"
#include "player/base/text_utils.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/ms_profile_lib.h"
#include "player/pages/settings_av/wmf_profile_manager.h"

namespace profile_builder_test {

namespace {

namespace fs = std::filesystem;

// A codec whose formats come in three runs: K0 with VBR off, K1 with VBR in one pass, K2 in two.
// Each count and description says which run it was asked under; the formats are the model's.
class ScriptedCodecs : public ComObject<IWMCodecInfo3> {
 public:
  // Different counts per run make a mix-up visible. Together they give six combined indexes: 0 to
  // 2 for the first run, 3 and 4 for the second, 5 for the third.
  static constexpr DWORD kRuns[3] = {3, 2, 1};
  struct Asked {
    BOOL vbr;
    DWORD passes, format;
  };
  HRESULT GetCodecInfoCount(REFGUID, DWORD* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetCodecFormatCount(REFGUID, DWORD, DWORD* count) override {
    // Counted so that a test can tell one enumeration of the three runs, which makes three calls,
    // from a repeated one.
    ++counts;
    *count = kRuns[Run()];
    return S_OK;
  }
  // Notes the settings in force and the index asked for, then hands back the model's format 0 of
  // codec 0 whatever the index, so a stream can be built for any scripted format.
  HRESULT GetCodecFormat(REFGUID type, DWORD, DWORD format, IWMStreamConfig** out) override {
    asked.push_back({vbr_, passes_, format});
    ComPtr<IWMProfileManager> manager;
    WMCreateProfileManager(manager.GetAddressOf());
    ComPtr<IWMCodecInfo> model;
    manager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(model.GetAddressOf()));
    return model->GetCodecFormat(type, 0, 0, out);
  }
  HRESULT GetCodecName(REFGUID, DWORD, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  // Follows the two-call pattern: with no text buffer it reports the length including the
  // terminating null, otherwise it copies the text. Both calls add to asked, so a caller that
  // fetches the text leaves two entries where a length query leaves one. The stream configuration
  // is not filled in.
  HRESULT GetCodecFormatDesc(REFGUID, DWORD, DWORD format, IWMStreamConfig**, WCHAR* text, DWORD* length) override {
    asked.push_back({vbr_, passes_, format});
    const std::u16string description = u"run " + std::u16string(1, static_cast<char16_t>(u'0' + Run()));
    if (text == nullptr) {
      *length = static_cast<DWORD>(description.size() + 1);
      return S_OK;
    }
    std::memcpy(text, description.c_str(), (description.size() + 1) * sizeof(WCHAR));
    return S_OK;
  }
  HRESULT GetCodecFormatProp(REFGUID, DWORD, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT GetCodecProp(REFGUID, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) override { return E_NOTIMPL; }
  // The VBR setting resets the pass count, so it has to be written before the passes; in the other
  // order the count would be lost. Any name other than the VBR one is taken as the pass count. The
  // value must hold at least four bytes, the size of both BOOL and DWORD.
  HRESULT SetCodecEnumerationSetting(REFGUID, DWORD, const WCHAR* name, WMT_ATTR_DATATYPE, const BYTE* value,
                                     DWORD) override {
    if (std::u16string_view(name) == g_wszVBREnabled) {
      std::memcpy(&vbr_, value, sizeof vbr_);
      passes_ = 0;
    } else {
      std::memcpy(&passes_, value, sizeof passes_);
    }
    return S_OK;
  }
  HRESULT GetCodecEnumerationSetting(REFGUID, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) override {
    return E_NOTIMPL;
  }

  int counts = 0;
  std::vector<Asked> asked;

 private:
  // VBR off is run 0 whatever the pass count says. With VBR on, one pass is run 1 and any other
  // count, including the 0 left by the reset, is run 2.
  size_t Run() const { return !vbr_ ? 0 : passes_ == 1 ? 1 : 2; }
  BOOL vbr_ = FALSE;
  DWORD passes_ = 0;
};

// Asks for the size first and then for the data. The buffer holds the WM_MEDIA_TYPE with its
// format block behind it, so tests read the block at sizeof(WM_MEDIA_TYPE). The stream argument is
// an index from 0, not a stream number. The failure check is an EXPECT because gtest's ASSERT
// macros need a function returning void.
std::vector<BYTE> MediaTypeOf(IWMProfile* profile, DWORD stream) {
  ComPtr<IWMStreamConfig> config;
  EXPECT_EQ(S_OK, profile->GetStream(stream, config.GetAddressOf()));
  ComPtr<IWMMediaProps> props;
  config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.GetAddressOf()));
  DWORD size = 0;
  props->GetMediaType(nullptr, &size);
  std::vector<BYTE> buffer(size);
  props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size);
  return buffer;
}

std::u16string Language(IWMProfile* profile, DWORD stream) {
  ComPtr<IWMStreamConfig> config;
  profile->GetStream(stream, config.GetAddressOf());
  ComPtr<IWMStreamConfig3> third;
  config->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(third.GetAddressOf()));
  WORD length = 0;
  third->GetLanguage(nullptr, &length);
  // The length counts the terminating null, so the text is cut at it afterwards; otherwise
  // comparing with en-US would fail on the extra character.
  std::u16string text(length, u'\0');
  third->GetLanguage(text.data(), &length);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

class ProfileBuilder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MakeProcessHome("corvexa-settings-av-profiles"); }
  void SetUp() override { ASSERT_EQ(S_OK, lib_.Initialize()); }
  // Builds a profile with a fixed name and description; the file test reads the name back. The
  // result code goes out through hr, so tests can check that a refusal comes with a null profile.
  ComPtr<IWMProfile> Video(const WmvVideoSettings& video, const WmvAudioSettings& audio, HRESULT* hr) {
    ComPtr<IWMProfile> profile;
    *hr = lib_.CreateVideoProfile(video, audio, CString(u"Sofa 480p"), CString(u"For the sofa"),
                                  profile.GetAddressOf());
    return profile;
  }
  // The folder is emptied first, so files of an earlier run cannot be taken for this one's. The
  // process id in the path keeps test processes running side by side apart.
  fs::path Scratch(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("corvexa-profiles-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }
  CMsProfileLib lib_;
};

TEST_F(ProfileBuilder, CombinedIndexesWalkTheThreeRunsAndCountOncePerCodec) {
  ComPtr<ScriptedCodecs> codecs = MakeComObject<ScriptedCodecs>();
  // This library works on the scripted codec instead of the fixture's model, so the test can see
  // which run and index a request reaches.
  CMsProfileLib lib(codecs.Get());
  ASSERT_EQ(S_OK, lib.Initialize());
  constexpr DWORD k0 = 3, k1 = 2, k2 = 1;
  ASSERT_EQ(k0 + k1 + k2, lib.GetAudioFormatCount(0));
  struct Case {
    DWORD combined;
    BOOL vbr;
    DWORD passes, format;
  };
  // The edges of the runs. For example 4 = k0 + k1 - 1 is past the three formats of the first run,
  // so it becomes 4 - 3 = 1 under VBR with one pass; 5 becomes 0 with two passes.
  constexpr Case kCases[] = {{0, FALSE, 0, 0}, {k0 - 1, FALSE, 0, k0 - 1}, {k0, TRUE, 1, 0},
                             {k0 + k1 - 1, TRUE, 1, k1 - 1}, {k0 + k1, TRUE, 2, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.combined);
    // Emptied so that the entry found afterwards belongs to this request alone; the null buffer
    // below keeps it to one call.
    codecs->asked.clear();
    DWORD length = 0;
    ASSERT_EQ(S_OK, lib.GetAudioFormatDescription(0, c.combined, nullptr, &length));
    ASSERT_EQ(1u, codecs->asked.size());
    EXPECT_EQ(c.vbr, codecs->asked[0].vbr);
    EXPECT_EQ(c.passes, codecs->asked[0].passes);
    EXPECT_EQ(c.format, codecs->asked[0].format);
    // The same run builds the stream.
    codecs->asked.clear();
    ComPtr<IWMProfile> profile;
    WmvAudioSettings audio = kDefaultAudioSettings;
    audio.formatIndex = static_cast<LONG>(c.combined);
    ASSERT_EQ(S_OK, lib.CreateAudioProfile(audio, CString(u"a"), CString(u"b"), profile.GetAddressOf()));
    ASSERT_EQ(1u, codecs->asked.size());
    EXPECT_EQ(c.vbr, codecs->asked[0].vbr);
    EXPECT_EQ(c.format, codecs->asked[0].format);
  }
  DWORD length = 0;
  // Index 6 is one past the last format. The description and the build refuse it with different
  // codes, and the build leaves the out pointer null.
  EXPECT_EQ(E_NOTIMPL, lib.GetAudioFormatDescription(0, k0 + k1 + k2, nullptr, &length));
  ComPtr<IWMProfile> none;
  WmvAudioSettings beyond = kDefaultAudioSettings;
  beyond.formatIndex = static_cast<LONG>(k0 + k1 + k2);
  EXPECT_EQ(E_INVALIDARG, lib.CreateAudioProfile(beyond, CString(u"a"), CString(u"b"), none.GetAddressOf()));
  EXPECT_EQ(nullptr, none.Get());
  // Every call above asked the cache: one enumeration of three runs.
  EXPECT_EQ(3, codecs->counts);
  EXPECT_EQ(3, lib.Enumerations());
}

TEST_F(ProfileBuilder, PcmStreamsFollowTheTableAndTheirFormatBlockHoldsNoExtraBytes) {
  ASSERT_EQ(36, lib_.GetPcmFormatCount());
  WmvAudioSettings audio = kDefaultAudioSettings;
  // With pcm set, formatIndex selects from the PCM table instead of the codec's formats; 35 is the
  // last of its 36 entries.
  audio.pcm = 1;
  audio.formatIndex = 35;
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, lib_.CreateAudioProfile(audio, CString(u"pcm"), CString(), profile.GetAddressOf()));
  const std::vector<BYTE> type = MediaTypeOf(profile.Get(), 0);
  const auto* header = reinterpret_cast<const WM_MEDIA_TYPE*>(type.data());
  ASSERT_EQ(18u, header->cbFormat);
  WAVEFORMATEX wave{};
  std::memcpy(&wave, type.data() + sizeof(WM_MEDIA_TYPE), 18);
  EXPECT_EQ(48000u, wave.nSamplesPerSec);
  EXPECT_EQ(2, wave.nChannels);
  EXPECT_EQ(16, wave.wBitsPerSample);
  EXPECT_EQ(4, wave.nBlockAlign);
  EXPECT_EQ(0, wave.cbSize);  // 18 would send a trusting reader past the block
  std::vector<WmfStreamInfo> streams;
  ASSERT_EQ(S_OK, lib_.GetProfileStreamInfo(profile.Get(), &streams));
  ASSERT_EQ(1u, streams.size());
  EXPECT_EQ(2, streams[0].kind);
  // The stream's bit rate: 48000 samples x 4 bytes per block x 8 bits = 1536000.
  EXPECT_EQ(1536000, streams[0].values[3]);
  audio.formatIndex = 36;
  ComPtr<IWMProfile> refused;
  EXPECT_EQ(E_INVALIDARG, lib_.CreateAudioProfile(audio, CString(u"pcm"), CString(), refused.GetAddressOf()));
  EXPECT_EQ(nullptr, refused.Get());
  PcmFormat first{};
  ASSERT_EQ(S_OK, lib_.GetPcmFormat(0, &first));
  EXPECT_EQ(8000u, first.sampleRate);
  EXPECT_EQ(1, first.channels);
  EXPECT_EQ(8, first.bitsPerSample);
  EXPECT_EQ(E_INVALIDARG, lib_.GetPcmFormat(36, &first));
}

TEST_F(ProfileBuilder, VideoStreamsTakeSizeRateAndFrameTimeAndRefuseWhatCannotBeAPicture) {
  struct Case {
    const char* what;
    LONG raw, rawIndex, width, height, fps;
    HRESULT result;
    LONGLONG frameTime;
  };
  // Frame time is in units of 100 ns: 10000000 / 30 = 333333, with the fraction dropped, and
  // 10000000 / 25 = 400000. The refused I420 picture is 3 pixels wide at 12 bits, 36 bits per
  // line, which is 4.5 bytes. Raw indexes end at 8, and a frame rate of 0 has no frame time.
  constexpr Case kCases[] = {
      {"compressed, 29.97 handed over as 30", 0, 10000, 640, 480, 30, S_OK, 333333},
      {"compressed at 25", 0, 10000, 352, 288, 25, S_OK, 400000},
      {"compressed without a frame rate", 0, 10000, 640, 480, 0, E_INVALIDARG, 0},
      {"raw YVYU, the last entry", 1, 8, 320, 240, 25, S_OK, 400000},
      {"raw index past the table", 1, 9, 320, 240, 25, E_INVALIDARG, 0},
      {"raw I420 whose width times bits is no whole byte", 1, 3, 3, 2, 25, E_INVALIDARG, 0},
      {"raw without a frame rate", 1, 1, 320, 240, 0, E_INVALIDARG, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WmvVideoSettings video = kDefaultVideoSettings;
    video.rawVideo = c.raw;
    // One field serves two purposes: with raw video on it carries the index of the raw format, and
    // otherwise the buffer window, here 10000.
    video.bufferWindowMs = c.rawIndex;
    video.width = c.width;
    video.height = c.height;
    video.framesPerSecond = c.fps;
    // Starts as a failure, so a result that was not set cannot pass for success.
    HRESULT hr = E_FAIL;
    ComPtr<IWMProfile> profile = Video(video, kDefaultAudioSettings, &hr);
    EXPECT_EQ(c.result, hr);
    if (FAILED(c.result)) {
      EXPECT_EQ(nullptr, profile.Get());
      continue;
    }
    ASSERT_NE(nullptr, profile.Get());
    const std::vector<BYTE> type = MediaTypeOf(profile.Get(), 0);
    VIDEOINFOHEADER header{};
    std::memcpy(&header, type.data() + sizeof(WM_MEDIA_TYPE), sizeof header);
    EXPECT_EQ(c.frameTime, header.AvgTimePerFrame);
    EXPECT_EQ(c.width, header.bmiHeader.biWidth);
    EXPECT_EQ(c.height, header.bmiHeader.biHeight);
    EXPECT_EQ(c.width, header.rcTarget.right);
    std::vector<WmfStreamInfo> streams;
    ASSERT_EQ(S_OK, lib_.GetProfileStreamInfo(profile.Get(), &streams));
    ASSERT_EQ(2u, streams.size());
    EXPECT_EQ(1, streams[0].kind);
    EXPECT_EQ(c.width, streams[0].values[0]);
    EXPECT_EQ(c.height, streams[0].values[1]);
    EXPECT_EQ(2, streams[1].kind);
    // The video stream is 1, named and connected "Video"; the audio stream 2.
    ComPtr<IWMStreamConfig> second;
    ASSERT_EQ(S_OK, profile->GetStreamByNumber(2, second.GetAddressOf()));
  }
}

TEST_F(ProfileBuilder, RateControlLanguageAndKeyFramesReachTheStream) {
  WmvVideoSettings video = kDefaultVideoSettings;
  video.vbrEnabled = 0;
  video.keyFrameSpacing = 3;
  video.quality = 70;
  HRESULT hr = E_FAIL;
  ComPtr<IWMProfile> profile = Video(video, kDefaultAudioSettings, &hr);
  ASSERT_EQ(S_OK, hr);
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(S_OK, profile->GetStream(0, stream.GetAddressOf()));
  ComPtr<IWMVideoMediaProps> props;
  stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(props.GetAddressOf()));
  LONGLONG spacing = 0;
  DWORD quality = 0;
  props->GetMaxKeyFrameSpacing(&spacing);
  props->GetQuality(&quality);
  // Three seconds in 100 ns units: 3 x 10000000.
  EXPECT_EQ(30000000, spacing);
  EXPECT_EQ(70u, quality);
  DWORD bitrate = 0;
  stream->GetBitrate(&bitrate);
  EXPECT_EQ(2048000u, bitrate);
  EXPECT_EQ(u"en-US", Language(profile.Get(), 0));
  // The audio default LCID 0 is the user's language, never a failure.
  EXPECT_FALSE(Language(profile.Get(), 1).empty());
  // The model's codecs list no VBR formats: a VBR build finds no template and fails whole.
  video.vbrEnabled = 1;
  ComPtr<IWMProfile> vbr = Video(video, kDefaultAudioSettings, &hr);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(nullptr, vbr.Get());
}

TEST_F(ProfileBuilder, ProfileFilesLoadBackEqualAndDamagedOnesAreRefused) {
  HRESULT hr = E_FAIL;
  ComPtr<IWMProfile> profile = Video(kDefaultVideoSettings, kDefaultAudioSettings, &hr);
  ASSERT_EQ(S_OK, hr);
  const fs::path folder = Scratch("files");
  const fs::path file = folder / "saved.prx";
  ASSERT_EQ(S_OK, lib_.SaveProfileToFile(CString(Utf8ToUtf16(file.string()).c_str()), profile.Get()));
  // UTF-16LE without a byte-order mark, which iconv and xmllint read as XML.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 4u);
  // Little-endian UTF-16 puts the 0x3C of the opening bracket first and a zero byte after it; a
  // byte-order mark would stand here as 0xFF 0xFE.
  EXPECT_EQ('<', bytes[0]);
  EXPECT_EQ('\0', bytes[1]);
  EXPECT_EQ(0u, bytes.size() % 2);
  // The tools' own output is thrown away and printf adds the exit status, so the captured text is
  // just the status of xmllint, the last command of the pipe.
  EXPECT_EQ("0", RunCommand("iconv -f UTF-16LE -t UTF-8 '" + file.string() +
                            "' | xmllint --noout - >/dev/null 2>&1; printf %s $?"));
  ComPtr<IWMProfile> loaded;
  ASSERT_EQ(S_OK, lib_.LoadProfileFromFile(CString(Utf8ToUtf16(file.string()).c_str()), loaded.GetAddressOf()));
  std::vector<WmfStreamInfo> saved, read;
  lib_.GetProfileStreamInfo(profile.Get(), &saved);
  lib_.GetProfileStreamInfo(loaded.Get(), &read);
  ASSERT_EQ(saved.size(), read.size());
  // The loaded profile is another object, so equality is judged by stream kinds and the four
  // described values, in stream order.
  for (size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(saved[i].kind, read[i].kind);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(saved[i].values[v], read[i].values[v]) << i << "/" << v;
  }
  WCHAR name[64] = {};
  DWORD length = 64;
  loaded->GetName(name, &length);
  EXPECT_EQ(std::u16string(u"Sofa 480p"), std::u16string(name));
  // A cut file, an odd byte count and a text that is no profile.
  struct Damage {
    const char* name;
    std::string bytes;
  };
  // The odd file lacks one byte, so its last UTF-16 unit is incomplete. The third file looks like
  // XML but is written in one-byte characters, which does not match the two-byte form.
  const Damage kDamages[] = {{"cut.prx", bytes.substr(0, bytes.size() / 2)},
                             {"odd.prx", bytes.substr(0, bytes.size() - 1)},
                             {"ascii.prx", "<profile version=\"589824\"/>"}};
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(folder / damage.name, std::ios::binary) << damage.bytes;
    ComPtr<IWMProfile> none;
    EXPECT_TRUE(FAILED(lib_.LoadProfileFromFile(CString(Utf8ToUtf16((folder / damage.name).string()).c_str()),
                                                none.GetAddressOf())));
    EXPECT_EQ(nullptr, none.Get());
  }
  EXPECT_EQ(E_FAIL, lib_.SaveProfileToFile(CString(), profile.Get()));
}

// What the editor makes is the recording: 640 x 480 at 25 frames/s with 44.1 kHz stereo, in
// the codec chosen, as ffprobe reads the writer's file.
TEST_F(ProfileBuilder, ABuiltProfileIsTheFormatOfTheRecording) {
  // COM classes have to be registered before code that creates them by class id, so this comes
  // ahead of the recording.
  ASSERT_EQ(S_OK, RegisterRecordClassObjects());
  struct Case {
    LONG videoCodec, audioCodec;
    const char* probedVideo;
    const char* probedAudio;
  };
  // Indexes choose the codecs: video index 4 is recorded as wmv2 and index 0 as wmv1, audio index
  // 0 as wmav2 and index 1 as wmav1.
  constexpr Case kCases[] = {{4, 0, "wmv2", "wmav2"},      {0, 1, "wmv1", "wmav1"}, {1, 0, "mpeg4", "wmav2"},
                             {2, 0, "msmpeg4v2", "wmav2"}, {3, 0, "msmpeg4v3", "wmav2"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.probedVideo);
    WmvVideoSettings video = kDefaultVideoSettings;
    video.width = 640;
    video.height = 480;
    video.framesPerSecond = 25;
    video.bitsPerSecond = 1500000;
    video.codecIndex = c.videoCodec;
    WmvAudioSettings audio = kDefaultAudioSettings;
    audio.codecIndex = c.audioCodec;
    // The first 44.1 kHz stereo format of the audio codec.
    DWORD found = 0xFFFFFFFF;
    // The format is found by its description, since its index depends on the codec's list. The
    // loop ends at the first hit, and the sentinel 0xFFFFFFFF that remains after no hit stops the
    // test below.
    for (DWORD i = 0; i < lib_.GetAudioFormatCount(static_cast<DWORD>(c.audioCodec)) && found == 0xFFFFFFFF; ++i) {
      DWORD length = 0;
      lib_.GetAudioFormatDescription(static_cast<DWORD>(c.audioCodec), i, nullptr, &length);
      std::u16string text(length, u'\0');
      lib_.GetAudioFormatDescription(static_cast<DWORD>(c.audioCodec), i, text.data(), &length);
      if (Utf16ToUtf8(text).find("44 kHz, stereo") != std::string::npos) found = i;
    }
    ASSERT_NE(0xFFFFFFFFu, found);
    audio.formatIndex = static_cast<LONG>(found);
    HRESULT hr = E_FAIL;
    ComPtr<IWMProfile> profile = Video(video, audio, &hr);
    ASSERT_EQ(S_OK, hr);
    const fs::path file = Scratch(std::string("record-") + c.probedVideo) / "sofa.asf";
    RecordSourceFormat source;
    // The source delivers the picture size and sample rate the profile was built for, so the
    // numbers ffprobe reports can be compared with the case directly.
    source.width = 640;
    source.height = 480;
    source.sampleRate = 44100;
    source.frames = 25;
    ASSERT_EQ(S_OK, RecordChainInto(source, AsfWiring(profile, Utf8ToUtf16(file.string()), 480), nullptr).hr);
    const std::string videoLine = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,"
                                             "width,height,r_frame_rate -of csv=p=0 '" + file.string() +
                                             "' 2>/dev/null");
    EXPECT_EQ(std::string(c.probedVideo) + ",640,480,25/1", videoLine.substr(0, videoLine.find('\n')));
    const std::string audioLine = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,"
                                             "sample_rate,channels -of csv=p=0 '" + file.string() + "' 2>/dev/null");
    EXPECT_EQ(std::string(c.probedAudio) + ",44100,2", audioLine.substr(0, audioLine.find('\n')));
  }
}

// ---- the store ----

class ProfileStore : public ProfileBuilder {
 protected:
  // The registry key is made before the configuration is initialized, and the call opens the key
  // if an earlier test made it already. The handle is closed at once, as the key itself stays.
  void SetUp() override {
    ProfileBuilder::SetUp();
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              0);
    RegCloseKey(machine);
    ASSERT_TRUE(config_.Init());
  }
  // A profile saved as the editor saves it: the file, then its registry values.
  GUID SaveCustom(const fs::path& user, const std::u16string& name, bool withVideo) {
    GUID id{};
    EXPECT_EQ(S_OK, CoCreateGuid(&id));
    ComPtr<IWMProfile> profile;
    HRESULT hr = withVideo ? lib_.CreateVideoProfile(kDefaultVideoSettings, kDefaultAudioSettings, CString(name.c_str()),
                                                     CString(u"made here"), profile.GetAddressOf())
                           : lib_.CreateAudioProfile(kDefaultAudioSettings, CString(name.c_str()), CString(u"made here"),
                                                     profile.GetAddressOf());
    EXPECT_EQ(S_OK, hr);
    const CString text = KORVAN::UTIL::GuidToText(id);
    // The file is named after the id in registry form, braces included; loading takes the id from
    // this name, so the file and the registry value share the key.
    const fs::path file = user / "record" / (Utf16ToUtf8(text.GetString()) + ".prx");
    // The record folder is made here because Scratch creates just the user folder.
    fs::create_directories(file.parent_path());
    EXPECT_EQ(S_OK, lib_.SaveProfileToFile(CString(Utf8ToUtf16(file.string()).c_str()), profile.Get()));
    config_.SetCustomProfileName(text, CString(name.c_str()));
    return id;
  }
  CVylConfigure config_;
};

TEST_F(ProfileStore, TheFolderIsTheBasePathOneSeparatorAndRecord) {
  CWmfProfileManager store(&config_);
  // With or without a trailing backslash the base gives the same folder, so the join adds a
  // separator where it is missing.
  for (const char16_t* base : {u"/home/user", u"/home/user\\"}) {
    store.SetProfileFolder(CString(base));
    EXPECT_EQ(CString(u"/home/user\\record\\"), store.GetProfileFolder()) << Utf16ToUtf8(base);
  }
  EXPECT_EQ(CString(u".prx"), store.GetProfileExtension());
  GUID id{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CString(u"/home/user\\record\\{12345678-9ABC-DEF0-0102-030405060708}.prx"), store.ProfilePath(id));
}

TEST_F(ProfileStore, LoadsTheFolderSkippingForeignFilesAndDescribesEach) {
  const fs::path user = Scratch("user");
  const GUID video = SaveCustom(user, u"Sofa 480p", true);
  const GUID audio = SaveCustom(user, u"Voice", false);
  // Not loaded: a name that is no id, a damaged text under an id, an empty file.
  std::ofstream(user / "record" / "no-braces.prx") << "x";
  std::ofstream(user / "record" / "{00000000-0000-0000-0000-000000000001}.prx", std::ios::binary) << "<\0p\0";
  std::ofstream(user / "record" / "{00000000-0000-0000-0000-000000000002}.prx");
  CWmfProfileManager store(&config_);
  store.SetProfileFolder(CString(Utf8ToUtf16(user.string()).c_str()));
  store.LoadCustomProfiles();
  // Five files lie in the folder and two count: the other three are skipped without stopping the
  // load or leaving an empty entry.
  ASSERT_EQ(2, store.GetCustomProfileCount());
  EXPECT_TRUE(store.HasCustomProfile(video));
  EXPECT_TRUE(store.HasCustomProfile(audio));
  EXPECT_NE(nullptr, store.GetCustomProfile(video));
  EXPECT_EQ(nullptr, store.GetCustomProfile(GUID{1, 2, 3, {4}}));
  // Folder order is not fixed, so the entries are told apart by id and counted; one of each must
  // turn up.
  int seenVideo = 0, seenAudio = 0;
  for (int i = 0; i < 2; ++i) {
    WmfProfileInfo info{};
    ASSERT_TRUE(store.GetCustomProfileInfo(i, &info));
    if (std::memcmp(&info.profileId, &video, sizeof video) == 0) {
      ++seenVideo;
      EXPECT_EQ(std::u16string(u"Sofa 480p"), std::u16string(info.name));
      EXPECT_EQ(std::u16string(u"made here"), std::u16string(info.description));
      EXPECT_EQ(1u, info.hasVideo);
      EXPECT_EQ(640u, info.videoWidth);
      EXPECT_EQ(480u, info.videoHeight);
      EXPECT_EQ(1u, info.hasAudio);
    } else {
      ++seenAudio;
      EXPECT_EQ(0u, info.hasVideo);
      EXPECT_EQ(1u, info.hasAudio);
      EXPECT_GT(info.audioSamplesPerSec, 0u);
    }
  }
  EXPECT_EQ(1, seenVideo);
  EXPECT_EQ(1, seenAudio);
  WmfProfileInfo beyond{};
  EXPECT_FALSE(store.GetCustomProfileInfo(2, &beyond));
}

TEST_F(ProfileStore, TwoFilesOfOneIdAreBothKept) {
  const fs::path user = Scratch("twice");
  const GUID id = SaveCustom(user, u"First", true);
  std::string text = Utf16ToUtf8(KORVAN::UTIL::GuidToText(id).GetString());
  const fs::path upper = user / "record" / (text + ".prx");
  // Lower-casing the hex digits gives a second file name for the same id. The cast matters because
  // std::tolower is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  fs::copy_file(upper, user / "record" / (text + ".prx"));
  // Holds ".prx" but its base name "<id>.prx" is no id.
  fs::copy_file(upper, user / "record" / (text + ".prx.prx"));
  CWmfProfileManager store(&config_);
  store.SetProfileFolder(CString(Utf8ToUtf16(user.string()).c_str()));
  store.LoadCustomProfiles();
  ASSERT_EQ(2, store.GetCustomProfileCount());
  for (int i = 0; i < 2; ++i) {
    WmfProfileInfo info{};
    ASSERT_TRUE(store.GetCustomProfileInfo(i, &info));
    EXPECT_EQ(0, std::memcmp(&info.profileId, &id, sizeof id));
  }
  // A later profile of that id is kept too; deleting removes the first of them.
  ComPtr<IWMProfile> again;
  ASSERT_EQ(S_OK, lib_.CreateAudioProfile(kDefaultAudioSettings, CString(u"Second"), CString(), again.GetAddressOf()));
  // Detach gives up the reference held by again, so it passes to the store with the pointer, and
  // again is empty afterwards.
  store.AddCustomProfile(id, again.Detach());
  EXPECT_EQ(3, store.GetCustomProfileCount());
  EXPECT_TRUE(store.DeleteCustomProfile(id));
  EXPECT_EQ(2, store.GetCustomProfileCount());
}

TEST_F(ProfileStore, DeleteRemovesFileAndKeyForGoodAndReplaceKeepsOnlyStoredIds) {
  const fs::path user = Scratch("delete");
  const GUID id = SaveCustom(user, u"Gone", true);
  const CString text = KORVAN::UTIL::GuidToText(id);
  const fs::path file = user / "record" / (Utf16ToUtf8(text.GetString()) + ".prx");
  CWmfProfileManager store(&config_);
  store.SetProfileFolder(CString(Utf8ToUtf16(user.string()).c_str()));
  store.LoadCustomProfiles();
  ASSERT_EQ(1, store.GetCustomProfileCount());
  // Replacing an id it does not hold changes nothing.
  ComPtr<IWMProfile> other;
  ASSERT_EQ(S_OK, lib_.CreateAudioProfile(kDefaultAudioSettings, CString(u"Other"), CString(), other.GetAddressOf()));
  // An id that is not held is neither replaced nor added, so the count stays 1; deleting it
  // reports false.
  store.ReplaceCustomProfile(GUID{7, 7, 7, {7}}, other.Detach());
  EXPECT_EQ(1, store.GetCustomProfileCount());
  EXPECT_FALSE(store.DeleteCustomProfile(GUID{7, 7, 7, {7}}));
  EXPECT_TRUE(store.DeleteCustomProfile(id));
  EXPECT_EQ(0, store.GetCustomProfileCount());
  EXPECT_FALSE(fs::exists(file));
  CString name;
  // Zero would mean that the name was read, so a non-zero result shows that the registry entry is
  // gone.
  EXPECT_NE(0, config_.GetCustomProfileName(text, name));
  // A second manager on the same folder and configuration shows that the deletion reached the disk
  // and was not just made in memory.
  CWmfProfileManager restarted(&config_);
  restarted.SetProfileFolder(CString(Utf8ToUtf16(user.string()).c_str()));
  restarted.LoadCustomProfiles();
  EXPECT_EQ(0, restarted.GetCustomProfileCount());
}

TEST_F(ProfileStore, SummaryNamesAreCutAtACharacterBoundary) {
  const fs::path user = Scratch("long");
  // 254 letters, then a character outside the basic plane: it does not fit whole, so it goes.
  std::u16string name(254, u'a');
  // This character takes two UTF-16 units, numbers 255 and 256 of the name. A plain cut after 255
  // units would leave half a pair, so the summary must end at 254.
  name += u"\U0001F600";
  name += u"tail";
  SaveCustom(user, name, false);
  CWmfProfileManager store(&config_);
  store.SetProfileFolder(CString(Utf8ToUtf16(user.string()).c_str()));
  store.LoadCustomProfiles();
  WmfProfileInfo info{};
  ASSERT_TRUE(store.GetCustomProfileInfo(0, &info));
  EXPECT_EQ(std::u16string(254, u'a'), std::u16string(info.name));
}

}  // namespace

}  // namespace profile_builder_test
