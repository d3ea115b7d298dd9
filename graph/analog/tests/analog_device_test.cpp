// The card's controls beyond tuning, as the host reaches them through the analog object: the
// extension slots of IAnalogControl3, the device's own interfaces, its volume and sensitivity, the
// sound cards a recording can use, noise reduction and deinterlacing on a running preview, and the
// preview's capture formats.
#include <functional>
#include <string>
#include <vector>

#include "graph/analog/tests/analog_test_rig.h"

namespace {

// One of the object's interfaces, as the host asks for it.
template <class I>
ComPtr<I> Face(CATVCtrl* object, REFIID iid) {
  // The query is checked with EXPECT because gtest's ASSERT macros return without a value and so
  // cannot stand in a function that returns one. A refused interface is therefore recorded as a
  // failure while the caller still gets the pointer back.
  ComPtr<I> face;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
  return face;
}

// Gives each test an analog object over one set of virtual card filters. The card and the device
// behind Card() and Device() are shared by the tests, so the setup runs both before and after each
// of them: tests here change the card model and the device's answerExtensions switch.
class AnalogDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    Device().Take();
  }
  void TearDown() override { SetUpAnalogTest(); }

  // Taking the device's call log at the end throws away what the initialisation itself asked for,
  // so a test's first Take() holds only the calls that test made.
  ComPtr<CATVCtrl> Initialised() {
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card_.filters;
    EXPECT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    Device().Take();
    return object;
  }

  // Lives as long as one test, so a test that calls Initialised() several times builds each new
  // object on these same filters.
  CardFilters card_;
};

// One host call and what the device-API object is asked for it.
struct Forwarded {
  const char* name;
  std::function<HRESULT(CATVCtrl*)> call;
  // Compared as the whole log, name and arguments together, so a call that is dropped, doubled or
  // has its arguments reordered shows up.
  const char* deviceCall;
  // The result once UnInitialize has run. It is kept per row because the slots differ: the two
  // sensitivity calls give E_POINTER, the others E_FAIL.
  HRESULT withoutObject;
};

// Each row takes the object as an argument and queries its interface afresh, so the one table can
// be replayed with a device that answers, one that does not, and none. Rows under either control
// identifier call through an IAnalogControl3 pointer, so both answers must have that layout.
const std::vector<Forwarded>& ForwardedCalls() {
  static const std::vector<Forwarded> calls = {
      {"SetFMScanRange", [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl2)->SetFMScanRange(87500, 108000); },
       "FMScanRange 87500 108000", E_FAIL},
      {"TunerExtCallA", [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl2)->TunerExtCallA(1, 2, 3, 4); },
       "TunerExt4 1 2 3 4", E_FAIL},
      {"TunerExtCallB", [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl2)->TunerExtCallB(5); },
       "TunerExt6 5", E_FAIL},
      {"MultiSystemCallA", [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl2)->MultiSystemCallA(6); },
       "Standard3 6", E_FAIL},
      {"GetDetectTVFormat",
       [](CATVCtrl* o) {
         LONG standard = 0;
         HRESULT hr = Face<IAnalogControl3>(o, IID_IAnalogControl2)->GetDetectTVFormat(&standard);
         // Folds the check of the returned value into the result: success with anything but 0x10
         // becomes E_UNEXPECTED. A failure passes through unchanged, which lets the same row serve
         // the E_NOTIMPL and E_FAIL rounds.
         return hr == S_OK && standard != 0x10 ? E_UNEXPECTED : hr;
       },
       "Standard4", E_FAIL},
      {"MultiSystemCallB", [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl2)->MultiSystemCallB(7); },
       "Standard5 7", E_FAIL},
      {"SetMultiSystemAutoManual",
       [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl2)->SetMultiSystemAutoManual(1); },
       "Standard6 1", E_FAIL},
      {"DeviceExtCallA", [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl3)->DeviceExtCallA(8, 9); },
       "DeviceExt6 8 9", E_FAIL},
      {"DeviceExtCallB",
       [](CATVCtrl* o) { return Face<IAnalogControl3>(o, IID_IAnalogControl3)->DeviceExtCallB(1, 2, 3, 4, 5, 6, 7); },
       "DeviceExt7 1 2 3 4 5 6 7", E_FAIL},
      {"DeviceVolumeCallA", [](CATVCtrl* o) { return Face<IDeviceVolumeControl>(o, IID_IDeviceVolumeControl)->DeviceVolumeCallA(80); },
       "Volume3 80", E_FAIL},
      {"DeviceVolumeCallB",
       [](CATVCtrl* o) { return Face<IDeviceVolumeControl>(o, IID_IDeviceVolumeControl)->DeviceVolumeCallB(1, 2, 3, 4, 5); },
       "Volume4 1 2 3 4 5", E_FAIL},
      {"DeviceVolumeCallC", [](CATVCtrl* o) { return Face<IDeviceVolumeControl>(o, IID_IDeviceVolumeControl)->DeviceVolumeCallC(1, 2); },
       "Volume5 1 2", E_FAIL},
      {"DeviceVolumeCallD", [](CATVCtrl* o) { return Face<IDeviceVolumeControl>(o, IID_IDeviceVolumeControl)->DeviceVolumeCallD(3, 4); },
       "Volume6 3 4", E_FAIL},
      {"SetSensitivity", [](CATVCtrl* o) { return Face<ISensitivityCtrl>(o, IID_ISensitivityCtrl)->SetSensitivity(12); },
       "Sensitivity4 12", E_POINTER},
      {"GetSensitivity",
       [](CATVCtrl* o) {
         LONG value = -1;
         HRESULT hr = Face<ISensitivityCtrl>(o, IID_ISensitivityCtrl)->GetSensitivity(&value);
         // Compared with the device's present value rather than a constant, so the row does not
         // depend on what the SetSensitivity row before it left there.
         return hr == S_OK && value != Device().sensitivity ? E_UNEXPECTED : hr;
       },
       "Sensitivity3", E_POINTER},
  };
  return calls;
}

