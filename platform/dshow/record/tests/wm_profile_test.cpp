// The Windows Media profile model and the ASF writer's configuration by profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/record/cwmasfwriter.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/utf.h"

namespace {

// Asks an object for another of its interfaces. The reference QueryInterface hands out belongs to
// the returned pointer, which releases it. The HRESULT is dropped, so a null object or a missing
// interface shows as an empty pointer; some tests check for exactly that, while those that
// dereference the result at once rely on the interface being there.
template <class T>
ComPtr<T> Query(IUnknown* object, REFIID iid) {
  ComPtr<T> result;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
  return result;
}

// The checks here are EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and
// so do not compile in a function that returns one. The helpers below follow the same rule.
ComPtr<IWMProfileManager2> Manager() {
  ComPtr<IWMProfileManager> manager;
  EXPECT_EQ(S_OK, WMCreateProfileManager(manager.GetAddressOf()));
  return Query<IWMProfileManager2>(manager.Get(), IID_IWMProfileManager2);
}

// Reads the name in two calls: a null buffer asks for the length, then a buffer of that length
// takes the text. The length counts the terminator, so the last character is cut off before
// comparing: "Sofa" answers 5 and is resized to 4.
std::u16string Name(IWMProfile* profile) {
  DWORD length = 0;
  EXPECT_EQ(S_OK, profile->GetName(nullptr, &length));
  std::u16string name(length, u'\0');
  EXPECT_EQ(S_OK, profile->GetName(name.data(), &length));
  name.resize(length - 1);
  return name;
}

// The stream's media type the model's way: the size, then the record with its format after it.
std::vector<BYTE> MediaTypeOf(IUnknown* object) {
  auto props = Query<IWMMediaProps>(object, IID_IWMMediaProps);
  DWORD size = 0;
  EXPECT_EQ(S_OK, props->GetMediaType(nullptr, &size));
  std::vector<BYTE> buffer(size);
  // The record's pbFormat points into this same buffer, so it holds only while the vector's
  // storage lives. Returning the vector keeps that storage, but a copy of it would still point
  // into the block of the original.
  EXPECT_EQ(S_OK, props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size));
  return buffer;
}

// Takes each listed profile twice, by its index and then by the id it reports, and compares the
// names. The expected counts are part of the contract: adding or removing a system profile means
// changing this table.
TEST(WMProfiles, EachVersionListsItsSystemProfilesAndEachLoadsAgainById) {
  struct Case {
    WMT_VERSION version;
    DWORD count;
  };
  for (const Case& c : {Case{WMT_VER_7_0, 2}, Case{WMT_VER_8_0, 3}, Case{WMT_VER_9_0, 2}}) {
    SCOPED_TRACE(c.version);
    auto manager = Manager();
    // The version is state of the manager and decides what the count and the indexes below refer
    // to, so it is set first.
    ASSERT_EQ(S_OK, manager->SetSystemProfileVersion(c.version));
    DWORD count = 0;
    ASSERT_EQ(S_OK, manager->GetSystemProfileCount(&count));
    EXPECT_EQ(c.count, count);
    for (DWORD i = 0; i < count; ++i) {
      ComPtr<IWMProfile> profile;
      ASSERT_EQ(S_OK, manager->LoadSystemProfile(i, profile.GetAddressOf()));
      WMT_VERSION version{};
      profile->GetVersion(&version);
      EXPECT_EQ(c.version, version);
      GUID id{};
      ASSERT_EQ(S_OK, Query<IWMProfile2>(profile.Get(), IID_IWMProfile2)->GetProfileID(&id));
      ComPtr<IWMProfile> again;
      ASSERT_EQ(S_OK, manager->LoadProfileByID(id, again.GetAddressOf()));
      EXPECT_EQ(Name(profile.Get()), Name(again.Get()));
      DWORD streams = 0;
      profile->GetStreamCount(&streams);
      EXPECT_GE(streams, 1u);
    }
    ComPtr<IWMProfile> none;
    // Valid indexes run from 0 to count - 1, which makes count itself the first bad one: under
    // version 8, 0 to 2 load and 3 is refused.
    EXPECT_EQ(E_INVALIDARG, manager->LoadSystemProfile(count, none.GetAddressOf()));
  }
  // A version without system profiles is refused outright, not accepted with a count of zero.
  EXPECT_EQ(E_INVALIDARG, Manager()->SetSystemProfileVersion(WMT_VER_4_0));
}

// The profiles the default "WMV" and "WMA" records name load by their ids (video and sound, sound
// alone) though no version lists them.
TEST(WMProfiles, TheRecordDefaultsProfilesLoadByIdUnlisted) {
  struct Case {
    GUID id;
    DWORD streams;
  };
  const Case kCases[] = {
      {{0xAA980124, 0xBF10, 0x4E4F, {0x9A, 0xFD, 0x43, 0x29, 0xA7, 0x39, 0x5C, 0xFF}}, 2},
      {{0x407B9450, 0x8BDC, 0x4EE5, {0x88, 0xB8, 0x6F, 0x52, 0x7B, 0xD9, 0x41, 0xF2}}, 1},
  };
  for (const Case& c : kCases) {
    // The stream counts 2 and 1 differ, so they are enough to tell in a failure message which case
    // was running.
    SCOPED_TRACE(c.streams);
    auto manager = Manager();
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(S_OK, manager->LoadProfileByID(c.id, profile.GetAddressOf()));
    DWORD streams = 0;
    profile->GetStreamCount(&streams);
    EXPECT_EQ(streams, c.streams);
    GUID id{};
    ASSERT_EQ(S_OK, Query<IWMProfile2>(profile.Get(), IID_IWMProfile2)->GetProfileID(&id));
    EXPECT_TRUE(id == c.id);
    // Walks the lists of all three versions and compares ids. Loading by id above worked before a
    // version was chosen, so it does not depend on this setting.
    for (const WMT_VERSION version : {WMT_VER_7_0, WMT_VER_8_0, WMT_VER_9_0}) {
      ASSERT_EQ(S_OK, manager->SetSystemProfileVersion(version));
      DWORD count = 0;
      manager->GetSystemProfileCount(&count);
      for (DWORD i = 0; i < count; ++i) {
        ComPtr<IWMProfile> listed;
        ASSERT_EQ(S_OK, manager->LoadSystemProfile(i, listed.GetAddressOf()));
        GUID other{};
        Query<IWMProfile2>(listed.Get(), IID_IWMProfile2)->GetProfileID(&other);
        EXPECT_FALSE(other == c.id) << "listed under version " << version;
      }
    }
  }
}

