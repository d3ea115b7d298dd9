// Card model 502 on the virtual analog card: its capture format is set only at a size its capture
// pin lists as a capability's minimum output size (every mode that sets a format takes that path,
// with no UYVY fallback), and its caption decoder takes the captions on input pin 1 (the stock
// decoder cannot; a two-input one listed first joins there and into the AVI Mux).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graph/analog/record_formats.h"
#include "graph/analog/tests/analog_test_rig.h"
#include "graph/core/graph_log.h"
#include "interfaces/maker_filter_interfaces.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/bda/device_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_source_ahead.h"
#include "platform/win32/utf.h"

namespace card502_test {

// What the capture pin's format is now.
struct PinFormat {
  bool read = false;
  GUID subtype{};
  LONG width = 0, height = 0;
  DWORD image = 0;
  ULONG sample = 0;
};

PinFormat CaptureFormat(IBaseFilter* capture) {
  PinFormat format;
  for (int index = 0;; ++index) {
    ComPtr<IPin> pin;
    if (FAILED(CBaseGraph::GetPin(capture, PINDIR_OUTPUT, index, &pin)) || !pin) return format;
    ComPtr<IKsPropertySet> properties;
    GUID category{};
    DWORD returned = 0;
    if (FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties))) ||
        FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                               &returned)) ||
        category != PIN_CATEGORY_CAPTURE)
      continue;
    ComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config))) ||
        FAILED(config->GetFormat(&type)) || !type)
      continue;  // the capture category's sound pin
    if (type->majortype == MEDIATYPE_Video && type->formattype == FORMAT_VideoInfo &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
      format = {true, type->subtype, info->bmiHeader.biWidth, info->bmiHeader.biHeight, info->bmiHeader.biSizeImage,
                type->lSampleSize};
    }
    DeleteMediaType(type);
    if (format.read) return format;
  }
}

// The graph log at level 1 in a folder of its own while the object lives; Text() closes it and
// gives what was written.
class LogCapture {
 public:
  explicit LogCapture(const char* name)
      : before_(std::filesystem::current_path()),
        folder_(std::filesystem::path(std::getenv("CORVEXA_HOME")) / name) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
    std::ofstream(folder_ / "msg.ini") << "[DEBUG]\nLOG_LEVEL=1\n";
    GraphLogUnload();
    GraphLogLoad();
  }
  ~LogCapture() { Close(); }
  std::string Text() {
    Close();
    std::stringstream text;
    text << std::ifstream(folder_ / "msg.log").rdbuf();
    return text.str();
  }

 private:
  void Close() {
    if (closed_) return;
    closed_ = true;
    GraphLogUnload();
    std::filesystem::remove(folder_ / "msg.ini");
    std::filesystem::current_path(before_);
  }
  std::filesystem::path before_, folder_;
  bool closed_ = false;
};

bool Contains(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

class Card502 : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    Device().Take();
    ResetMakerScriptForAnalogTests();
  }

  ComPtr<CATVCtrl> Initialised(LONG cardModel, CardFilters& card) {
    Card().cardModelId = cardModel;
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card.filters;
    EXPECT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    Device().Take();
    return object;
  }
};

// A caption decoder of the kind card 502's join is made for: the picture on input 0, the captions
// on input 1; out come line-21 pairs, the picture with its captions (a stream the AVI Mux takes)
// and a second copy of the pairs.
DS_GUID(CLSID_TwoInputCaptionDecoder, 0x1B2C3D4E, 0x0502, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x02);

CMediaType Line21Pairs() {
  CMediaType type;
  type.SetType(&MEDIATYPE_AUXLine21Data);
  type.SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
  type.SetSampleSize(2);
  return type;
}

CMediaType CaptionedPicture() {
  CMediaType type;
  type.SetType(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_YUY2);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  *info = VIDEOINFOHEADER{};
  info->AvgTimePerFrame = 333667;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = 160;
  info->bmiHeader.biHeight = 120;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 16;
  info->bmiHeader.biCompression = 0x32595559;  // "YUY2"
  info->bmiHeader.biSizeImage = 160 * 120 * 2;
  type.SetSampleSize(160 * 120 * 2);
  return type;
}

