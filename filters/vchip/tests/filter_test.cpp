// The V-Chip decoder filter as the graph library meets it: loaded from the module, fed through
// its "CC" pin's IMemInputPin, read through IZelkVChipDecoder, registered with DllRegisterServer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filters/vchip/VChipDecoderProp.h"
#include "filters/vchip/tests/xds_stream.h"
#include "interfaces/vchip_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/streaming_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/proppage/property_page.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/registry.h"

namespace {

// Registry writes of this process go to a scratch configuration folder.
struct ScratchHome {
  std::string path;
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array. g_home is
  // a global, so the variable is set before any test runs or the module is loaded; the 1 overrides
  // an inherited value.
  ScratchHome() {
    char pattern[] = "/tmp/vchip-home-XXXXXX";
    path = mkdtemp(pattern);
    setenv("CORVEXA_HOME", path.c_str(), 1);
  }
  // The error_code overload keeps a failed cleanup from throwing out of a destructor.
  ~ScratchHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
} g_home;

// T must be the interface that iid names: the cast to void** hides a mismatch from the compiler.
template <class T>
HRESULT Query(IUnknown* from, REFIID iid, ComPtr<T>& to) {
  return from->QueryInterface(iid, reinterpret_cast<void**>(&to));
}

// The module, loaded once for the process the way the COM layer loads it.
struct Module {
  void* handle = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
  LPFNREGISTERSERVER registerServer = nullptr;
  LPFNREGISTERSERVER unregisterServer = nullptr;

  // The lambda runs on the first call only, and the handle is never closed, so the entry points
  // stay valid for the whole process. If loading fails they all stay null, which is why tests
  // assert on the handle or the pointer before using it.
  static Module& Get() {
    static Module module = [] {
      Module m;
      // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
      // keeps the module's symbols from serving libraries loaded later.
      m.handle = dlopen(KBXVCHIPD_PATH, RTLD_NOW | RTLD_LOCAL);
      if (!m.handle) return m;
      m.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(m.handle, "DllGetClassObject"));
      m.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(m.handle, "DllCanUnloadNow"));
      m.registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(m.handle, "DllRegisterServer"));
      m.unregisterServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(m.handle, "DllUnregisterServer"));
      return m;
    }();
    return module;
  }

  // Goes through the class factory as COM would. A failure at either step gives a null pointer, so
  // callers check the result. The factory is released on return and does not keep the module in
  // use.
  ComPtr<IUnknown> Create(REFCLSID clsid) {
    ComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    ComPtr<IUnknown> object;
    factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    return object;
  }
};

// A sample over test-owned bytes; lives on the test's stack.
class FakeSample final : public IMediaSample {
 public:
  explicit FakeSample(std::vector<BYTE> bytes, bool discontinuity = false)
      : bytes_(std::move(bytes)), discontinuity_(discontinuity) {}
  bool pointerFails = false;
  // Lets a sample claim fewer bytes than it holds: 0 makes it empty although its buffer is not.
  LONG actualLength = -1;        // below zero: the whole buffer
  const GUID* newType = nullptr;  // a media type change the sample carries

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants and nothing is ever deleted, since the object belongs to the test's
  // stack. A receiver must therefore be finished with the sample when Receive returns.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** ppBuffer) override {
    if (pointerFails) return E_POINTER;
    *ppBuffer = bytes_.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(BOOL) override { return S_OK; }
  LONG GetActualDataLength() override { return actualLength >= 0 ? actualLength : static_cast<LONG>(bytes_.size()); }
  HRESULT SetActualDataLength(LONG) override { return S_OK; }
  // S_FALSE with a null pointer is the usual answer and means the type is unchanged. With newType
  // set, the caller gets an allocated media type that it has to free.
  HRESULT GetMediaType(AM_MEDIA_TYPE** pp) override {
    *pp = nullptr;
    if (!newType) return S_FALSE;
    AM_MEDIA_TYPE mt{};
    mt.majortype = *newType;
    *pp = CreateMediaType(&mt);
    return S_OK;
  }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
  HRESULT SetDiscontinuity(BOOL d) override {
    discontinuity_ = d != FALSE;
    return S_OK;
  }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  std::vector<BYTE> bytes_;
  bool discontinuity_;
};

// Flattens pairs into the byte stream a sample carries, with the parity bit in bit 7. 0x01 has one
// set bit and stays as it is; 0x05 has two and becomes 0x85. CXDSToRat::Process masks that bit off
// again.
std::vector<BYTE> Bytes(const PairStream& pairs) {
  std::vector<BYTE> out;
  for (const BytePair& p : pairs) {
    out.push_back(OddParity(p.first));
    out.push_back(OddParity(p.second));
  }
  return out;
}

// A complete content advisory packet of six bytes: the start pair 0x01 0x05, the two characters,
// and the end code with its checksum. Tests that cut the packet at byte 3 or 4 depend on this
// layout.
std::vector<BYTE> AdvisoryBytes(BYTE c1, BYTE c2) { return Bytes(XdsPacketPairs(0x01, 0x05, {c1, c2})); }