// Checks the layout callers rely on when they fetch a media type: one block with the fixed record
// first and the format bytes directly behind it, and the record's pointer aimed at those bytes.
TEST(WMProfiles, StreamsCarryTheirMediaTypesAfterTheRecord) {
  auto manager = Manager();
  manager->SetSystemProfileVersion(WMT_VER_8_0);
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->LoadSystemProfile(1, profile.GetAddressOf()));  // 640 x 480 with audio
  DWORD count = 0;
  profile->GetStreamCount(&count);
  ASSERT_EQ(2u, count);
  ComPtr<IWMStreamConfig> video, audio;
  ASSERT_EQ(S_OK, profile->GetStream(0, video.GetAddressOf()));
  ASSERT_EQ(S_OK, profile->GetStream(1, audio.GetAddressOf()));
  std::vector<BYTE> v = MediaTypeOf(video.Get()), a = MediaTypeOf(audio.Get());
  const auto* vt = reinterpret_cast<const WM_MEDIA_TYPE*>(v.data());
  const auto* at = reinterpret_cast<const WM_MEDIA_TYPE*>(a.data());
  EXPECT_EQ(MEDIATYPE_Video, vt->majortype);
  EXPECT_EQ(WMMEDIASUBTYPE_WMV2, vt->subtype);
  // The format must start right after the record inside the caller's own buffer. A pointer into
  // the model's memory would pass the checks below, but would tie the caller to the stream's
  // lifetime.
  ASSERT_EQ(v.data() + sizeof(WM_MEDIA_TYPE), vt->pbFormat);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(vt->pbFormat);
  EXPECT_EQ(640, vih->rcSource.right);
  EXPECT_EQ(480, vih->rcSource.bottom);
  EXPECT_EQ(MEDIATYPE_Audio, at->majortype);
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(at->pbFormat);
  EXPECT_EQ(44100u, wf->nSamplesPerSec);
  EXPECT_EQ(2u, wf->nChannels);
  EXPECT_EQ(16u, wf->wBitsPerSample);
  // Too small a buffer is refused and told the size.
  DWORD small = sizeof(WM_MEDIA_TYPE);
  // Room for the record but none for the format behind it, so the call has to fail on size.
  std::vector<BYTE> buffer(small);
  EXPECT_EQ(ASF_E_BUFFERTOOSMALL, Query<IWMMediaProps>(video.Get(), IID_IWMMediaProps)
                                      ->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &small));
  // The argument goes in as the capacity and comes back as the size needed, even on refusal. It
  // must equal the total that the null-buffer query inside MediaTypeOf gave.
  EXPECT_EQ(v.size(), small);
}

// Covers both ways to get the length wrong-footed: no buffer at all, which succeeds and states the
// length, and a buffer that is too short, which fails.
TEST(WMProfiles, NamesAnswerTheirLengthAndRefuseShortBuffers) {
  auto manager = Manager();
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_8_0, profile.GetAddressOf()));
  ASSERT_EQ(S_OK, profile->SetName(u"Sofa"));
  DWORD length = 0;
  ASSERT_EQ(S_OK, profile->GetName(nullptr, &length));
  EXPECT_EQ(5u, length);  // terminator included
  // Three characters are fewer than the five that "Sofa" and its terminator need.
  WCHAR shortBuffer[3];
  DWORD shortLength = 3;
  EXPECT_EQ(ASF_E_BUFFERTOOSMALL, profile->GetName(shortBuffer, &shortLength));
  // The refused read leaves the stored name whole, and a full read still works after it.
  EXPECT_EQ(u"Sofa", Name(profile.Get()));
  ComPtr<IWMProfile> none;
  EXPECT_EQ(NS_E_PROFILE_NOT_FOUND, manager->LoadProfileByID(GUID{1, 2, 3, {4}}, none.GetAddressOf()));
}

