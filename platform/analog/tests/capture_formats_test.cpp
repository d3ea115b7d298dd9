// The capture pins' formats as the graph library sets them: a pin found by its category, its
// video format rewritten in place and handed back through IAMStreamConfig (image sizes and frame
// durations), and the audio set-up that matches, falls back and rewrites a PCM type.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/analog/canalogcapture.h"
#include "platform/analog/capture_formats.h"
#include "platform/com/comptr.h"
#include "platform/analog/tests/audio_setup.h"

namespace {

// Checks how the analog capture filter's pins take, refuse and report media formats. Most tests
// build a filter over a virtual card of a chosen TV standard, find a pin by category or name,
// change its format through IAMStreamConfig and read it back, so a refused change must show up as
// an unchanged format. PinOfCategory gives the first output pin whose category matches, or null,
// and SetPinFormat, SetPinFrameRate and Current then work on that pin. The kept-format test and
// the last test call the library's functions directly, with no filter in between.
ComPtr<IPin> PinOfCategory(IBaseFilter* filter, const GUID& category) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    ComPtr<IKsPropertySet> ks;
    // Input pins, and pins with no property set to ask, are passed over rather than ending the
    // search, so the order in which the filter lists its pins matters only among those of the same
    // category.
    if (direction != PINDIR_OUTPUT || FAILED(pin->QueryInterface(IID_PPV_ARGS(&ks)))) continue;
    GUID got{};
    DWORD returned = 0;
    if (ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, sizeof got, &returned) == S_OK && got == category)
      return pin;
  }
  return nullptr;
}

// The caller's way: take the current format, write the size with whole bytes per pixel from the
// current bit count, and hand it back.
HRESULT SetPinFormat(IPin* pin, const GUID& subtype, LONG width, LONG height) {
  ComPtr<IAMStreamConfig> config;
  if (FAILED(pin->QueryInterface(IID_PPV_ARGS(&config)))) return E_NOINTERFACE;
  AM_MEDIA_TYPE* mt = nullptr;
  HRESULT hr = config->GetFormat(&mt);
  if (FAILED(hr)) return hr;
  // GetFormat hands out a block that the caller owns, so the edits below touch only this copy; the
  // pin changes when SetFormat accepts it.
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  mt->subtype = subtype;
  vih->rcSource.right = vih->rcTarget.right = width;
  vih->rcSource.bottom = vih->rcTarget.bottom = height;
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  // The bit count stays that of the current format even when the subtype changes. At 16 bits,
  // 720x480 gives 720 * 480 * 2 = 691200 bytes; the RGB24 case is therefore offered with the same
  // 16-bit size.
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * (vih->bmiHeader.biBitCount / 8));
  mt->lSampleSize = vih->bmiHeader.biSizeImage;
  hr = config->SetFormat(mt);
  // Freed on success and refusal alike, since SetFormat does not take over the caller's block.
  DeleteMediaType(mt);
  return hr;
}

HRESULT SetPinFrameRate(IPin* pin, double fps) {
  ComPtr<IAMStreamConfig> config;
  pin->QueryInterface(IID_PPV_ARGS(&config));
  AM_MEDIA_TYPE* mt = nullptr;
  HRESULT hr = config->GetFormat(&mt);
  if (FAILED(hr)) return hr;
  // The cast drops the fraction: 15 frames/s gives 666666.67 and so 666666, while 29.97 gives
  // 333667, exactly the shortest duration 525 lines allow. Size and subtype go back as they came.
  reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = static_cast<LONGLONG>(10000000.0 / fps);
  hr = config->SetFormat(mt);
  DeleteMediaType(mt);
  return hr;
}

// Plain values copied out of the pin's format, so a snapshot outlives the media type it was read
// from and two can be compared around a change.
struct CurrentVideo {
  GUID subtype;
  LONG width, height;
  DWORD imageSize;
  ULONG sampleSize;
  REFERENCE_TIME duration;
};

CurrentVideo Current(IPin* pin) {
  ComPtr<IAMStreamConfig> config;
  pin->QueryInterface(IID_PPV_ARGS(&config));
  AM_MEDIA_TYPE* mt = nullptr;
  config->GetFormat(&mt);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
  // Everything is copied before DeleteMediaType, because vih points into the block which that call
  // frees.
  CurrentVideo c{mt->subtype, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->bmiHeader.biSizeImage, mt->lSampleSize,
                 vih->AvgTimePerFrame};
  DeleteMediaType(mt);
  return c;
}