class AnyInputPin : public CBaseInputPin {
 public:
  AnyInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
      : CBaseInputPin("AnyInputPin", filter, lock, phr, name) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

class OneTypeOutputPin : public CBaseOutputPin {
 public:
  OneTypeOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, CMediaType type)
      : CBaseOutputPin("OneTypeOutputPin", filter, lock, phr, name), type_(std::move(type)) {}
  HRESULT CheckMediaType(const CMediaType* type) override { return *type == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(type_);
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* wanted) override {
    wanted->cBuffers = 1;
    wanted->cbBuffer = static_cast<LONG>(type_.lSampleSize ? type_.lSampleSize : 2);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(wanted, &actual);
  }

 private:
  CMediaType type_;
};

class TwoInputCaptionDecoder : public CBaseFilter {
 public:
  TwoInputCaptionDecoder() : CBaseFilter("TwoInputCaptionDecoder", nullptr, &lock_, CLSID_TwoInputCaptionDecoder) {
    HRESULT hr = S_OK;
    pins_.push_back(std::make_unique<AnyInputPin>(this, &lock_, &hr, u"Picture"));
    pins_.push_back(std::make_unique<AnyInputPin>(this, &lock_, &hr, u"Captions"));
    pins_.push_back(std::make_unique<OneTypeOutputPin>(this, &lock_, &hr, u"Pairs", Line21Pairs()));
    pins_.push_back(std::make_unique<OneTypeOutputPin>(this, &lock_, &hr, u"Captioned", CaptionedPicture()));
    pins_.push_back(std::make_unique<OneTypeOutputPin>(this, &lock_, &hr, u"Pairs 2", Line21Pairs()));
  }
  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[n].get() : nullptr; }

 private:
  CCritSec lock_;
  std::vector<std::unique_ptr<CBasePin>> pins_;
};

// The decoder listed first in the VBI codec category while the object lives, where the stock
// VBI Codec would be found first.
class ScopedTwoInputDecoder {
 public:
  ScopedTwoInputDecoder()
      : cookie_(RegisterDeviceSourceAhead(AM_KSCATEGORY_VBICODEC, [] {
          return std::vector<DeviceEntry>{{u"Two Input Caption Decoder", u"test:cc502", [](REFIID riid, void** ppv) {
                                             auto* decoder = new TwoInputCaptionDecoder;
                                             decoder->AddRef();
                                             HRESULT hr = decoder->QueryInterface(riid, ppv);
                                             decoder->Release();
                                             return hr;
                                           }}};
        })) {}
  ~ScopedTwoInputDecoder() { RevokeDeviceSource(cookie_); }
  ScopedTwoInputDecoder(const ScopedTwoInputDecoder&) = delete;
  ScopedTwoInputDecoder& operator=(const ScopedTwoInputDecoder&) = delete;

 private:
  DWORD cookie_;
};

// The filter on the other end of `pin`, or null.
ComPtr<IBaseFilter> PeerFilter(IPin* pin) {
  ComPtr<IPin> peer;
  if (FAILED(pin->ConnectedTo(&peer)) || !peer) return nullptr;
  PIN_INFO info{};
  peer->QueryPinInfo(&info);
  ComPtr<IBaseFilter> owner;
  owner.Attach(info.pFilter);
  return owner;
}