// A host-built profile: one audio stream; the writer offers one PCM input at its rate.
TEST(AsfWriter, ConfiguredByAProfileObjectOffersOneInputPerStream) {
  // COM has to be started on this thread and the writer's class registered before CoCreateInstance
  // below can find it. Registration runs once per process, so several tests may ask for it in
  // whatever order they run.
  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, RegisterRecordClassObjects());
  auto manager = Manager();
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.GetAddressOf()));
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Audio, stream.GetAddressOf()));
  AM_MEDIA_TYPE type{};
  WAVEFORMATEX wf{};
  // Mono at 32000 Hz with 4000 bytes a second, which is 32 kbit/s. The rate and the channel count
  // are looked for again at the end, in the PCM input the writer offers.
  wf.wFormatTag = 0x0161;
  wf.nChannels = 1;
  wf.nSamplesPerSec = 32000;
  wf.wBitsPerSample = 16;
  wf.nAvgBytesPerSec = 4000;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = WMMEDIASUBTYPE_WMAudioV8;
  type.formattype = FORMAT_WaveFormatEx;
  type.cbFormat = sizeof wf;
  // The media type borrows the format from the stack, so `wf` has to stay alive and filled in
  // until SetMediaType has been called.
  type.pbFormat = reinterpret_cast<BYTE*>(&wf);
  ASSERT_EQ(S_OK, Query<IWMMediaProps>(stream.Get(), IID_IWMMediaProps)->SetMediaType(&type));
  EXPECT_EQ(E_INVALIDARG, profile->AddStream(stream.Get()));  // no stream number yet
  // The number is what a profile tells its streams apart by, so it must be set before AddStream
  // and be unique within the profile.
  ASSERT_EQ(S_OK, stream->SetStreamNumber(1));
  ASSERT_EQ(S_OK, profile->AddStream(stream.Get()));
  EXPECT_EQ(E_INVALIDARG, profile->AddStream(stream.Get()));  // the number is taken

  ComPtr<IBaseFilter> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                   reinterpret_cast<void**>(writer.GetAddressOf())));
  auto config = Query<IConfigAsfWriter>(writer.Get(), IID_IConfigAsfWriter);
  // An unknown id fails with the same code as the manager's own lookup, and the writer can still
  // be configured afterwards, as the next call shows.
  EXPECT_EQ(NS_E_PROFILE_NOT_FOUND, config->ConfigureFilterUsingProfileGuid(GUID{9, 9, 9, {9}}));
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(profile.Get()));
  auto wmWriter = Query<IWMWriter>(writer.Get(), IID_IWMWriter);
  DWORD inputs = 0;
  ASSERT_EQ(S_OK, wmWriter->GetInputCount(&inputs));
  ASSERT_EQ(1u, inputs);
  ComPtr<IWMInputMediaProps> format;
  // Input 0, format 0. The input describes what the writer accepts, so its subtype is plain PCM
  // although the profile's stream is compressed; rate and channels carry over from the stream.
  ASSERT_EQ(S_OK, wmWriter->GetInputFormat(0, 0, format.GetAddressOf()));
  std::vector<BYTE> pcm = MediaTypeOf(format.Get());
  const auto* pt = reinterpret_cast<const WM_MEDIA_TYPE*>(pcm.data());
  EXPECT_EQ(MEDIASUBTYPE_PCM, pt->subtype);
  EXPECT_EQ(32000u, reinterpret_cast<const WAVEFORMATEX*>(pt->pbFormat)->nSamplesPerSec);
  EXPECT_EQ(1u, reinterpret_cast<const WAVEFORMATEX*>(pt->pbFormat)->nChannels);
}

// Reaches the writer's advanced interface through QueryService, not QueryInterface, and checks
// which inputs and values the setting accepts. Inputs are numbered in the order of the profile's
// streams, so the profile chosen here, video first, decides the meaning of 0 and 1.
TEST(AsfWriter, DeinterlaceModeIsAVideoInputSettingReachedThroughTheService) {
  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, RegisterRecordClassObjects());
  auto manager = Manager();
  manager->SetSystemProfileVersion(WMT_VER_9_0);
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->LoadSystemProfile(0, profile.GetAddressOf()));  // video, then audio
  ComPtr<IBaseFilter> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                   reinterpret_cast<void**>(writer.GetAddressOf())));
  ASSERT_EQ(S_OK, Query<IConfigAsfWriter>(writer.Get(), IID_IConfigAsfWriter)->ConfigureFilterUsingProfile(profile.Get()));
  auto provider = Query<IServiceProvider>(writer.Get(), IID_IServiceProvider);
  ComPtr<IWMWriterAdvanced2> advanced;
  // The service is named by the id of the interface itself, so the same id is passed twice.
  ASSERT_EQ(S_OK, provider->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2,
                                         reinterpret_cast<void**>(advanced.GetAddressOf())));
  struct Case {
    DWORD input;
    DWORD mode;
    HRESULT result;
  };
  // Mode 2 on the video input is taken. The others are refused for different reasons: a mode out
  // of range, an audio input, and an input the profile does not have.
  for (const Case& c : {Case{0, 2, S_OK}, Case{0, 3, E_INVALIDARG}, Case{1, 1, E_INVALIDARG}, Case{5, 1, E_INVALIDARG}}) {
    // Folds input and mode into one number that differs per case: 2, 3, 11 and 51.
    SCOPED_TRACE(c.input * 10 + c.mode);
    EXPECT_EQ(c.result, advanced->SetInputSetting(c.input, u"DeinterlaceMode", WMT_TYPE_DWORD,
                                                  reinterpret_cast<const BYTE*>(&c.mode), 4));
  }
  WMT_ATTR_DATATYPE type{};
  DWORD value = 0;
  // Goes in as the capacity of `value` in bytes; a DWORD needs all 4.
  WORD length = 4;
  ASSERT_EQ(S_OK, advanced->GetInputSetting(0, u"DeinterlaceMode", &type, reinterpret_cast<BYTE*>(&value), &length));
  EXPECT_EQ(WMT_TYPE_DWORD, type);
  // Still the 2 of the first case, so the refused 3 on the same input, which came later, did not
  // overwrite it.
  EXPECT_EQ(2u, value);
}