struct Rating {
  INT system, level, attributes;
  bool operator==(const Rating&) const = default;
};
// std::hex stays set on a stream, so std::dec restores it for whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Rating& r) {
  return os << "{" << r.system << ", " << r.level << ", 0x" << std::hex << r.attributes << std::dec << "}";
}
constexpr Rating kUnknown{255, 255, 0};

struct CallbackLog {
  std::vector<Rating> calls;
  // Copies the values at once, because the pointers lead to the filter's own fields, which the
  // next rating overwrites.
  static INT Record(INT* system, INT* level, INT* attributes, void* context) {
    static_cast<CallbackLog*>(context)->calls.push_back({*system, *level, *attributes});
    return 0;
  }
};

// The smallest upstream: an output pin that only answers what a connection asks of it.
struct StubOutputPin final : IPin {
  // Hands out itself without counting a reference, which works only because the stub outlives its
  // connection: the tests that use it disconnect the pin before it leaves scope.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IPin) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT ConnectedTo(IPin**) override { return E_NOTIMPL; }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  // A connection joins an output to an input, so the stub has to call itself an output to be
  // accepted.
  HRESULT QueryDirection(PIN_DIRECTION* dir) override {
    *dir = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
};

// Holds one filter created through the module's class factory, together with its decoder
// interface, its "CC" pin and the pin's sample input. The filter starts out stopped, so a test
// must call Run or Pause before its samples are taken.
class VChipFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module& module = Module::Get();
    ASSERT_NE(module.handle, nullptr) << dlerror();
    ASSERT_NE(module.getClassObject, nullptr);
    unknown_ = module.Create(CLSID_VChipDecoder);
    ASSERT_TRUE(unknown_);
    ASSERT_EQ(Query(unknown_, IID_IBaseFilter, filter_), S_OK);
    ASSERT_EQ(Query(unknown_, IID_IZelkVChipDecoder, decoder_), S_OK);
    ASSERT_EQ(filter_->FindPin(u"CC", &pin_), S_OK);
    ASSERT_EQ(Query(pin_, IID_IMemInputPin, input_), S_OK);
  }
  // Runs even when SetUp failed halfway, hence the null check. Stopping a filter that is already
  // stopped is harmless, as RatingSurvivesStateChanges checks.
  void TearDown() override {
    if (filter_) filter_->Stop();
  }

  // Receive handles the sample within the call, so the stack sample may go afterwards and Current
  // sees the outcome at once.
  HRESULT Send(std::vector<BYTE> bytes, bool discontinuity = false) {
    FakeSample sample(std::move(bytes), discontinuity);
    return input_->Receive(&sample);
  }
  Rating Current() {
    // Starts from zeros, which differ from the unknown rating 255, 255, 0; a GetRating that wrote
    // nothing would not pass for "unknown".
    Rating r{0, 0, 0};
    EXPECT_EQ(decoder_->GetRating(&r.system, &r.level, &r.attributes), S_OK);
    return r;
  }

  ComPtr<IUnknown> unknown_;
  ComPtr<IBaseFilter> filter_;
  ComPtr<IZelkVChipDecoder> decoder_;
  ComPtr<IPin> pin_;
  ComPtr<IMemInputPin> input_;
};

TEST_F(VChipFilterTest, HasOneInputPinNamedCC) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
  IPin* got[2] = {nullptr, nullptr};
  ULONG fetched = 0;
  // Two pins are asked for so that S_FALSE with one fetched proves there is no second.
  EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  PIN_INFO info{};
  ASSERT_EQ(got[0]->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.achName), u"CC");
  EXPECT_EQ(info.dir, PINDIR_INPUT);
  EXPECT_EQ(info.pFilter, filter_.Get());
  // QueryPinInfo and Next both return counted references, so the filter and the pin are released
  // by hand.
  info.pFilter->Release();
  got[0]->Release();
  CLSID clsid{};
  EXPECT_EQ(filter_->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_VChipDecoder);
}