// The virtual card lists YUY2 then UYVY, each with a minimum output size of 160 x 120; its pin
// starts at 720 x 480 YUY2 (NTSC).
TEST_F(Card502, VideoBufferIsSetOnlyAtAListedMinimumSize) {
  const struct {
    const char* name;
    GUID category, subtype;
    LONG width, height;
    HRESULT result;
    PinFormat after;
  } cases[] = {
      {"listed size: set, 4:2:2 rows of whole words", PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 160, 120, S_OK,
       {true, MEDIASUBTYPE_YUY2, 160, 120, 160 * 120 * 2, 160 * 120 * 2}},
      {"no capability of that size", PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 352, 240, E_FAIL,
       {true, MEDIASUBTYPE_YUY2, 720, 480, 720 * 480 * 2, 720 * 480 * 2}},
      {"a size only a maximum has", PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 720, 480, E_FAIL,
       {true, MEDIASUBTYPE_YUY2, 720, 480, 720 * 480 * 2, 720 * 480 * 2}},
      {"the first capability of the size is of another subtype", PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_UYVY, 160, 120,
       E_FAIL, {true, MEDIASUBTYPE_YUY2, 720, 480, 720 * 480 * 2, 720 * 480 * 2}},
      {"no output pin of the category", PIN_CATEGORY_PREVIEW, MEDIASUBTYPE_YUY2, 160, 120, E_FAIL,
       {true, MEDIASUBTYPE_YUY2, 720, 480, 720 * 480 * 2, 720 * 480 * 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardFilters card;
    ComPtr<CATVCtrl> object = Initialised(502, card);
    LogCapture log("card502-buffer");
    EXPECT_EQ(object->SetQ830VideoBuffer(card.filters.capture.Get(), c.category, c.subtype, c.width, c.height),
              c.result);
    const PinFormat now = CaptureFormat(card.filters.capture.Get());
    ASSERT_TRUE(now.read);
    EXPECT_EQ(now.subtype, c.after.subtype);
    EXPECT_EQ(now.width, c.after.width);
    EXPECT_EQ(now.height, c.after.height);
    EXPECT_EQ(now.image, c.after.image);
    EXPECT_EQ(now.sample, c.after.sample);
    EXPECT_TRUE(Contains(log.Text(), "[ATV][SetQ830VideoBuffer][ENTRY]: Width : " + std::to_string(c.width) +
                                         ", Height: " + std::to_string(c.height)));
  }
  CardFilters card;
  ComPtr<CATVCtrl> object = Initialised(502, card);
  EXPECT_EQ(object->SetQ830VideoBuffer(nullptr, PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 160, 120), E_POINTER);
}

// Preview, the radio's quick switch back, the AVI record and time-shift: card 502 takes its own
// format step, and a size it does not list fails the mode with the mode's line, UYVY never tried.
TEST_F(Card502, ModesFailAtAnUnlistedSizeWithoutTryingUyvy) {
  const auto noUyvyTried = [](const std::string& text) { return !Contains(text, "try UYVY"); };
  {
    SCOPED_TRACE("preview at 720 x 480");
    CardFilters card;
    ComPtr<CATVCtrl> object = Initialised(502, card);
    LogCapture log("card502-preview");
    EXPECT_EQ(object->PreviewMode(1, 0, 1, 0), E_FAIL);
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "[ATV][SetQ830VideoBuffer][ENTRY]: Width : 720, Height: 480"));
    EXPECT_TRUE(Contains(text, "[ATV][PreviewMode][ERROR]: SetVideoBuffer fail, 0x80004005"));
    EXPECT_TRUE(noUyvyTried(text));
    EXPECT_FALSE(object->m_bUYVYCapture);
    object->CloseVideo();
  }
  {
    SCOPED_TRACE("AVI record at 720 x 480");
    CardFilters card;
    ComPtr<CATVCtrl> object = Initialised(502, card);
    AviRecordParams params{};
    params.width = 720;
    params.height = 480;
    params.audioSampleRate = 48000;
    params.audioBits = 16;
    params.audioChannels = 2;
    std::memcpy(params.videoCodecName, u"None", sizeof u"None");
    LogCapture log("card502-avi");
    EXPECT_EQ(object->RecordAVI(0, 1, 1, 0, u"/tmp/card502.avi", params), E_FAIL);
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "[ATV][RecordAVI][ERROR]: SetVideoBuffer fail, 0x80004005"));
    EXPECT_TRUE(noUyvyTried(text));
    EXPECT_FALSE(object->m_spUYVYConverter);
    object->CloseVideo();
  }
  {
    SCOPED_TRACE("time-shift at the record size");
    CardFilters card;
    ComPtr<CATVCtrl> object = Initialised(502, card);
    RecordFormatParams params{};
    params.kind = 1;
    const LONG values[] = {720, 480, 3, 0, 6000, 0, 0, 1, 15, 3, 48000, 224, 0};
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) SetRecordBlockValue(params, i, values[i]);
    std::memcpy(params.outputPath, u"/tmp/card502.ts", sizeof u"/tmp/card502.ts");
    LogCapture log("card502-timeshift");
    EXPECT_EQ(object->TimeshiftMode(0, 1, 1, 1, params, 1, 1, 30, 0), E_FAIL);
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "[ATV][TimeshiftMode][ERROR]: SetVideoBuffer fail, 0x80004005"));
    EXPECT_TRUE(noUyvyTried(text));
    object->CloseVideo();
  }
}