// A profile saved as text loads again with the same name, description, id and streams: the
// system profiles of each version, and a custom one whose names need escaping. Damaged text
// makes no profile.
TEST(WMProfiles, SavedTextLoadsTheSameProfileAgain) {
  // Every profile goes through the same path: ask for the text length, save, load the text, then
  // compare both objects field by field. Fields that SaveProfile or LoadProfileByData drops show
  // up here as a difference.
  auto manager = Manager();
  ASSERT_TRUE(manager);
  std::vector<ComPtr<IWMProfile>> profiles;
  for (WMT_VERSION version : {WMT_VER_7_0, WMT_VER_8_0, WMT_VER_9_0}) {
    ASSERT_EQ(S_OK, manager->SetSystemProfileVersion(version));
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(S_OK, manager->LoadSystemProfile(0, profile.GetAddressOf()));
    profiles.push_back(profile);
  }
  ComPtr<IWMProfile> custom;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, custom.GetAddressOf()));
  // Markup characters, quotes and a letter outside ASCII in the name, and a line break in the
  // description. An XML reader turns a raw line break inside an attribute into a space, so such
  // text survives only if it is escaped where needed.
  custom->SetName(u"<Mine> & \"yours\" \u00e9");
  custom->SetDescription(u"line one\nline two");
  ComPtr<IWMStreamConfig> audio;
  // The second entry is the version 8 profile, and its stream 1 is the audio. The stream already
  // has its number from there, so AddStream takes it without a SetStreamNumber first.
  ASSERT_EQ(S_OK, profiles[1]->GetStream(1, audio.GetAddressOf()));
  ASSERT_EQ(S_OK, custom->AddStream(audio.Get()));
  profiles.push_back(custom);

  for (const auto& profile : profiles) {
    SCOPED_TRACE(Utf16ToUtf8(Name(profile.Get())));
    DWORD length = 0;
    ASSERT_EQ(S_OK, manager->SaveProfile(profile.Get(), nullptr, &length));
    ASSERT_GT(length, 1u);
    std::u16string text(length, u'\0');
    // One character short of the full text and terminator, the tightest refusal. The needed length
    // comes back in the same variable.
    DWORD shortLength = length - 1;
    EXPECT_EQ(ASF_E_BUFFERTOOSMALL, manager->SaveProfile(profile.Get(), text.data(), &shortLength));
    EXPECT_EQ(length, shortLength);
    ASSERT_EQ(S_OK, manager->SaveProfile(profile.Get(), text.data(), &length));
    ComPtr<IWMProfile> loaded;
    // The saved text holds its own terminator within `length`, so c_str() ends where the document
    // does.
    ASSERT_EQ(S_OK, manager->LoadProfileByData(text.c_str(), loaded.GetAddressOf()));
    EXPECT_EQ(Name(profile.Get()), Name(loaded.Get()));
    DWORD a = 0, b = 0;
    profile->GetDescription(nullptr, &a);
    loaded->GetDescription(nullptr, &b);
    std::u16string d1(a, u'\0'), d2(b, u'\0');
    profile->GetDescription(d1.data(), &a);
    loaded->GetDescription(d2.data(), &b);
    // Both strings still carry their terminators here, which does no harm since both were read the
    // same way.
    EXPECT_EQ(d1, d2);
    GUID id1{}, id2{};
    Query<IWMProfile2>(profile.Get(), IID_IWMProfile2)->GetProfileID(&id1);
    Query<IWMProfile2>(loaded.Get(), IID_IWMProfile2)->GetProfileID(&id2);
    EXPECT_EQ(id1, id2);
    WMT_VERSION v1{}, v2{};
    profile->GetVersion(&v1);
    loaded->GetVersion(&v2);
    EXPECT_EQ(v1, v2);
    DWORD count = 0, loadedCount = 0;
    profile->GetStreamCount(&count);
    loaded->GetStreamCount(&loadedCount);
    // ASSERT, because the loop below uses one index for both profiles and would ask the loaded one
    // for streams it lacks.
    ASSERT_EQ(count, loadedCount);
    for (DWORD i = 0; i < count; ++i) {
      ComPtr<IWMStreamConfig> s1, s2;
      profile->GetStream(i, s1.GetAddressOf());
      loaded->GetStream(i, s2.GetAddressOf());
      DWORD r1 = 0, r2 = 0;
      s1->GetBitrate(&r1);
      s2->GetBitrate(&r2);
      EXPECT_EQ(r1, r2);
      WORD n1 = 0, n2 = 0;
      s1->GetStreamNumber(&n1);
      s2->GetStreamNumber(&n2);
      EXPECT_EQ(n1, n2);
      std::vector<BYTE> t1 = MediaTypeOf(s1.Get()), t2 = MediaTypeOf(s2.Get());
      ASSERT_EQ(t1.size(), t2.size());
      // The records differ only in where their format block lies.
      auto* m1 = reinterpret_cast<WM_MEDIA_TYPE*>(t1.data());
      auto* m2 = reinterpret_cast<WM_MEDIA_TYPE*>(t2.data());
      EXPECT_EQ(m1->majortype, m2->majortype);
      EXPECT_EQ(m1->subtype, m2->subtype);
      EXPECT_EQ(m1->formattype, m2->formattype);
      EXPECT_EQ(m1->lSampleSize, m2->lSampleSize);
      // Must hold before the memcmp, which reads cbFormat bytes from both blocks and would run
      // past the shorter one.
      ASSERT_EQ(m1->cbFormat, m2->cbFormat);
      EXPECT_EQ(0, std::memcmp(m1->pbFormat, m2->pbFormat, m1->cbFormat));
    }
  }

  // From the outside in: no text, an unclosed tag, a wrong root element, a version that is not
  // accepted, and a well-formed stream whose type is not a GUID. The last shows that one bad
  // stream refuses the whole profile.
  for (const char16_t* damaged : {u"", u"<profile", u"<other/>", u"<profile version=\"5\"/>",
                                  u"<profile><streamconfig majortype=\"nonsense\"/></profile>"}) {
    ComPtr<IWMProfile> loaded;
    EXPECT_EQ(E_INVALIDARG, manager->LoadProfileByData(damaged, loaded.GetAddressOf()));
    // Failure also leaves the output pointer null, so a caller cannot pick up a half-read profile.
    EXPECT_FALSE(loaded);
  }
}