// COM's identity rule: asking any interface of an object for IUnknown gives the same pointer.
// IMemInputPin must be refused here because it belongs to the pin, not to the filter.
TEST_F(VChipFilterTest, AnswersItsInterfacesWithOneIdentity) {
  for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup,
                         &IID_ISpecifyPropertyPages, &IID_IZelkVChipDecoder, &IID_IUnknown}) {
    ComPtr<IUnknown> itf;
    ASSERT_EQ(unknown_->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.Get(), unknown_.Get());
  }
  ComPtr<IUnknown> none;
  EXPECT_EQ(unknown_->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(decoder_->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
}

TEST_F(VChipFilterTest, NamesItsPropertyPage) {
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(Query(unknown_, IID_ISpecifyPropertyPages, pages), S_OK);
  EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
  CAUUID list{};
  ASSERT_EQ(pages->GetPages(&list), S_OK);
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_EQ(list.pElems[0], CLSID_VChipDecoderProp);
  // GetPages allocates the array and leaves it to the caller to free.
  CoTaskMemFree(list.pElems);
}

// The registration record names a wildcard type, so it is the pin's own check that turns video and
// audio away. Only the major type is filled in, which shows that subtype and format are not needed
// for acceptance.
TEST_F(VChipFilterTest, AcceptsLineTwentyOneAndVbiTypes) {
  struct Case {
    const GUID* major;
    HRESULT expected;
  } cases[] = {
      {&MEDIATYPE_AUXLine21Data, S_OK},
      {&KSDATAFORMAT_TYPE_VBI, S_OK},
      {&MEDIATYPE_Video, S_FALSE},
      {&MEDIATYPE_Audio, S_FALSE},
  };
  for (const Case& c : cases) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = *c.major;
    EXPECT_EQ(pin_->QueryAccept(&mt), c.expected);
  }
}

TEST_F(VChipFilterTest, RefusesSamplesWhileStopped) {
  // The packet is valid, so the rating staying unknown shows that a stopped filter decodes
  // nothing.
  EXPECT_EQ(Send(AdvisoryBytes(0x48, 0x65)), E_FAIL);
  EXPECT_EQ(Current(), kUnknown);
}

// An empty sample is a success that changes nothing: its buffer holds a start pair, but the actual
// length of 0 rules. A sample whose pointer cannot be had gives S_FALSE, the answer that tells
// upstream to stop sending.
TEST_F(VChipFilterTest, EmptyAndUnreadableSamples) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  FakeSample empty({0x01, 0x05});
  empty.actualLength = 0;
  EXPECT_EQ(input_->Receive(&empty), S_OK);
  FakeSample unreadable(AdvisoryBytes(0x48, 0x65));
  unreadable.pointerFails = true;
  EXPECT_EQ(input_->Receive(&unreadable), S_FALSE);
  EXPECT_EQ(Current(), kUnknown);
}

// Worked example for "TV-PG D L S": 0x68 has bit 0x08 set and 0x10 clear, so it is US TV, and its
// bit 0x20 is D. 0x5C holds S in 0x10, L in 0x08 and level 4 in its low bits. The reported flags
// are 0x20 + 0x10 + 0x08 = 0x38. Each case differs from the one before, so each must fire the
// callback exactly once.
TEST_F(VChipFilterTest, ReportsEachRatingSystemThroughGetRatingAndCallback) {
  struct Case {
    const char* name;
    BYTE c1, c2;
    Rating expected;
  } cases[] = {
      {"TV-14 V", 0x48, 0x65, {1, 5, 0x04}},
      {"TV-PG D L S", 0x68, 0x5C, {1, 4, 0x38}},
      {"TV-Y7 FV", 0x48, 0x62, {1, 2, 0x04}},
      {"MPAA R", 0x44, 0x40, {0, 4, 0}},
      {"Canadian English 14+", 0x58, 0x45, {2, 5, 0}},
      {"Canadian French 13 ans +", 0x78, 0x43, {3, 3, 0}},
  };
  // Paused, not running: a paused filter takes samples as well.
  ASSERT_EQ(filter_->Pause(), S_OK);
  CallbackLog log;
  ASSERT_EQ(decoder_->SetRatingCallback(&CallbackLog::Record, &log), S_OK);
  for (const Case& c : cases) {
    log.calls.clear();
    ASSERT_EQ(Send(AdvisoryBytes(c.c1, c.c2)), S_OK) << c.name;
    EXPECT_EQ(Current(), c.expected) << c.name;
    ASSERT_EQ(log.calls.size(), 1u) << c.name;
    EXPECT_EQ(log.calls[0], c.expected) << c.name;
  }
}

// The callback is handed pointers to stored fields, not to temporaries, so their addresses must be
// the same for every report. Reading the rating back inside the callback also shows that the new
// values are stored before the callback runs.
TEST_F(VChipFilterTest, CallbackGetsTheFiltersOwnFields) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  struct Seen {
    INT* pointers[3] = {};
    ComPtr<IZelkVChipDecoder> decoder;
    Rating readBack{};
  } seen;
  seen.decoder = decoder_;
  decoder_->SetRatingCallback(
      [](INT* s, INT* l, INT* a, void* context) -> INT {
        auto* seen = static_cast<Seen*>(context);
        seen->pointers[0] = s;
        seen->pointers[1] = l;
        seen->pointers[2] = a;
        // The filter lock is re-entrant: the receiver may read the rating back from inside.
        seen->decoder->GetRating(&seen->readBack.system, &seen->readBack.level, &seen->readBack.attributes);
        return 0;
      },
      &seen);
  ASSERT_EQ(Send(AdvisoryBytes(0x44, 0x40)), S_OK);
  EXPECT_EQ(seen.readBack, (Rating{0, 4, 0}));
  // Saved before the second sample, whose callback overwrites seen.pointers.
  const INT* first[3] = {seen.pointers[0], seen.pointers[1], seen.pointers[2]};
  ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen.pointers[i], first[i]) << "the same stored field each time";
  // The context is a local variable, so the callback is switched off before it goes out of scope.
  decoder_->SetRatingCallback(nullptr, nullptr);
}