// At the one size the card lists (160 x 120, the NTSC preview override code 1) the preview runs
// on that format, and the radio's switch back takes the same step: at the size it sets, or at a
// size the card does not list with its own line.
TEST_F(Card502, PreviewAndTheRadioSwitchBackSetTheListedSize) {
  CardFilters card;
  ComPtr<CATVCtrl> object = Initialised(502, card);
  ASSERT_EQ(object->SetPreviewSizeOverride(1, PreviewSizeOverride{1, 0, 0}), S_OK);
  ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
  PinFormat now = CaptureFormat(card.filters.capture.Get());
  EXPECT_EQ(now.subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(now.width, 160);
  EXPECT_EQ(now.height, 120);
  EXPECT_EQ(now.image, 160u * 120u * 2u);
  EXPECT_EQ(now.sample, 160u * 120u * 2u);

  ASSERT_EQ(object->FMQuickSwitchIn(0), S_OK);
  ASSERT_EQ(object->FMQuickSwitchOut(1, 1, 1), S_OK);
  now = CaptureFormat(card.filters.capture.Get());
  EXPECT_EQ(now.width, 160);
  EXPECT_EQ(now.height, 120);
  EXPECT_FALSE(object->m_bUYVYCapture);

  ASSERT_EQ(object->FMQuickSwitchIn(0), S_OK);
  ASSERT_EQ(object->SetPreviewSizeOverride(0, PreviewSizeOverride{}), S_OK);
  {
    LogCapture log("card502-switch");
    EXPECT_EQ(object->FMQuickSwitchOut(1, 1, 1), E_FAIL);  // 720 x 480 is not listed
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "[ATV][FMQuickSwitchOut][ERROR]: SetVideoBuffer fail, 0x80004005"));
    EXPECT_FALSE(Contains(text, "try UYVY"));
  }
  object->Stop();
  object->CloseVideo();
}

// ConnectCCDecoder takes input pin 0 on every card, card 502's included; the card's own join asks
// for input pin 1, which the stock decoder (one input) does not have: the decoder leaves the graph
// and the VBI pin stays free.
TEST_F(Card502, CaptionDecoderInputByJoin) {
  CardFilters card;
  ComPtr<CATVCtrl> object = Initialised(502, card);
  ASSERT_EQ(object->SetPreviewSizeOverride(1, PreviewSizeOverride{1, 0, 0}), S_OK);
  ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
  ComPtr<IPin> caption;
  ASSERT_EQ(object->m_spCaptureBuilder->FindPin(object->m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI,
                                                nullptr, TRUE, 0, &caption),
            S_OK);
  ASSERT_TRUE(caption);
  ComPtr<IPin> out;
  EXPECT_EQ(object->ConnectCCDecoderToMux(nullptr, &out, FALSE), E_POINTER);
  EXPECT_EQ(object->ConnectCCDecoderToMux(caption.Get(), nullptr, FALSE), E_POINTER);

  EXPECT_EQ(object->ConnectCCDecoderToMux(caption.Get(), &out, FALSE), E_FAIL);
  EXPECT_FALSE(out);
  EXPECT_TRUE(object->m_MSFilters.IsCCDecoderNull());
  ComPtr<IBaseFilter> left;
  EXPECT_TRUE(FAILED(object->GraphBuilder()->FindFilterByName(object->m_MSFilters.GetCCDecoderName(), &left)));
  ComPtr<IPin> peer;
  EXPECT_TRUE(FAILED(caption->ConnectedTo(&peer)));

  ASSERT_EQ(object->ConnectCCDecoder(caption.Get(), &out, FALSE), S_OK);
  ASSERT_TRUE(out);
  ComPtr<IBaseFilter> decoder = object->m_MSFilters.GetCCDecoder();
  ComPtr<IPin> input0, connected;
  ASSERT_EQ(CBaseGraph::GetPin(decoder.Get(), PINDIR_INPUT, 0, &input0), S_OK);
  ASSERT_EQ(input0->ConnectedTo(&connected), S_OK);
  EXPECT_EQ(connected.Get(), caption.Get());
  object->CloseVideo();
}