// The built-in card with only its standard replaced. The standard sets the limits the tests meet:
// up to 480 lines and 333667 units a frame for NTSC, 576 and 400000 for PAL.
std::shared_ptr<VirtualAnalogCard> Card(LONG standard) {
  AnalogCard card = BuiltInAnalogCard();
  card.standard = standard;
  return std::make_shared<VirtualAnalogCard>(card);
}

// Each case gets a new card and filter, so a format accepted in one cannot become the starting
// point of the next. The accepted sizes are width * height * 2, as in 352 * 240 * 2 = 168960.
TEST(CaptureFormats, VideoPinTakesTheCallersSizesAndRatesAndRefusesWhatItCannotCapture) {
  const struct {
    LONG standard;
    GUID subtype;
    LONG width, height;
    HRESULT result;
    DWORD imageSize;
  } cases[] = {
      {AnalogVideo_NTSC_M, MEDIASUBTYPE_YUY2, 720, 480, S_OK, 691200},
      {AnalogVideo_NTSC_M, MEDIASUBTYPE_UYVY, 352, 240, S_OK, 168960},
      {AnalogVideo_PAL_B, MEDIASUBTYPE_YUY2, 720, 576, S_OK, 829440},
      {AnalogVideo_PAL_B, MEDIASUBTYPE_YUY2, 176, 144, S_OK, 50688},
      {AnalogVideo_NTSC_M, MEDIASUBTYPE_YUY2, 720, 576, VFW_E_INVALIDMEDIATYPE, 0},  // taller than 525 lines give
      {AnalogVideo_NTSC_M, MEDIASUBTYPE_YUY2, 721, 480, VFW_E_INVALIDMEDIATYPE, 0},  // half a macropixel
      {AnalogVideo_NTSC_M, MEDIASUBTYPE_YUY2, 1920, 1080, VFW_E_INVALIDMEDIATYPE, 0},
      {AnalogVideo_NTSC_M, MEDIASUBTYPE_RGB24, 720, 480, VFW_E_INVALIDMEDIATYPE, 0},
  };
  for (const auto& c : cases) {
    ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(Card(c.standard));
    ComPtr<IPin> pin = PinOfCategory(filter.Get(), PIN_CATEGORY_CAPTURE);
    ASSERT_TRUE(pin);
    // Taken before the attempt, because a refused case is judged against what the pin held and not
    // against a fixed size.
    const CurrentVideo before = Current(pin.Get());
    EXPECT_EQ(SetPinFormat(pin.Get(), c.subtype, c.width, c.height), c.result) << c.width << "x" << c.height;
    const CurrentVideo after = Current(pin.Get());
    if (c.result == S_OK) {
      EXPECT_EQ(after.subtype, c.subtype);
      EXPECT_EQ(after.width, c.width);
      EXPECT_EQ(after.imageSize, c.imageSize);
      // The sample size in the media type must agree with the image size in the bitmap header;
      // SetPinFormat writes both, and both have to survive the round trip.
      EXPECT_EQ(after.sampleSize, c.imageSize);
    } else {
      EXPECT_EQ(after.width, before.width);  // a refused format changes nothing
      EXPECT_EQ(after.imageSize, before.imageSize);
    }
  }
}