// The profile manager's codec information: five video codecs (WMV2 last, as the profile editor's
// default index 4) and two audio codecs (WMA2 first), each with its name and formats that are
// stream configurations of the codec's subtype with a description, none with VBR enumeration on;
// formats put into a profile survive saving.
TEST(WMProfiles, CodecInfoListsFormatsAsStreamConfigurations) {
  auto manager = Manager();
  auto info = Query<IWMCodecInfo3>(manager.Get(), IID_IWMCodecInfo3);
  ASSERT_TRUE(info);
  // One codec: its index within the media type, the number of codecs that type has, and what it
  // must report. `intoProfile` marks the two codecs whose first format goes into the profile saved
  // at the end.
  struct Case {
    const GUID* type;
    DWORD codec, codecs;
    const char16_t* name;
    const GUID* subtype;
    bool intoProfile;
  };
  const Case cases[] = {
      {&MEDIATYPE_Video, 0, 5, u"Windows Media Video 7", &WMMEDIASUBTYPE_WMV1, false},
      {&MEDIATYPE_Video, 1, 5, u"ISO MPEG-4 Video", &WMMEDIASUBTYPE_M4S2, false},
      {&MEDIATYPE_Video, 2, 5, u"MPEG-4 Video V2", &WMMEDIASUBTYPE_MP42, false},
      {&MEDIATYPE_Video, 3, 5, u"MPEG-4 Video V3", &WMMEDIASUBTYPE_MP43, false},
      {&MEDIATYPE_Video, 4, 5, u"Windows Media Video 8", &WMMEDIASUBTYPE_WMV2, true},
      {&MEDIATYPE_Audio, 0, 2, u"Windows Media Audio V2", &WMMEDIASUBTYPE_WMAudioV8, true},
      {&MEDIATYPE_Audio, 1, 2, u"Windows Media Audio V1", &WMMEDIASUBTYPE_WMAudioV2, false}};
  ComPtr<IWMProfile> custom;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_8_0, custom.GetAddressOf()));
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    DWORD codecs = 0;
    ASSERT_EQ(S_OK, info->GetCodecInfoCount(*c.type, &codecs));
    ASSERT_EQ(c.codecs, codecs);
    DWORD length = 0;
    ASSERT_EQ(S_OK, info->GetCodecName(*c.type, c.codec, nullptr, &length));
    std::u16string name(length, u'\0');
    ASSERT_EQ(S_OK, info->GetCodecName(*c.type, c.codec, name.data(), &length));
    // `name` includes the terminator in its size; going through c_str() drops it, so that equal
    // texts compare equal.
    EXPECT_EQ(std::u16string(c.name), name.c_str());
    DWORD formats = 0;
    ASSERT_EQ(S_OK, info->GetCodecFormatCount(*c.type, c.codec, &formats));
    ASSERT_GT(formats, 0u);
    for (DWORD f = 0; f < formats; ++f) {
      ComPtr<IWMStreamConfig> stream;
      DWORD textLength = 0;
      // With no stream and no text buffer the call just states the text length. The second call
      // fetches both together.
      ASSERT_EQ(S_OK, info->GetCodecFormatDesc(*c.type, c.codec, f, nullptr, nullptr, &textLength));
      std::u16string text(textLength, u'\0');
      ASSERT_EQ(S_OK, info->GetCodecFormatDesc(*c.type, c.codec, f, stream.GetAddressOf(), text.data(), &textLength));
      EXPECT_GT(textLength, 1u);
      ASSERT_TRUE(stream);
      std::vector<BYTE> type = MediaTypeOf(stream.Get());
      EXPECT_EQ(*c.subtype, reinterpret_cast<WM_MEDIA_TYPE*>(type.data())->subtype);
      DWORD bitrate = 0;
      stream->GetBitrate(&bitrate);
      EXPECT_GT(bitrate, 0u);
      if (f == 0 && c.intoProfile) {
        // Formats are numbered here before they are added: video as 1 and audio as 2, so that the
        // two do not collide in the profile.
        stream->SetStreamNumber(*c.type == MEDIATYPE_Video ? 1 : 2);
        EXPECT_EQ(S_OK, custom->AddStream(stream.Get()));
      }
    }
    ComPtr<IWMStreamConfig> none;
    // Index and count meet at the edge: `formats` is the first format index past the end, and in
    // the next line `codecs` is the first codec index past it.
    EXPECT_EQ(E_INVALIDARG, info->GetCodecFormat(*c.type, c.codec, formats, none.GetAddressOf()));
    EXPECT_EQ(E_INVALIDARG, info->GetCodecFormat(*c.type, c.codecs, 0, none.GetAddressOf()));

    // Asks for variable-rate formats of the type's first codec. There are none, and the answer is
    // success with a count of zero, not an error.
    BOOL on = TRUE;
    ASSERT_EQ(S_OK, info->SetCodecEnumerationSetting(*c.type, 0, g_wszVBREnabled, WMT_TYPE_BOOL,
                                                     reinterpret_cast<const BYTE*>(&on), sizeof on));
    // Starts at a value that is not the expected one, so the zero below must have been written by
    // the call.
    DWORD vbrFormats = 99;
    EXPECT_EQ(S_OK, info->GetCodecFormatCount(*c.type, 0, &vbrFormats));
    EXPECT_EQ(0u, vbrFormats);
    // The setting outlasts the call that makes it, as the count above shows, and the same `info`
    // serves all the cases. It is switched off again so that it cannot disturb the formats the
    // next case counts.
    BOOL off = FALSE;
    info->SetCodecEnumerationSetting(*c.type, 0, g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&off),
                                     sizeof off);
    // Three passes are refused, in line with the single pass that the formats report in the codec
    // property test.
    DWORD passes = 3;
    EXPECT_EQ(E_INVALIDARG, info->SetCodecEnumerationSetting(*c.type, 0, g_wszNumPasses, WMT_TYPE_DWORD,
                                                             reinterpret_cast<const BYTE*>(&passes), sizeof passes));
  }
  DWORD count = 0;
  // A media type that has no codecs is an invalid argument, unlike a codec without variable-rate
  // formats, which counts zero.
  EXPECT_EQ(E_INVALIDARG, info->GetCodecInfoCount(MEDIATYPE_Stream, &count));

  DWORD length = 0;
  ASSERT_EQ(S_OK, manager->SaveProfile(custom.Get(), nullptr, &length));
  std::u16string text(length, u'\0');
  ASSERT_EQ(S_OK, manager->SaveProfile(custom.Get(), text.data(), &length));
  ComPtr<IWMProfile> loaded;
  ASSERT_EQ(S_OK, manager->LoadProfileByData(text.c_str(), loaded.GetAddressOf()));
  DWORD streams = 0;
  loaded->GetStreamCount(&streams);
  // One video and one audio stream, the two added in the loop above.
  EXPECT_EQ(2u, streams);
}

}  // namespace

