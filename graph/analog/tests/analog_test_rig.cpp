// The rig's device-API object and process set-up, compiled once for every analog test file.
#include "graph/analog/tests/analog_test_rig.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/analog/canalogcapture.h"

namespace {

// The analog device control with the power-saving switch, graph-mode notice and scan interface
// the graph object asks for, each call written down.
class RecordingDeviceAPI : public CAnalogDeviceControl,
                           public IPowerSavingFlag,
                           public IDeviceCI,
                           public ITunerExtension,
                           public IVideoStandardDetection,
                           public IDeviceExtension,
                           public IDeviceAudioVolume,
                           public ITunerSensitivity {
 public:
  // The added interfaces bring IUnknown's methods in again, so these three overrides send every
  // such call to the control's versions. A pointer to one of the interfaces then shares one
  // reference count and one interface lookup with the rest of the object.
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CAnalogDeviceControl::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CAnalogDeviceControl::AddRef(); }
  ULONG Release() override { return CAnalogDeviceControl::Release(); }
  // The switches in Device() are read at each request, so a test can withdraw an interface from an
  // object that already exists. What is not settled here goes on to the control's own lookup at
  // the end.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAnalogDeviceControl && !Device().answerControl) return E_NOINTERFACE;
    if (riid == IID_IPowerSavingFlag) return ComGetInterface(static_cast<IPowerSavingFlag*>(this), ppv);
    if (riid == IID_IDeviceCI) return ComGetInterface(static_cast<IDeviceCI*>(this), ppv);
    // The control itself brings IFreqScanAPI, so a switched-off scan has to be refused here.
    // Falling through would leave the answer to the base lookup.
    if (riid == IID_IFreqScanAPI) {
      if (!Device().answerScan) return E_NOINTERFACE;
      return ComGetInterface(static_cast<IFreqScanAPI*>(this), ppv);
    }
    // The FM scan range is the analog control's own interface; the rig answers it only with the
    // other extensions.
    if (riid == IID_IFMScanRange && !Device().answerExtensions) return E_NOINTERFACE;
    // With the switch off, the other five ids fall through to the base lookup. The scan range
    // needs its own refusal above because the base class has that interface.
    if (Device().answerExtensions) {
      if (riid == IID_IFMScanRange) return ComGetInterface(static_cast<IFMScanRange*>(this), ppv);
      if (riid == IID_ITunerExtension) return ComGetInterface(static_cast<ITunerExtension*>(this), ppv);
      if (riid == IID_IVideoStandardDetection) return ComGetInterface(static_cast<IVideoStandardDetection*>(this), ppv);
      if (riid == IID_IDeviceExtension) return ComGetInterface(static_cast<IDeviceExtension*>(this), ppv);
      if (riid == IID_IDeviceAudioVolume) return ComGetInterface(static_cast<IDeviceAudioVolume*>(this), ppv);
      if (riid == IID_ITunerSensitivity) return ComGetInterface(static_cast<ITunerSensitivity*>(this), ppv);
    }
    return CAnalogDeviceControl::NonDelegatingQueryInterface(riid, ppv);
  }
  // The call is written down before the scripted failure is returned, so a refused initialisation
  // still shows in the log. Absent parts are dashes: path "x" with just a tuner gives "HWInitEx x
  // - - tuner". The capture filter is not part of the text.
  HRESULT HWInitEx(const char* path, IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                   IUnknown* unused) override {
    Device().Add(std::string("HWInitEx ") + (path ? path : "(null)") + (crossbar ? " crossbar" : " -") +
                 (tvAudio ? " audio" : " -") + (tuner ? " tuner" : " -"));
    if (FAILED(Device().hwInitResult)) return Device().hwInitResult;
    // The base initialisation calls HWUnInit on this same object. The flag keeps that inner call
    // out of the log, so a logged "HWUnInit" stands for a call from outside the initialisation.
    initialising_ = true;
    HRESULT hr = CAnalogDeviceControl::HWInitEx(path, capture, crossbar, tvAudio, tuner, unused);
    initialising_ = false;
    return hr;
  }
  HRESULT HWUnInit() override {
    if (!initialising_) Device().Add("HWUnInit");
    return CAnalogDeviceControl::HWUnInit();
  }
  // No scan runs: the request is written down and answered with S_FALSE, which passes SUCCEEDED
  // but does not equal S_OK.
  HRESULT AllFreqScan(LONG first, LONG second, LONG third) override {
    Device().Add("AllFreqScan " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(third));
    return S_FALSE;
  }
  // This setter and the other tuner and decoder setters below log first and then let the control
  // do the work, so the log shows the order of requests even where the control returns an error.
  HRESULT SetTunerChannel(LONG channel) override {
    Device().Add("SetTunerChannel " + std::to_string(channel));
    return CAnalogDeviceControl::SetTunerChannel(channel);
  }
  HRESULT SetTunerMode(LONG mode) override {
    Device().Add("SetTunerMode " + std::to_string(mode));
    return CAnalogDeviceControl::SetTunerMode(mode);
  }
  HRESULT SetTunerFrequency(LONG kHz) override {
    Device().Add("SetTunerFrequency " + std::to_string(kHz));
    return CAnalogDeviceControl::SetTunerFrequency(kHz);
  }
  HRESULT SetDecoderTVFormat(LONG standard) override {
    Device().Add("SetDecoderTVFormat " + std::to_string(standard));
    return CAnalogDeviceControl::SetDecoderTVFormat(standard);
  }
  HRESULT SetTunerTVFormat(LONG standard) override {
    Device().Add("SetTunerTVFormat " + std::to_string(standard));
    return CAnalogDeviceControl::SetTunerTVFormat(standard);
  }
  // The entry is named for the plug-in poll, which reads the lock state as its answer. The result
  // is a fixed 1, so a poll finds a signal without asking the control.
  HRESULT GetDecoderHLocked(LONG* locked) override {
    Device().Add("PlugInState");
    *locked = 1;
    return S_OK;
  }
  HRESULT SetTunerCountryCode(LONG country) override {
    Device().Add("SetTunerCountryCode " + std::to_string(country));
    return CAnalogDeviceControl::SetTunerCountryCode(country);
  }

  // IPowerSavingFlag
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  // The value lives in the process-wide Device(), not in this object, so it outlasts the object.
  // SetUpAnalogTest does not put it back to 0.
  HRESULT SetEnablePowerSavingFlag(LONG on) override {
    Device().Add("PowerSaving " + std::to_string(on));
    Device().powerSaving = on;
    return S_OK;
  }
  HRESULT GetEnablePowerSavingFlag(LONG* on) override {
    *on = Device().powerSaving;
    return S_OK;
  }
  // IDeviceCI
  HRESULT SetGraphMode(INT mode) override {
    Device().Add("GraphMode " + std::to_string(mode));
    return S_OK;
  }
  // Both calls are accepted without a log entry, and SetCIValue leaves the caller's variable as it
  // was.
  HRESULT SetCIMode(INT) override { return S_OK; }
  HRESULT SetCIValue(INT*) override { return S_OK; }
  // The extension interfaces: each call written down with its values.
  static std::string Values(std::initializer_list<LONG> values) {
    // Each value gets a leading space, so the text can be joined straight to a call name:
    // Values({1, 2}) is " 1 2", and the scan range is logged as "FMScanRange 1 2".
    std::string text;
    for (LONG v : values) text += " " + std::to_string(v);
    return text;
  }
  // Add returns nothing, so the comma operator supplies S_OK as the result after the entry is
  // written. The one-line methods below use the same form.
  HRESULT SetFMScanRange(LONG low, LONG high) override { return Device().Add("FMScanRange" + Values({low, high})), S_OK; }
  HRESULT TunerExtCallA(LONG a, LONG b, LONG c, LONG d) override {
    return Device().Add("TunerExt4" + Values({a, b, c, d})), S_OK;
  }
  HRESULT TunerExtCallB(LONG a) override { return Device().Add("TunerExt6" + Values({a})), S_OK; }
  HRESULT MultiSystemCallA(LONG a) override { return Device().Add("Standard3" + Values({a})), S_OK; }
  HRESULT GetDetectTVFormat(LONG* standard) override {
    Device().Add("Standard4");
    *standard = 0x10;  // PAL-B
    return S_OK;
  }
  HRESULT MultiSystemCallB(LONG a) override { return Device().Add("Standard5" + Values({a})), S_OK; }
  HRESULT SetMultiSystemAutoManual(LONG value) override { return Device().Add("Standard6" + Values({value})), S_OK; }
  HRESULT DeviceExtCallA(LONG a, LONG b) override { return Device().Add("DeviceExt6" + Values({a, b})), S_OK; }
  HRESULT DeviceExtCallB(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g) override {
    return Device().Add("DeviceExt7" + Values({a, b, c, d, e, f, g})), S_OK;
  }
  HRESULT DeviceVolumeCallA(LONG a) override { return Device().Add("Volume3" + Values({a})), S_OK; }
  HRESULT DeviceVolumeCallB(LONG a, LONG b, LONG c, LONG d, LONG e) override {
    return Device().Add("Volume4" + Values({a, b, c, d, e})), S_OK;
  }
  HRESULT DeviceVolumeCallC(LONG a, LONG b) override { return Device().Add("Volume5" + Values({a, b})), S_OK; }
  HRESULT DeviceVolumeCallD(LONG a, LONG b) override { return Device().Add("Volume6" + Values({a, b})), S_OK; }
  HRESULT GetSensitivity(LONG* value) override {
    Device().Add("Sensitivity3");
    *value = Device().sensitivity;
    return S_OK;
  }
  // The value is kept in Device(), so a later GetSensitivity gives back what was set last, also
  // through another object.
  HRESULT SetSensitivity(LONG value) override {
    Device().Add("Sensitivity4" + Values({value}));
    Device().sensitivity = value;
    return S_OK;
  }

 private:
  bool initialising_ = false;  // the control's own HWInitEx starts from a clean state
};

}  // namespace