TEST_F(AnalogDevice, ExtensionVolumeAndSensitivitySlotsAskTheDeviceApiObject) {
  ComPtr<CATVCtrl> object = Initialised();
  for (const Forwarded& f : ForwardedCalls()) {
    EXPECT_EQ(f.call(object.Get()), S_OK) << f.name;
    // Take() also empties the log, so each row is matched against its own single call.
    EXPECT_EQ(Device().Take(), std::vector<std::string>({f.deviceCall})) << f.name;
  }
  // A device that does not answer the interface: E_NOTIMPL, nothing called.
  Device().answerExtensions = false;
  for (const Forwarded& f : ForwardedCalls()) EXPECT_EQ(f.call(object.Get()), E_NOTIMPL) << f.name;
  EXPECT_TRUE(Device().Take().empty());
  // Without the device-API object.
  object->UnInitialize();
  // answerExtensions is still false here, yet E_NOTIMPL is no longer expected: the missing device
  // object decides the result first.
  for (const Forwarded& f : ForwardedCalls()) EXPECT_EQ(f.call(object.Get()), f.withoutObject) << f.name;
}

TEST_F(AnalogDevice, DeviceApiInterfacesAreHandedOutOnlyForTheirFourIdentifiers) {
  ComPtr<CATVCtrl> object = Initialised();
  ComPtr<IGraphDeviceAPISetting> setting = Face<IGraphDeviceAPISetting>(object.Get(), IID_IGraphDeviceAPISetting);
  ASSERT_TRUE(setting);
  ComPtr<IUnknown> face;
  // The device answers its control interface, but that identifier is not one the host may take.
  EXPECT_EQ(setting->GetDeviceAPIInterface(IID_IAnalogDeviceControl, reinterpret_cast<void**>(&face)), E_NOINTERFACE);
  EXPECT_FALSE(face);
  // One of the four: the device's own answer (ours has none of them).
  const GUID listed{0x7A63C8CE, 0xB8F9, 0x4970, {0x9C, 0x47, 0xE4, 0x32, 0x3D, 0x16, 0x0E, 0x45}};
  EXPECT_EQ(setting->GetDeviceAPIInterface(listed, reinterpret_cast<void**>(&face)), E_NOINTERFACE);
  object->UnInitialize();
  // The same identifier gave E_NOINTERFACE while the device was there, so the change to E_FAIL
  // comes from UnInitialize alone.
  EXPECT_EQ(setting->GetDeviceAPIInterface(listed, reinterpret_cast<void**>(&face)), E_FAIL);
}

TEST_F(AnalogDevice, AudioInputsAreTheRecordSoundCardsNumberedFromOne) {
  ComPtr<CATVCtrl> object = Initialised();
  ComPtr<IAudioInputCtrl> inputs = Face<IAudioInputCtrl>(object.Get(), IID_IAudioInputCtrl);
  ASSERT_TRUE(inputs);
  LONG count = -1;
  ASSERT_EQ(inputs->GetAudioInputCount(&count), S_OK);
  EXPECT_EQ(count, object->m_AudioDevice.GetDeviceCount());
  EXPECT_EQ(inputs->GetAudioInputCount(nullptr), E_POINTER);
  WCHAR name[128] = {};
  EXPECT_EQ(inputs->GetAudioInputName(0, name), E_INVALIDARG);
  // Numbers run from 1 to count, so both neighbours of that range are refused. With two sound
  // cards 1 and 2 are valid, 0 and 3 are not; with none, 1 is refused already and the loop below
  // does nothing.
  EXPECT_EQ(inputs->GetAudioInputName(count + 1, name), E_INVALIDARG);
  std::vector<std::u16string> names;
  object->m_AudioDevice.GetDeviceNames(&names);
  for (LONG n = 1; n <= count; ++n) {
    ASSERT_EQ(inputs->GetAudioInputName(n, name), S_OK);
    // The host's number is one above the list's index. Names are cut to 127 characters, which
    // leaves room for the terminator in the 128-character buffer.
    EXPECT_EQ(std::u16string(name), names[static_cast<size_t>(n - 1)].substr(0, 127));
  }
}