// The join's success path on a decoder with a second input: the captions on input 1 (input 0 left
// for the picture), while recording the CC Dump on the first free output with its dump state off,
// the next free output into an AVI Mux of this graph, and the following one handed back for the
// caption renderer.
TEST_F(Card502, CaptionDecoderJoinsAtInputOneAndIntoTheMux) {
  RegisterAudioChainClasses();  // the AVI Mux
  ScopedTwoInputDecoder listed;
  enum Mux { kNone, kInGraph, kLeftOver };
  const struct {
    const char* name;
    BOOL dump;
    Mux mux;
    const char* dumpFrom;  // the decoder output the CC Dump takes, or null
    const char* muxFrom;   // the decoder output the mux takes, or null
    const char* out;
  } cases[] = {
      {"recording: dump, mux, out", TRUE, kInGraph, "Pairs", "Captioned", "Pairs 2"},
      {"no dump: the pairs are no stream the mux takes", FALSE, kInGraph, nullptr, nullptr, "Pairs"},
      {"a mux left from an earlier graph is not joined", TRUE, kLeftOver, "Pairs", nullptr, "Captioned"},
      {"preview: no dump, no mux", FALSE, kNone, nullptr, nullptr, "Pairs"},
  };
  const auto nameOf = [](IPin* pin) {
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    return Utf16ToUtf8(info.achName);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardFilters card;
    ComPtr<CATVCtrl> object = Initialised(502, card);
    ASSERT_EQ(object->SetPreviewSizeOverride(1, PreviewSizeOverride{1, 0, 0}), S_OK);
    ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
    object->Stop();
    ComPtr<IBaseFilter> mux;
    if (c.mux != kNone) {
      ASSERT_EQ(object->m_MSFilters.CreateAVIMux(), S_OK);
      mux = object->m_MSFilters.GetAVIMux();
      if (c.mux == kInGraph)
        ASSERT_EQ(object->GraphBuilder()->AddFilter(mux.Get(), object->m_MSFilters.GetAVIMuxName()), S_OK);
    }
    ComPtr<IPin> caption;
    ASSERT_EQ(object->m_spCaptureBuilder->FindPin(object->m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI,
                                                  nullptr, TRUE, 0, &caption),
              S_OK);
    ClearMakerTrace();

    ComPtr<IPin> out;
    ASSERT_EQ(object->ConnectCCDecoderToMux(caption.Get(), &out, c.dump), S_OK);
    ComPtr<IBaseFilter> decoder = object->m_MSFilters.GetCCDecoder();
    ASSERT_TRUE(decoder);
    CLSID clsid{};
    decoder->GetClassID(&clsid);
    ASSERT_EQ(clsid, CLSID_TwoInputCaptionDecoder);
    ComPtr<IBaseFilter> inGraph;
    ASSERT_EQ(object->GraphBuilder()->FindFilterByName(object->m_MSFilters.GetCCDecoderName(), &inGraph), S_OK);
    EXPECT_EQ(inGraph.Get(), decoder.Get());

    ComPtr<IPin> picture, captions, peer;
    ASSERT_EQ(CBaseGraph::GetPin(decoder.Get(), PINDIR_INPUT, 0, &picture), S_OK);
    ASSERT_EQ(CBaseGraph::GetPin(decoder.Get(), PINDIR_INPUT, 1, &captions), S_OK);
    EXPECT_TRUE(FAILED(picture->ConnectedTo(&peer)));
    ASSERT_EQ(captions->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer.Get(), caption.Get());

    ComPtr<IBaseFilter> ccDump = object->m_ZelkFilters.GetCCDump();
    EXPECT_EQ(static_cast<bool>(ccDump), c.dumpFrom != nullptr);
    const std::vector<MakerCall> dumpCalls = MakerTrace(IID_ICCDump);
    if (c.dumpFrom) {
      ASSERT_FALSE(dumpCalls.empty());
      ASSERT_EQ(dumpCalls.back().args.size(), 1u);
      EXPECT_EQ(dumpCalls.back().args[0].value, 0);  // dumping stays off until asked for
    } else {
      EXPECT_TRUE(dumpCalls.empty());
    }
    for (int index = 0;; ++index) {
      ComPtr<IPin> output;
      if (FAILED(CBaseGraph::GetPin(decoder.Get(), PINDIR_OUTPUT, index, &output)) || !output) break;
      const std::string name = nameOf(output.Get());
      SCOPED_TRACE(name);
      ComPtr<IBaseFilter> to = PeerFilter(output.Get());
      if (c.dumpFrom && name == c.dumpFrom) {
        EXPECT_EQ(to.Get(), ccDump.Get());
      } else if (c.muxFrom && name == c.muxFrom) {
        EXPECT_EQ(to.Get(), mux.Get());
      } else {
        EXPECT_FALSE(to);
      }
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(nameOf(out.Get()), c.out);
    if (mux) {
      // The mux's inputs: the caption picture joined on the first, one more offered after it.
      ComPtr<IPin> first;
      ASSERT_EQ(CBaseGraph::GetPin(mux.Get(), PINDIR_INPUT, 0, &first), S_OK);
      EXPECT_EQ(PeerFilter(first.Get()).Get(), c.muxFrom ? decoder.Get() : nullptr);
    }
    object->RemoveCCFilters();
    if (mux && c.mux == kInGraph) object->GraphBuilder()->RemoveFilter(mux.Get());
    object->CloseVideo();
  }
}

}  // namespace card502_test