TEST(CaptureFormats, FrameRatesBecomeTruncatedFrameDurations) {
  const struct {
    LONG standard;
    double fps;
    REFERENCE_TIME duration;
    HRESULT result;
  } cases[] = {
      {AnalogVideo_NTSC_M, 29.97, 333667, S_OK},
      {AnalogVideo_PAL_B, 25.0, 400000, S_OK},
      {AnalogVideo_NTSC_M, 15.0, 666666, S_OK},
      {AnalogVideo_PAL_B, 29.97, 400000, VFW_E_INVALIDMEDIATYPE},  // faster than 625 lines deliver
  };
  for (const auto& c : cases) {
    ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(Card(c.standard));
    ComPtr<IPin> pin = PinOfCategory(filter.Get(), PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(SetPinFrameRate(pin.Get(), c.fps), c.result) << c.fps;
    // For the refused case this is the pin's starting duration: 29.97 frames/s asks for 333667
    // units, shorter than the 400000 of a PAL frame, so 400000 stays.
    EXPECT_EQ(Current(pin.Get()).duration, c.duration) << c.fps;
  }
  EXPECT_EQ(FrameDuration(LineSystem::Lines525), 333667);
  EXPECT_EQ(FrameDuration(LineSystem::Lines625), 400000);
}

// A format chosen under one standard is fitted to another. 720x480 at 333667 keeps its size under
// 625 lines and only slows to 400000. 720x576 under 525 lines is cut to 480, and its duration
// becomes 333667 although 400000 would not be too fast.
TEST(CaptureFormats, AKeptFormatFollowsTheStandardSetSince) {
  struct Picture {
    GUID subtype;
    int width, height;
    REFERENCE_TIME duration;
  };
  const struct {
    const char* name;
    std::optional<Picture> kept;
    LineSystem now;
    Picture expected;
  } cases[] = {
      {"none kept: the full picture", std::nullopt, LineSystem::Lines625, {MEDIASUBTYPE_YUY2, 720, 576, 400000}},
      {"fits: kept as it is", Picture{MEDIASUBTYPE_UYVY, 352, 240, 500000}, LineSystem::Lines625,
       {MEDIASUBTYPE_UYVY, 352, 240, 500000}},
      {"NTSC rate under PAL", Picture{MEDIASUBTYPE_UYVY, 720, 480, 333667}, LineSystem::Lines625,
       {MEDIASUBTYPE_UYVY, 720, 480, 400000}},
      {"PAL height under NTSC", Picture{MEDIASUBTYPE_YUY2, 720, 576, 400000}, LineSystem::Lines525,
       {MEDIASUBTYPE_YUY2, 720, 480, 333667}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaType kept;
    // With nothing kept, the media type stays default-constructed, which is how VideoFormatUnder
    // is told to choose the full picture itself.
    if (c.kept) kept = MakeVideoCaptureType(c.kept->subtype, c.kept->width, c.kept->height, c.kept->duration);
    const CMediaType now = VideoFormatUnder(kept, c.now);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(now.Format());
    ASSERT_NE(vih, nullptr);
    EXPECT_EQ(*now.Subtype(), c.expected.subtype);
    EXPECT_EQ(vih->bmiHeader.biWidth, c.expected.width);
    EXPECT_EQ(vih->bmiHeader.biHeight, c.expected.height);
    EXPECT_EQ(vih->AvgTimePerFrame, c.expected.duration);
  }
}

TEST(CaptureFormats, VideoCapsListBothPackedSubtypes) {
  ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(Card(AnalogVideo_PAL_B));
  ComPtr<IAMStreamConfig> config;
  // The pin is held only by a temporary that ends with this statement; config has its own
  // reference and keeps the interface usable afterwards.
  PinOfCategory(filter.Get(), PIN_CATEGORY_CAPTURE)->QueryInterface(IID_PPV_ARGS(&config));
  int32_t count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  ASSERT_EQ(count, 2);
  // Must hold before the loop, since GetStreamCaps fills a caller's structure through a bare byte
  // pointer and has no length to check against.
  ASSERT_EQ(size, static_cast<int32_t>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  const GUID expected[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY};
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(mt->subtype, expected[i]);
    EXPECT_EQ(caps.MaxOutputSize.cx, 720);
    EXPECT_EQ(caps.MaxOutputSize.cy, 576);
    // The limits follow the card's standard: for PAL the shortest interval is one frame at 25 per
    // second, 10000000 / 25 = 400000.
    EXPECT_EQ(caps.MinFrameInterval, 400000);
    DeleteMediaType(mt);
  }
}

// Alignment is channels * bits / 8 and the byte rate is alignment * rate: mono 16-bit at 44100
// gives 2 and 88200. The two refused cases expect 4 and 192000, the 48000 Hz stereo type the pin
// began with.
TEST(CaptureFormats, AudioPinDerivesAlignmentAndByteRateFromChannelsBitsAndRate) {
  const struct {
    WORD channels;
    DWORD rate;
    WORD bits;
    HRESULT result;
    WORD align;
    DWORD byteRate;
  } cases[] = {
      {2, 48000, 16, S_OK, 4, 192000},   // what the pin offers: a match
      {1, 44100, 16, S_OK, 2, 88200},    // rewritten from a stereo type: alignment follows
      {2, 32000, 8, S_OK, 2, 64000},
      {1, 8000, 8, S_OK, 1, 8000},
      {6, 48000, 16, E_FAIL, 4, 192000},  // more channels than the card has
      {2, 96000, 16, E_FAIL, 4, 192000},
  };
  for (const auto& c : cases) {
    ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(Card(AnalogVideo_NTSC_M));
    ComPtr<IPin> pin;
    // Found by name, because the audio pin answers PIN_CATEGORY_CAPTURE just as the video pin
    // does, and a search by category could return either.
    ASSERT_EQ(filter->FindPin(u"Audio", &pin), S_OK);
    EXPECT_EQ(SetAudioPinFormat(pin.Get(), c.channels, c.rate, c.bits), c.result) << c.channels << "/" << c.rate;
    ComPtr<IAMStreamConfig> config;
    pin->QueryInterface(IID_PPV_ARGS(&config));
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    EXPECT_EQ(wfx->nBlockAlign, c.align) << c.channels << "/" << c.rate;
    EXPECT_EQ(wfx->nAvgBytesPerSec, c.byteRate) << c.channels << "/" << c.rate;
    DeleteMediaType(mt);
  }
}

TEST(CaptureFormats, PinsAnswerTheirCategories) {
  ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(Card(AnalogVideo_NTSC_M));
  const struct {
    const char16_t* pin;
    GUID category;
  } cases[] = {{u"Capture", PIN_CATEGORY_CAPTURE}, {u"Audio", PIN_CATEGORY_CAPTURE}, {u"VBI", PIN_CATEGORY_VBI}, {u"CC", PIN_CATEGORY_CC}};
  for (const auto& c : cases) {
    ComPtr<IPin> pin;
    ASSERT_EQ(filter->FindPin(c.pin, &pin), S_OK);
    ComPtr<IKsPropertySet> ks;
    ASSERT_EQ(pin->QueryInterface(IID_PPV_ARGS(&ks)), S_OK);
    GUID got{};
    DWORD returned = 0;
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, sizeof got, &returned), S_OK);
    EXPECT_EQ(got, c.category);
    EXPECT_EQ(returned, sizeof(GUID));
    // Eight bytes cannot hold a 16-byte GUID, so the call has to fail instead of writing part of
    // one.
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, 8, &returned), E_UNEXPECTED);
    ComPtr<IAMBufferNegotiation> negotiation;
    EXPECT_EQ(pin->QueryInterface(IID_PPV_ARGS(&negotiation)), S_OK);
  }
}

}  // namespace