// The callback reports changes, not packets: a second equal rating is silent. A reset stores 255,
// 255, 0, and against that the same TV-14 V counts as a change again.
TEST_F(VChipFilterTest, SameRatingFiresOnceUntilReset) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  CallbackLog log;
  decoder_->SetRatingCallback(&CallbackLog::Record, &log);
  ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
  ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
  EXPECT_EQ(log.calls.size(), 1u);

  EXPECT_EQ(decoder_->ResetRating(), S_OK);
  EXPECT_EQ(log.calls.size(), 1u) << "a reset calls no callback";
  EXPECT_EQ(Current(), kUnknown);
  ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
  EXPECT_EQ(log.calls.size(), 2u) << "after a reset the same rating is news again";
  EXPECT_EQ(Current(), (Rating{1, 5, 0x04}));
}

// Five packets give two reports. Identification 10 is stored, the MPAA rating is reported, 10
// again changes nothing, and 40 clears the rating and is reported. Identification 50 is also a
// program change, but it turns unknown into unknown, so the callback stays silent.
TEST_F(VChipFilterTest, NewProgramReturnsToUnknownOnce) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  CallbackLog log;
  decoder_->SetRatingCallback(&CallbackLog::Record, &log);
  // Bit 0x40 makes the minute a data character; the decoder masks it off again. A bare 10 is 0x0A,
  // which CXDSToRat::Process would take for a continue code.
  auto id = [](BYTE minute) {
    return Bytes(XdsPacketPairs(0x01, 0x01, {static_cast<BYTE>(0x40 | minute), 0x54, 0x4F, 0x46}));
  };
  ASSERT_EQ(Send(id(10)), S_OK);  // first identification: stored silently
  ASSERT_EQ(Send(AdvisoryBytes(0x44, 0x40)), S_OK);
  ASSERT_EQ(Send(id(10)), S_OK);
  ASSERT_EQ(Send(id(40)), S_OK);  // a new program
  ASSERT_EQ(Send(id(50)), S_OK);  // and another: the rating is already unknown
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0], (Rating{0, 4, 0}));
  EXPECT_EQ(log.calls[1], kUnknown);
  EXPECT_EQ(Current(), kUnknown);
}

// A null function switches reports off whatever the context is, while the rating is still decoded
// and stored for GetRating.
TEST_F(VChipFilterTest, NullCallbackTurnsReportsOff) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  CallbackLog log;
  decoder_->SetRatingCallback(&CallbackLog::Record, &log);
  EXPECT_EQ(decoder_->SetRatingCallback(nullptr, &log), S_OK);
  ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(Current(), (Rating{1, 5, 0x04}));
}

// Eight bytes, a caption control pair and an advisory packet, are cut into samples of 1 to 8
// bytes. With 3-byte samples the first leaves one byte over, which has to pair with the first byte
// of the next; the rating must come out the same for every size.
TEST_F(VChipFilterTest, PairsSpanSamplesOfAnyLength) {
  std::vector<BYTE> stream = Bytes({{0x14, 0x2C}});
  for (BYTE b : AdvisoryBytes(0x58, 0x45)) stream.push_back(b);
  for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    // Without the reset, a rating from the round before would let a later sample size pass without
    // decoding anything.
    decoder_->ResetRating();
    ASSERT_EQ(filter_->Run(0), S_OK);
    for (size_t at = 0; at < stream.size(); at += chunk) {
      std::vector<BYTE> part(stream.begin() + at, stream.begin() + std::min(stream.size(), at + chunk));
      ASSERT_EQ(Send(part), S_OK);
    }
    EXPECT_EQ(Current(), (Rating{2, 5, 0})) << "samples of " << chunk << " bytes";
  }
}

// Shows what a discontinuity drops and what it keeps. In the first half the start pair and both
// characters come before it, so the end pair finds no open packet. In the second half only one
// byte came before it; that byte is kept, the pairs line up, and the whole packet is decoded after
// the restart.
TEST_F(VChipFilterTest, DiscontinuityRestartsTheDecoderButKeepsThePendingByte) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  std::vector<BYTE> packet = AdvisoryBytes(0x44, 0x40);

  // A packet cut by a discontinuity is lost.
  ASSERT_EQ(Send({packet.begin(), packet.begin() + 4}), S_OK);
  ASSERT_EQ(Send({packet.begin() + 4, packet.end()}, true), S_OK);
  EXPECT_EQ(Current(), kUnknown);

  // A byte left over before the discontinuity still pairs with the next sample's first byte.
  ASSERT_EQ(Send({packet[0]}), S_OK);
  ASSERT_EQ(Send({packet.begin() + 1, packet.end()}, true), S_OK);
  EXPECT_EQ(Current(), (Rating{0, 4, 0}));
}