TEST_F(AnalogDevice, NoiseReductionAndDeinterlaceOnAPreview) {
  ComPtr<CATVCtrl> object = Initialised();
  ComPtr<IAnalogVideoQualityControl> quality = Face<IAnalogVideoQualityControl>(object.Get(), IID_IAnalogVideoQualityControl);
  ASSERT_TRUE(quality);
  LONG value = -1;
  // Nothing to act on before a mode.
  EXPECT_EQ(quality->IsNoiseReductionSupported(&value), S_OK);
  // Asking for support succeeds and answers 0 without a mode, whereas the calls that switch or
  // read a setting fail.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(quality->EnableNoiseReduction(1), E_FAIL);
  EXPECT_EQ(quality->EnableDeinterlace(1), E_FAIL);
  EXPECT_EQ(quality->IsDeinterlaceEnable(&value), E_FAIL);

  // The tuner's picture through the chain with the noise reduction (chain 0).
  ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
  EXPECT_EQ(quality->IsNoiseReductionSupported(&value), S_OK);
  EXPECT_EQ(value, 1);
  // Drops the calls made while the preview was built, so that the trace below comes from the two
  // switches alone.
  ClearMakerTrace();
  EXPECT_EQ(quality->EnableNoiseReduction(1), S_OK);
  EXPECT_EQ(quality->EnableNoiseReduction(0), S_OK);
  std::vector<std::vector<int64_t>> sets;
  // Only calls at interface position 3 are gathered, one argument list per call; other calls on
  // the interface do not count towards the two expected.
  for (const MakerCall& call : MakerTrace(IID_INoiseReduction))
    if (call.position == 3) {
      sets.emplace_back();
      for (const MakerArg& arg : call.args) sets.back().push_back(arg.value);
    }
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0], std::vector<int64_t>({32, 0, 0, 1}));
  EXPECT_EQ(sets[1].front(), 0);  // off: the values read back, the first cleared

  EXPECT_EQ(quality->IsDeinterlaceSupported(&value), S_OK);
  EXPECT_EQ(value, 1);
  // Both values are written and read back, so a getter that gives a fixed answer would fail one of
  // the rounds.
  for (LONG on : {0, 1}) {
    EXPECT_EQ(quality->EnableDeinterlace(on), S_OK);
    EXPECT_EQ(quality->IsDeinterlaceEnable(&value), S_OK);
    EXPECT_EQ(value, on);
  }
  // Set directly on the object while the preview still runs: the support answer drops from 1 to 0
  // with this field, with no need to rebuild the graph.
  object->m_nDeinterlaceMode = 0;
  EXPECT_EQ(quality->IsDeinterlaceSupported(&value), S_OK);
  EXPECT_EQ(value, 0);
  object->CloseVideo();
}

TEST_F(AnalogDevice, PreviewFormatsAreTheCapturePinsOwn) {
  struct Case {
    LONG cardModel, standard, sizes, rates;
  };
  // The first two rows differ only in the standard, which changes both sizes and rates. The first,
  // third and fourth share the standard and differ in card model, which changes the sizes but
  // leaves the rates at 31.
  constexpr Case kCases[] = {{0, 1, 0x67, 31}, {0, 0, 0x65, 7}, {145, 1, 76, 31}, {148, 1, 64, 31}};
  for (const Case& c : kCases) {
    // Set before Initialised() so that the new object is initialised with this model already in
    // place.
    Card().cardModelId = c.cardModel;
    ComPtr<CATVCtrl> object = Initialised();
    LONG sizes = 0, rates = 0, third = 0;
    EXPECT_EQ(object->GetPreviewSupportFormat(c.standard, &sizes, &rates, &third), S_OK) << c.cardModel;
    EXPECT_EQ(sizes, c.sizes) << c.cardModel;
    EXPECT_EQ(rates, c.rates) << c.cardModel;
    EXPECT_EQ(third, 1) << c.cardModel;
  }
}

}  // namespace