TEST(CaptureFormats, PinCategoryPropertyRefusesOtherSetsIdsAndShortBuffers) {
  GUID got{};
  DWORD returned = 0, support = 0;
  struct Case {
    const GUID* set;
    DWORD id;
    void* data;
    DWORD length;
    HRESULT want;
  };
  // Each case spoils a single argument and leaves the others valid, so the result shows which
  // check refused it. The null pointer comes with a full length, and the short buffer lacks just
  // one byte.
  const Case cases[] = {
      {&PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, &got, sizeof got, E_PROP_SET_UNSUPPORTED},
      {&AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY + 1, &got, sizeof got, E_PROP_ID_UNSUPPORTED},
      {&AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, sizeof got, E_POINTER},
      {&AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &got, sizeof got - 1, E_UNEXPECTED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, GetPinCategoryProperty(PIN_CATEGORY_PREVIEW, *c.set, c.id, c.data, c.length, &returned));
  EXPECT_EQ(GUID{}, got);  // nothing written on a refusal
  // Has to follow the check for an untouched GUID: the refusals share this buffer, and the first
  // success fills it.
  ASSERT_EQ(S_OK, GetPinCategoryProperty(PIN_CATEGORY_PREVIEW, AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &got,
                                         sizeof got, &returned));
  EXPECT_EQ(PIN_CATEGORY_PREVIEW, got);
  EXPECT_EQ(sizeof(GUID), returned);
  // The support query refuses in the same way as the read: a category GUID is not a property set,
  // and id 7 is unknown within the right set.
  EXPECT_EQ(E_PROP_SET_UNSUPPORTED, QueryPinCategorySupport(PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, &support));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, QueryPinCategorySupport(AMPROPSETID_Pin, 7, &support));
  ASSERT_EQ(S_OK, QueryPinCategorySupport(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support));
  EXPECT_EQ(1u, support);
}