// Three bytes are the start pair plus a first character still waiting for its partner; ResetRating
// must forget both.
TEST_F(VChipFilterTest, ResetRatingDropsThePendingByteAndPacketsInProgress) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  std::vector<BYTE> packet = AdvisoryBytes(0x44, 0x40);
  ASSERT_EQ(Send({packet.begin(), packet.begin() + 3}), S_OK);  // start pair and one pending byte
  decoder_->ResetRating();
  ASSERT_EQ(Send({packet.begin() + 3, packet.end()}), S_OK);  // the rest of the packet is lost
  EXPECT_EQ(Current(), kUnknown);
  // The three bytes just sent made one pair and left another byte waiting, so this reset is needed
  // to begin the second half on a pair boundary.
  decoder_->ResetRating();
  ASSERT_EQ(Send({packet.begin(), packet.begin() + 3}), S_OK);
  decoder_->ResetRating();
  // Had the pending byte survived, every pair of this packet would be shifted by one and no rating
  // would come out.
  ASSERT_EQ(Send(packet), S_OK) << "without the dropped byte the pairs line up again";
  EXPECT_EQ(Current(), (Rating{0, 4, 0}));
}

// The rating belongs to the filter, not to one run: stopping and pausing again both leave it in
// place.
TEST_F(VChipFilterTest, RatingSurvivesStateChanges) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
  ASSERT_EQ(filter_->Stop(), S_OK);
  EXPECT_EQ(filter_->Stop(), S_OK) << "stopping a stopped filter";
  FILTER_STATE state{};
  EXPECT_EQ(filter_->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(Current(), (Rating{1, 5, 0x04}));
  ASSERT_EQ(filter_->Pause(), S_OK);
  EXPECT_EQ(Current(), (Rating{1, 5, 0x04}));
}

// Both refused samples hold a valid packet, so the unknown rating proves neither was decoded. The
// first fails on its video type; the second is an ordinary sample, but the pin keeps answering
// with the runtime error until the filter has been stopped and run again.
TEST_F(VChipFilterTest, RefusedTypeChangeStopsDecodingOnlyUntilTheNextRun) {
  StubOutputPin upstream;
  AM_MEDIA_TYPE caption{};
  caption.majortype = MEDIATYPE_AUXLine21Data;
  ASSERT_EQ(pin_->ReceiveConnection(&upstream, &caption), S_OK);
  ASSERT_EQ(filter_->Run(0), S_OK);
  FakeSample video(AdvisoryBytes(0x44, 0x40));
  video.newType = &MEDIATYPE_Video;
  EXPECT_EQ(input_->Receive(&video), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(Send(AdvisoryBytes(0x44, 0x40)), VFW_E_RUNTIME_ERROR);
  EXPECT_EQ(Current(), kUnknown);

  ASSERT_EQ(filter_->Stop(), S_OK);
  ASSERT_EQ(filter_->Run(0), S_OK);
  EXPECT_EQ(Send(AdvisoryBytes(0x44, 0x40)), S_OK);
  EXPECT_EQ(Current(), (Rating{0, 4, 0}));
  ASSERT_EQ(filter_->Stop(), S_OK);
  // Breaks the connection while upstream still exists; the pin belongs to the fixture and outlives
  // this local stub.
  EXPECT_EQ(pin_->Disconnect(), S_OK);
}

// A rating is three numbers that must change together. Of the three possible values no two share a
// system, so a read that mixes old and new fields, such as system 3 with level 5, matches none of
// them and fails.
TEST_F(VChipFilterTest, ReadersSeeWholeRatingsWhileSamplesArrive) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  const Rating a{1, 5, 0x04}, b{3, 3, 0};
  std::vector<BYTE> both = AdvisoryBytes(0x48, 0x65);
  for (BYTE x : AdvisoryBytes(0x78, 0x43)) both.push_back(x);
  std::atomic<bool> done{false};
  std::thread streaming([&] {
    for (int i = 0; i < 2000; ++i) Send(both);
    done = true;
  });
  int reads = 0;
  while (!done) {
    Rating r = Current();
    EXPECT_TRUE(r == a || r == b || r == kUnknown) << r;
    // Now and then a reset from this thread competes with the decoder too, which is why the
    // unknown rating is a legal reading.
    if (++reads % 16 == 0) decoder_->ResetRating();
  }
  // The thread uses both and done by reference, so it must end before they do.
  streaming.join();
}