namespace {

// A version 9 profile as the profile builder makes it: a WMV video stream from the codec's
// first format at 640 x 480, quality 80, key frames at most 2 s apart, variable rate by
// quality 90, language "en-us"; a PCM audio stream whose vault says constant rate.
ComPtr<IWMProfile> BuiltProfile(IWMProfileManager* manager) {
  ComPtr<IWMProfile> profile;
  EXPECT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.GetAddressOf()));
  EXPECT_TRUE(Query<IWMProfile3>(profile.Get(), IID_IWMProfile3));
  auto info = Query<IWMCodecInfo3>(manager, IID_IWMCodecInfo3);
  ComPtr<IWMStreamConfig> format;
  EXPECT_EQ(S_OK, info->GetCodecFormat(MEDIATYPE_Video, 0, 0, format.GetAddressOf()));
  // `type` is a private copy of the format. `mt` and `vih` point into it, and the edits below
  // reach the new stream only through SetMediaType, so the vector must stay in place until then.
  std::vector<BYTE> type = MediaTypeOf(format.Get());
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(type.data());
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  vih->rcSource = vih->rcTarget = {0, 0, 640, 480};
  vih->bmiHeader.biWidth = 640;
  vih->bmiHeader.biHeight = 480;
  vih->dwBitRate = 1000000;
  // The time of one frame in units of 100 ns: 10000000 / 30 gives 333333, about 33.3 ms.
  vih->AvgTimePerFrame = 10000000 / 30;

  ComPtr<IWMStreamConfig> video;
  EXPECT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Video, video.GetAddressOf()));
  video->SetBitrate(1000000);
  video->SetBufferWindow(5000);
  auto props = Query<IWMVideoMediaProps>(video.Get(), IID_IWMVideoMediaProps);
  EXPECT_TRUE(props);
  EXPECT_EQ(S_OK, props->SetMediaType(mt));
  // This 80 is the media property's quality; the vault below gets 90 for the variable rate. The
  // two differ so that a reader that mixes them up is caught.
  EXPECT_EQ(S_OK, props->SetQuality(80));
  EXPECT_EQ(S_OK, props->SetMaxKeyFrameSpacing(2 * 10000000LL));
  auto vault = Query<IWMPropertyVault>(video.Get(), IID_IWMPropertyVault);
  // BOOL takes four bytes, and the vault checks the size against the type, so the variable must
  // not become a one-byte bool.
  BOOL on = TRUE;
  DWORD quality = 90;
  EXPECT_EQ(S_OK, vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&on), sizeof on));
  EXPECT_EQ(S_OK, vault->SetProperty(g_wszVBRQuality, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&quality), sizeof quality));
  EXPECT_EQ(S_OK, Query<IWMStreamConfig3>(video.Get(), IID_IWMStreamConfig3)->SetLanguage(u"en-us"));
  video->SetStreamName(u"Video");
  // Set before AddStream, which refuses a stream without a number.
  video->SetStreamNumber(1);
  video->SetConnectionName(u"Video");
  EXPECT_EQ(S_OK, profile->AddStream(video.Get()));

  ComPtr<IWMStreamConfig> audio;
  EXPECT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Audio, audio.GetAddressOf()));
  EXPECT_FALSE(Query<IWMVideoMediaProps>(audio.Get(), IID_IWMVideoMediaProps));  // a video stream's alone
  // Stored as an explicit false. Reading it back succeeds with 0, while a property that was not
  // set answers NS_E_UNSUPPORTED_PROPERTY, so losing it on the way is noticed.
  BOOL off = FALSE;
  EXPECT_EQ(S_OK, Query<IWMPropertyVault>(audio.Get(), IID_IWMPropertyVault)
                      ->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&off), sizeof off));
  EXPECT_EQ(S_OK, Query<IWMStreamConfig3>(audio.Get(), IID_IWMStreamConfig3)->SetLanguage(u"de-de"));
  audio->SetStreamNumber(2);
  EXPECT_EQ(S_OK, profile->AddStream(audio.Get()));
  return profile;
}

// Uses the same two calls as Name(), but the length is a WORD here. Returning through c_str()
// drops the terminator that the length includes.
std::u16string Language(IWMStreamConfig* stream) {
  auto more = Query<IWMStreamConfig3>(stream, IID_IWMStreamConfig3);
  WORD length = 0;
  EXPECT_EQ(S_OK, more->GetLanguage(nullptr, &length));
  std::u16string text(length, u'\0');
  EXPECT_EQ(S_OK, more->GetLanguage(text.data(), &length));
  return text.c_str();
}