// The static's initialiser runs once per process however many tests call this, and the
// registrations are left in place for the tests that follow.
void SetUpAnalogProcess() {
  static bool done = [] {
    MakeProcessHome("graph-analog");
    setenv("CORVEXA_HEADLESS", "1", 1);
    // The real Wave Effect first: the first class registered is the one made.
    RegisterWaveEffectFilter();
    RegisterMakerFilters();
    ScriptOptionalFiltersAbsent();
    RegisterStockClassObjects();
    RegisterRendererClasses();
    RegisterAnalogClassObjects();
    // The class table takes its own reference to the factory, so the one from new is released
    // below. The cookie is dropped because the registration is not revoked.
    auto* factory = new ComClassFactory<RecordingDeviceAPI>();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_DefaultDeviceAPI, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER, 0,
                          &cookie);
    factory->Release();
    // The scripted identification answers with CLSID_DefaultDeviceAPI, the class registered just
    // above. That is what leads the graph object to the recording device object.
    SetCardIdentification(&ScriptedIdentification);
    return true;
  }();
  (void)done;
}

// The outcome of the first call is kept in the static, so a failed registration fails each later
// caller too. The compressors are registered only if the record classes were. ASSERT_TRUE returns
// from this function, not from the test that called it.
void RegisterAudioChainClasses() {
  static const bool registered = [] { return SUCCEEDED(RegisterRecordClassObjects()) && SUCCEEDED(RegisterCompressorClasses()); }();
  ASSERT_TRUE(registered);
}

// The registered source holds the card by shared pointer, so the card lives at least as long as
// its entry in the device list. The card keeps its built-in pacing, unlike the one in CardFilters.
ScopedLineCardAudio::ScopedLineCardAudio() {
  RegisterAudioChainClasses();
  AnalogCard line = BuiltInAnalogCard();
  line.name = u"Line Card";
  auto card = std::make_shared<VirtualAnalogCard>(line);
  cookie_ = RegisterDeviceSource(CLSID_AudioInputDeviceCategory, [card] {
    return std::vector<DeviceEntry>{{u"Line Card Audio", u"virtual:line:audio", [card](REFIID riid, void** ppv) {
                                       // Each bind makes a new capture filter over the same card.
                                       // The local pointer gives up its reference on return, which
                                       // leaves the caller with the one from QueryInterface.
                                       ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(card);
                                       return filter ? filter->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
                                     }}};
  });
}

// The cookie limits the removal to the source this object added. The audio chain classes stay
// registered.
ScopedLineCardAudio::~ScopedLineCardAudio() { RevokeDeviceSource(cookie_); }