// The refused video type must leave the pin free, since the same pin is then connected with the
// caption type.
TEST_F(VChipFilterTest, ConnectsToAnOutputWithTheCaptionType) {
  StubOutputPin upstream;

  AM_MEDIA_TYPE video{};
  video.majortype = MEDIATYPE_Video;
  EXPECT_EQ(pin_->ReceiveConnection(&upstream, &video), VFW_E_TYPE_NOT_ACCEPTED);

  AM_MEDIA_TYPE caption{};
  caption.majortype = MEDIATYPE_AUXLine21Data;
  ASSERT_EQ(pin_->ReceiveConnection(&upstream, &caption), S_OK);
  AM_MEDIA_TYPE current{};
  ASSERT_EQ(pin_->ConnectionMediaType(&current), S_OK);
  EXPECT_EQ(current.majortype, MEDIATYPE_AUXLine21Data);
  // The caller owns the format block of the type it is given. The structure is used again below,
  // where the disconnected pin must report an error.
  FreeMediaType(current);

  ASSERT_EQ(filter_->Run(0), S_OK);
  ASSERT_EQ(Send(AdvisoryBytes(0x44, 0x40)), S_OK);
  EXPECT_EQ(Current(), (Rating{0, 4, 0}));
  ASSERT_EQ(filter_->Stop(), S_OK);
  EXPECT_EQ(pin_->Disconnect(), S_OK);
  EXPECT_EQ(pin_->ConnectionMediaType(&current), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(pin_->Disconnect(), S_FALSE) << "nothing left to break";
}

// The first check also covers the tests that ran earlier in this process: one filter they failed
// to release would already make it S_FALSE. After that a single live filter has to hold the
// module, and its last release has to free it.
TEST(VChipModule, CanUnloadOnlyWhenNoFilterLives) {
  Module& module = Module::Get();
  ASSERT_NE(module.canUnloadNow, nullptr);
  EXPECT_EQ(module.canUnloadNow(), S_OK);
  ComPtr<IUnknown> filter = module.Create(CLSID_VChipDecoder);
  ASSERT_TRUE(filter);
  EXPECT_EQ(module.canUnloadNow(), S_FALSE);
  filter.Reset();
  EXPECT_EQ(module.canUnloadNow(), S_OK);
}

// ---- property page ----

TEST(VChipPropertyPageTexts, RatingSystemNames) {
  // 4 is the first value past the known systems and 255 the decoder's own "unknown"; both must
  // give the same text. Texts are compared letter for letter.
  const std::pair<INT, std::u16string> cases[] = {
      {0, u"MPAA"}, {1, u"US_TV"}, {2, u"Canadian_English"}, {3, u"Canadian_French"}, {4, u"Unknow"}, {255, u"Unknow"}};
  for (const auto& [system, text] : cases) EXPECT_EQ(GetRatingSystemName(system), text) << system;
}

TEST(VChipPropertyPageTexts, RatingLevelNames) {
  // Rows are levels and columns are systems, the reverse of the function's argument order:
  // expected[5][1] is "TV-14" and is asked for as (1, 5).
  const char16_t* expected[8][4] = {
      {u"", u"Not rated", u"Exempt", u"Exempt"},     {u"G", u"TV-Y", u"C", u"G"},
      {u"PG", u"TV-Y7", u"C8+", u"8 ans +"},         {u"PG-13", u"TV-G", u"G", u"13 ans +"},
      {u"R", u"TV-PG", u"PG", u"16 ans +"},          {u"NC-17", u"TV-14", u"14+", u"18 ans +"},
      {u"X", u"TV-MA", u"18+", u""},                 {u"Not rated", u"Not rated", u"", u""},
  };
  for (INT level = 0; level < 8; ++level) {
    for (INT system = 0; system < 4; ++system) {
      EXPECT_EQ(GetRatingLevelName(system, level), expected[level][system]) << system << "/" << level;
    }
  }
  // Each call has one value just outside the table, or both, so neither a large nor a negative
  // number may be used as an index.
  EXPECT_EQ(GetRatingLevelName(0, 8), u"UnKnown");
  EXPECT_EQ(GetRatingLevelName(4, 1), u"UnKnown");
  EXPECT_EQ(GetRatingLevelName(255, 255), u"UnKnown");
  EXPECT_EQ(GetRatingLevelName(-1, 0), u"UnKnown");
}

// The field shows one attribute even when several are set, in the order V, L, S, D. 0x38 is D, L
// and S together and shows "L"; 0x28 is D and S and shows "S". Level 2 shows "FV" instead, and
// systems other than US TV show "None" whatever their bits.
TEST(VChipPropertyPageTexts, ContentAdvisoryNames) {
  struct Case {
    INT system, level, attributes;
    const char16_t* text;
  } cases[] = {
      {1, 2, 0x04, u"FV"},  // TV-Y7 FV arrives as 0x04
      {1, 2, 0x02, u"FV"},    {1, 3, 0x02, u"None"}, {1, 5, 0x3C, u"V"}, {1, 5, 0x38, u"L"},
      {1, 5, 0x28, u"S"},     {1, 5, 0x20, u"D"},    {1, 5, 0, u"None"}, {0, 4, 0x04, u"None"},
      {2, 5, 0x3C, u"None"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetContentAdvisoryName(c.system, c.level, c.attributes), c.text)
        << c.system << "/" << c.level << "/" << c.attributes;
  }
}

// The page in its property frame, as a user opens it on the running filter.
class VChipPropertyPageTest : public VChipFilterTest {
 protected:
  void SetUp() override {
    VChipFilterTest::SetUp();
    // The property frame creates the page from its class id, so the module has to be registered
    // first. The entries land in the scratch folder.
    ASSERT_EQ(Module::Get().registerServer(), S_OK);
    SetPropertyFrameObserver([](HWND frame, void* self) { static_cast<VChipPropertyPageTest*>(self)->drive_(frame); },
                             this);
  }
  // The observer holds a plain pointer to this fixture, so it is removed before anything else is
  // taken down.
  void TearDown() override {
    SetPropertyFrameObserver(nullptr, nullptr);
    VChipFilterTest::TearDown();
  }
  // OleCreatePropertyFrame is modal and returns only when the frame closes. The drive function,
  // run through the observer, must therefore post an OK or Cancel click before it ends, or the
  // test hangs.
  void ShowPage(std::function<void(HWND)> drive) {
    drive_ = std::move(drive);
    IUnknown* objects[] = {unknown_.Get()};
    ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"VChip", 1, objects, 1, &CLSID_VChipDecoderProp, 0, 0, nullptr),
              S_OK);
  }
  // Empties the message queue without waiting. The filter's callback only posts a refresh, so new
  // texts appear in the fields after a call to this and not before.
  static void Pump(HWND frame) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(frame, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  static std::vector<std::u16string> Shown(HWND frame) {
    std::vector<std::u16string> texts;
    for (INT id : {1000, 1001, 1002}) {
      HWND field = nullptr;
      for (HWND h = GetWindow(frame, GW_CHILD); h && !field; h = GetWindow(h, GW_HWNDNEXT)) field = GetDlgItem(h, id);
      texts.push_back(field ? WindowText(field) : u"<none>");
    }
    return texts;
  }
  std::function<void(HWND)> drive_;
};