// Reads a four-byte property, a BOOL or a DWORD, as a number and hands its type back through
// `type`. `size` goes in as the capacity and comes out as the stored size, so the check on it
// catches a value of another width. Not for a QWORD, which does not fit.
DWORD VaultValue(IWMStreamConfig* stream, const char16_t* name, WMT_ATTR_DATATYPE* type) {
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(S_OK, Query<IWMPropertyVault>(stream, IID_IWMPropertyVault)
                      ->GetPropertyByName(name, type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(sizeof value, size);
  return value;
}

}  // namespace

// Follows a stream's rate settings along their whole path: set on the stream, saved as text,
// loaded again, and finally read by ReadVideoRate, which turns them into the writer's own terms.
TEST(WMProfiles, BuiltStreamsKeepQualitySpacingLanguageAndVaultThroughSavingAndTheAsfWriter) {
  auto manager = Manager();
  ComPtr<IWMProfile> built = BuiltProfile(manager.Get());
  DWORD length = 0;
  ASSERT_EQ(S_OK, manager->SaveProfile(built.Get(), nullptr, &length));
  std::u16string text(length, u'\0');
  ASSERT_EQ(S_OK, manager->SaveProfile(built.Get(), text.data(), &length));
  ComPtr<IWMProfile> loaded;
  ASSERT_EQ(S_OK, manager->LoadProfileByData(text.c_str(), loaded.GetAddressOf()));
  // The same checks run on the profile as built and as loaded. A failure on both points to the
  // setters or getters, a failure on the second alone to the saving or loading.
  for (IWMProfile* profile : {built.Get(), loaded.Get()}) {
    ComPtr<IWMStreamConfig> video, audio;
    ASSERT_EQ(S_OK, profile->GetStream(0, video.GetAddressOf()));
    ASSERT_EQ(S_OK, profile->GetStream(1, audio.GetAddressOf()));
    auto props = Query<IWMVideoMediaProps>(video.Get(), IID_IWMVideoMediaProps);
    ASSERT_TRUE(props);
    DWORD quality = 0;
    LONGLONG spacing = 0;
    props->GetQuality(&quality);
    props->GetMaxKeyFrameSpacing(&spacing);
    EXPECT_EQ(80u, quality);
    EXPECT_EQ(20000000, spacing);
    EXPECT_EQ(u"en-us", Language(video.Get()));
    EXPECT_EQ(u"de-de", Language(audio.Get()));
    // Starts as a type that none of these properties has, so the BOOL expected below must come
    // from the vault.
    WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
    EXPECT_EQ(1u, VaultValue(video.Get(), g_wszVBREnabled, &type));
    EXPECT_EQ(WMT_TYPE_BOOL, type);
    EXPECT_EQ(90u, VaultValue(video.Get(), g_wszVBRQuality, &type));
    EXPECT_EQ(WMT_TYPE_DWORD, type);
    EXPECT_EQ(0u, VaultValue(audio.Get(), g_wszVBREnabled, &type));
  }
  // The ASF writer reads the stream's rate control: 2 s at 30 frames a second is a key frame
  // every 60 at most, the quality 90 a fine quantiser.
  ASSERT_EQ(S_OK, RegisterRecordClassObjects());
  ComPtr<IWMStreamConfig> video;
  ASSERT_EQ(S_OK, loaded->GetStream(0, video.GetAddressOf()));
  // Reads from the loaded profile, so the values have been through the text first. The key frame
  // spacing stays in units of 100 ns, and the quality is the vault's 90, not the media property's
  // 80.
  AsfVideoRate rate = ReadVideoRate(video.Get());
  EXPECT_EQ(20000000, rate.maxKeyFrameSpacing);
  EXPECT_TRUE(rate.variable);
  EXPECT_TRUE(rate.byQuality);
  EXPECT_EQ(90u, rate.quality);
}

// Treats the vault as an ordered list of typed, named values: what goes in, what is turned away,
// how it is read by index and by name, and what copying and clearing do.
TEST(WMProfiles, VaultKeepsTypedValuesInOrderAndRefusesWhatDoesNotFit) {
  auto manager = Manager();
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.GetAddressOf()));
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Video, stream.GetAddressOf()));
  auto vault = Query<IWMPropertyVault>(stream.Get(), IID_IWMPropertyVault);
  DWORD peak = 2000000, window = 3000;
  BOOL yes = TRUE;
  uint64_t big = 1;
  struct Case {
    const char* what;
    const char16_t* name;
    WMT_ATTR_DATATYPE type;
    void* value;
    DWORD size;
    HRESULT expected;
  };
  // The first four are stored and set the order checked below. The known names have a fixed type,
  // while a caller's own name may take whichever listed type it likes. The rest are refused for
  // one reason each.
  const Case cases[] = {
      {"the peak", g_wszVBRBitrateMax, WMT_TYPE_DWORD, &peak, 4, S_OK},
      {"the peak window", g_wszVBRBufferWindowMax, WMT_TYPE_DWORD, &window, 4, S_OK},
      {"a flag of its own type", g_wszVBREnabled, WMT_TYPE_BOOL, &yes, 4, S_OK},
      {"a caller's own value", u"Custom", WMT_TYPE_QWORD, &big, 8, S_OK},
      {"the peak as a flag", g_wszVBRBitrateMax, WMT_TYPE_BOOL, &yes, 4, E_INVALIDARG},
      {"a flag of the wrong size", g_wszVBREnabled, WMT_TYPE_BOOL, &yes, 2, E_INVALIDARG},
      {"no name", u"", WMT_TYPE_DWORD, &peak, 4, E_INVALIDARG},
      {"a type past the list", u"Other", static_cast<WMT_ATTR_DATATYPE>(9), &peak, 4, E_INVALIDARG},
      {"a value without bytes", u"Other", WMT_TYPE_DWORD, nullptr, 4, E_POINTER},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, vault->SetProperty(c.name, c.type, static_cast<BYTE*>(c.value), c.size)) << c.what;
  DWORD count = 0;
  ASSERT_EQ(S_OK, vault->GetPropertyCount(&count));
  // Exactly the four accepted values: the refused calls added no entries, though two of them used
  // names that are already stored.
  ASSERT_EQ(4u, count);
  // By index, in the order first set: sizes asked first, then read.
  const char16_t* names[] = {g_wszVBRBitrateMax, g_wszVBRBufferWindowMax, g_wszVBREnabled, u"Custom"};
  for (DWORD i = 0; i < count; ++i) {
    DWORD nameLength = 0, size = 0;
    WMT_ATTR_DATATYPE type{};
    ASSERT_EQ(S_OK, vault->GetPropertyByIndex(i, nullptr, &nameLength, &type, nullptr, &size));
    std::u16string name(nameLength, u'\0');
    std::vector<BYTE> value(size);
    ASSERT_EQ(S_OK, vault->GetPropertyByIndex(i, name.data(), &nameLength, &type, value.data(), &size));
    EXPECT_EQ(std::u16string(names[i]), name.c_str());
  }
  WMT_ATTR_DATATYPE type{};
  DWORD nameLength = 0, valueSize = 0;
  // With four properties the indexes run from 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(E_INVALIDARG, vault->GetPropertyByIndex(4, nullptr, &nameLength, &type, nullptr, &valueSize));
  // Two bytes offered for a DWORD. The refusal writes the needed 4 into `size`, as the media type
  // and name calls do.
  DWORD value = 0, size = 2;
  EXPECT_EQ(ASF_E_BUFFERTOOSMALL, vault->GetPropertyByName(g_wszVBRBitrateMax, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(4u, size);
  // Nothing has set this property here, so the lookup by name fails although the name is a known
  // one.
  EXPECT_EQ(NS_E_UNSUPPORTED_PROPERTY, vault->GetPropertyByName(g_wszVBRQuality, &type, nullptr, &size));
  // Setting again replaces in place; a copy takes everything; Clear empties.
  peak = 3000000;
  // Setting a stored name must not append a second entry; the count of 4 in the copy below proves
  // it, and the copy carries the new 3000000, not the first 2000000.
  ASSERT_EQ(S_OK, vault->SetProperty(g_wszVBRBitrateMax, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&peak), 4));
  ComPtr<IWMStreamConfig> other;
  ASSERT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Video, other.GetAddressOf()));
  auto copy = Query<IWMPropertyVault>(other.Get(), IID_IWMPropertyVault);
  // Taken before Clear, so the source still holds its four values. The copy lands on another
  // stream of the same profile.
  ASSERT_EQ(S_OK, copy->CopyPropertiesFrom(vault.Get()));
  copy->GetPropertyCount(&count);
  EXPECT_EQ(4u, count);
  EXPECT_EQ(3000000u, VaultValue(other.Get(), g_wszVBRBitrateMax, &type));
  ASSERT_EQ(S_OK, vault->Clear());
  vault->GetPropertyCount(&count);
  EXPECT_EQ(0u, count);
  // Data unit extensions and the transport come back as given.
  auto more = Query<IWMStreamConfig3>(stream.Get(), IID_IWMStreamConfig3);
  BYTE info[3] = {1, 2, 3};
  ASSERT_EQ(S_OK, more->AddDataUnitExtension(MEDIATYPE_Video, 8, info, sizeof info));
  GUID system{};
  WORD dataSize = 0;
  DWORD infoSize = 0;
  // A null buffer asks for the size of the extension's info: 3 bytes, the length of `info`. The
  // other number, 8, is the data size given when the extension was added, not a size of these
  // bytes.
  ASSERT_EQ(S_OK, more->GetDataUnitExtension(0, &system, &dataSize, nullptr, &infoSize));
  EXPECT_EQ(3u, infoSize);
  EXPECT_EQ(8, dataSize);
  EXPECT_EQ(MEDIATYPE_Video, system);
  ASSERT_EQ(S_OK, more->SetTransportType(WMT_Transport_Type_Reliable));
  WMT_TRANSPORT_TYPE transport{};
  more->GetTransportType(&transport);
  EXPECT_EQ(WMT_Transport_Type_Reliable, transport);
}