TEST_F(VChipPropertyPageTest, ConnectChecksItsObject) {
  HRESULT hr = E_FAIL;
  auto* page = static_cast<CVChipDecoderProp*>(CVChipDecoderProp::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  // This page is made from the class linked into the test, and the test takes the first reference
  // itself; the release at the end gives it up.
  page->NonDelegatingAddRef();
  EXPECT_EQ(page->OnConnect(nullptr), E_POINTER);
  ComPtr<IUnknown> pin;
  ASSERT_EQ(Query(pin_, IID_IUnknown, pin), S_OK);
  // A pin is a valid COM object without IZelkVChipDecoder. The refused connection must leave the
  // page unconnected, which the E_UNEXPECTED from OnDisconnect confirms.
  EXPECT_EQ(page->OnConnect(pin), E_NOINTERFACE);
  EXPECT_EQ(page->OnDisconnect(), E_UNEXPECTED);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->OnApplyChanges(), S_OK);
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"VChipDecoder Prop");
  EXPECT_GT(info.size.cx, 198) << "dialog units in the System font are wider than pixels";
  CoTaskMemFree(info.pszTitle);
  page->NonDelegatingRelease();
}

// Covers the three ways a rating reaches the fields: read when the page is activated, reported on
// the page's own thread, and reported from another thread. The first needs no pump, because the
// rating was there before the page opened.
TEST_F(VChipPropertyPageTest, FieldsFollowTheRatingsFedToThePin) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  ASSERT_EQ(Send(AdvisoryBytes(0x44, 0x40)), S_OK);
  std::vector<std::vector<std::u16string>> seen;
  ShowPage([&](HWND frame) {
    seen.push_back(Shown(frame));
    ASSERT_EQ(Send(AdvisoryBytes(0x48, 0x65)), S_OK);
    Pump(frame);
    seen.push_back(Shown(frame));
    // From another thread, as the streaming thread delivers it.
    std::thread streaming([&] { EXPECT_EQ(Send(AdvisoryBytes(0x78, 0x43)), S_OK); });
    streaming.join();
    Pump(frame);
    seen.push_back(Shown(frame));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton))) << "the page is never dirty";
    // Posted, not sent, so the frame handles the click in its own loop after this function has
    // returned.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(seen, (std::vector<std::vector<std::u16string>>{{u"MPAA", u"R", u"None"},
                                                            {u"US_TV", u"TV-14", u"V"},
                                                            {u"Canadian_French", u"13 ans +", u"None"}}));
  ASSERT_EQ(Send(AdvisoryBytes(0x44, 0x40)), S_OK) << "a closed page is no longer called";
}