// Reads what the codecs and their formats say about variable rate and passes, then the
// profile-wide answers a host uses to plan a file.
TEST(WMProfiles, CodecPropertiesProfileStorageAndPacketCount) {
  auto manager = Manager();
  auto info = Query<IWMCodecInfo3>(manager.Get(), IID_IWMCodecInfo3);
  for (const GUID* type : {&MEDIATYPE_Video, &MEDIATYPE_Audio}) {
    WMT_ATTR_DATATYPE kind{};
    // Starts as TRUE, so the false expected below must have been written by the call.
    BOOL value = TRUE;
    DWORD size = sizeof value;
    ASSERT_EQ(S_OK, info->GetCodecProp(*type, 0, g_wszIsVBRSupported, &kind, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(WMT_TYPE_BOOL, kind);
    EXPECT_FALSE(value);
    // An unknown property name and an index out of range have different errors:
    // NS_E_UNSUPPORTED_PROPERTY here, E_INVALIDARG for the codec past the end below.
    EXPECT_EQ(NS_E_UNSUPPORTED_PROPERTY, info->GetCodecProp(*type, 0, u"_NOTHING", &kind, nullptr, &size));
    DWORD codecs = 0;
    ASSERT_EQ(S_OK, info->GetCodecInfoCount(*type, &codecs));
    EXPECT_EQ(E_INVALIDARG, info->GetCodecProp(*type, codecs, g_wszIsVBRSupported, &kind, nullptr, &size));
    // The size is written by the calls as well as read, so it is put back to the buffer's capacity
    // before the next read.
    size = sizeof value;
    ASSERT_EQ(S_OK, info->GetCodecFormatProp(*type, 0, 0, g_wszVBREnabled, &kind, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_FALSE(value);
    DWORD passes = 0;
    size = sizeof passes;
    ASSERT_EQ(S_OK, info->GetCodecFormatProp(*type, 0, 0, g_wszNumPasses, &kind, reinterpret_cast<BYTE*>(&passes), &size));
    EXPECT_EQ(1u, passes);
    DWORD formats = 0;
    info->GetCodecFormatCount(*type, 0, &formats);
    EXPECT_EQ(E_INVALIDARG, info->GetCodecFormatProp(*type, 0, formats, g_wszVBREnabled, &kind, nullptr, &size));
  }
  ASSERT_EQ(S_OK, manager->SetSystemProfileVersion(WMT_VER_8_0));
  ComPtr<IWMProfile> lan;
  ASSERT_EQ(S_OK, manager->LoadSystemProfile(1, lan.GetAddressOf()));  // 704 + 64 kbit/s
  auto profile3 = Query<IWMProfile3>(lan.Get(), IID_IWMProfile3);
  ASSERT_TRUE(profile3);
  WMT_STORAGE_FORMAT storage{};
  ASSERT_EQ(S_OK, profile3->GetStorageFormat(&storage));
  EXPECT_EQ(WMT_Storage_Format_V1, storage);
  uint64_t packets = 0;
  // The duration is in milliseconds. At 704 + 64 = 768 kbit/s, 10 s make 7680000 bits or 960000
  // bytes, and 960000 / 3200 gives 300 packets.
  ASSERT_EQ(S_OK, profile3->GetExpectedPacketCount(10000, &packets));
  EXPECT_EQ(300u, packets);  // 960000 bytes in 3200-byte packets
  // Starts at 1, so the zero below shows that the call wrote its answer: this profile has no
  // bandwidth sharing.
  DWORD sharing = 1;
  ASSERT_EQ(S_OK, profile3->GetBandwidthSharingCount(&sharing));
  EXPECT_EQ(0u, sharing);
}