// The callback runs on the streaming thread under the filter's lock, while Stop is called from the
// page's thread. If the callback waited for the page's thread, each could wait for the other
// forever; posting the refresh avoids that. The test passes by finishing.
TEST_F(VChipPropertyPageTest, StopRacingARatingNeverDeadlocks) {
  ASSERT_EQ(filter_->Run(0), S_OK);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread streaming([&] {
    // Alternating ratings keep the callback firing while the page's thread stops the filter.
    for (int i = 0; !stop; ++i) {
      // Equal ratings would fire the callback only once. The result is ignored, because samples
      // are refused once the filter has stopped.
      Send(i % 2 ? AdvisoryBytes(0x44, 0x40) : AdvisoryBytes(0x48, 0x65));
      ++sent;
    }
  });
  ShowPage([&](HWND frame) {
    while (sent < 20) Pump(frame);
    EXPECT_EQ(filter_->Stop(), S_OK);
    Pump(frame);
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  // Set only after the frame has closed, so ratings keep arriving while the page is disconnected
  // and destroyed.
  stop = true;
  streaming.join();
  EXPECT_GE(sent, 20);
}

// ---- registration ----

TEST(VChipModuleRegistration, RegisterServerMakesTheFilterCreatableByClassId) {
  Module& module = Module::Get();
  ASSERT_NE(module.registerServer, nullptr);
  ASSERT_EQ(module.registerServer(), S_OK);

  const std::u16string filterKey = u"CLSID\\{E4235CF8-4E8E-497B-91D6-06847901502B}";
  const std::u16string pageKey = u"CLSID\\{9AAFAA17-01D3-4064-8D98-1DEDA4501580}";
  // A missing key and a missing value both read as "<missing>", so one comparison serves before
  // and after unregistering. The buffer starts zeroed, which ends the text even if the stored
  // value has no terminator.
  auto read = [](const std::u16string& key, const char16_t* name) -> std::u16string {
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return u"<missing>";
    WCHAR buffer[1024] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(hkey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(hkey);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : u"<missing>";
  };
  const std::string path = KBXVCHIPD_PATH;
  // Widens the path byte by byte, which is right for ASCII paths.
  const std::u16string modulePath(path.begin(), path.end());
  EXPECT_EQ(read(filterKey, u""), u"Corvexa VChip Decoder");
  EXPECT_EQ(read(filterKey + u"\\InprocServer32", u""), modulePath);
  EXPECT_EQ(read(filterKey + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  EXPECT_EQ(read(pageKey, u""), u"Corvexa VChip Decoder Property");
  EXPECT_EQ(read(pageKey + u"\\InprocServer32", u""), modulePath);
  // The filter mapper's record, under the legacy filter category.
  const std::u16string instance =
      u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{E4235CF8-4E8E-497B-91D6-06847901502B}";
  EXPECT_EQ(read(instance, u"FriendlyName"), u"Corvexa VChip Decoder");
  // The numbers are little-endian, so merit 0x200000 is stored as 00 00 20 00. The bytes mirror
  // kFilterSetup, kPins and kPinTypes in module.cpp; a change there has to be repeated here.
  const std::vector<BYTE> filterData = {
      0x02, 0x00, 0x00, 0x00,  // record version
      0x00, 0x00, 0x20, 0x00,  // merit 0x200000
      0x01, 0x00, 0x00, 0x00,  // one pin
      0x00, 0x00, 0x00, 0x00,  // input; not rendered, not zero, not many
      0x00, 0x00, 0x00, 0x00,  // instances
      0x01, 0x00, 0x00, 0x00,  // one media type
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // no category
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // any major type
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // any subtype
  };
  EXPECT_EQ(RegistryReadValue(HKEY_CLASSES_ROOT, instance, u"FilterData"), filterData);

  ComPtr<IBaseFilter> filter;
  // Unlike the fixture, this finds the module through the registry entries just written.
  ASSERT_EQ(CoCreateInstance(CLSID_VChipDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  ComPtr<IZelkVChipDecoder> decoder;
  ASSERT_EQ(Query(filter, IID_IZelkVChipDecoder, decoder), S_OK);
  // Each starting value differs from the unknown rating, so an output left unwritten would be
  // noticed.
  INT s = 0, l = 0, a = 1;
  EXPECT_EQ(decoder->GetRating(&s, &l, &a), S_OK);
  EXPECT_EQ((Rating{s, l, a}), kUnknown);
  // Both references go before the entries are removed, and filter has to be empty for the second
  // creation attempt below.
  decoder.Reset();
  filter.Reset();

  ASSERT_EQ(module.unregisterServer(), S_OK);
  EXPECT_EQ(read(filterKey, u""), u"<missing>");
  EXPECT_EQ(read(pageKey, u""), u"<missing>");
  EXPECT_EQ(read(instance, u"FriendlyName"), u"<missing>");
  EXPECT_EQ(CoCreateInstance(CLSID_VChipDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            REGDB_E_CLASSNOTREG);
}

}  // namespace

// LeakSanitizer looks this function up by its plain C name at run time. The line it returns
// silences leaks whose stack passes through the fontconfig library, leaving all others reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
