// Video capture devices and receivers through the system device enumerator, capture-pin
// formats by pin category on a scripted pin and on the virtual analog card, and the video
// compressor list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "graph/core/video_device.h"
#include "graph/core/video_encoder_filters.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/analog_devices.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/device_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

// Checks how video devices and compressors are listed and bound, and how size and frame rate are
// set on a pin found by its category. It starts with plain path parsing, moves to a scripted
// filter whose current type the test reads and writes directly, and then makes the same calls on
// the virtual analog card. The fixture registers the classes and devices once, and the later tests
// enumerate them. The last test joins the steps: it sets a format, runs a capture graph and
// measures the samples that reach a callback.
TEST(DevicePath, PartBetweenTheMarkerAndTheFirstBrace) {
  struct Case {
    const char* display;
    const char* part;
  };
  // The part begins right after "?\" and stops before the first "{". Without the marker the start
  // falls on index 1, so "@device:sw:{" gives "device:sw:". Without a brace, or with one ahead of
  // the start, the result is empty.
  const Case cases[] = {
      {"@device:pnp:\\\\?\\usb#vid_1234&pid_5678#abc#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
       "usb#vid_1234&pid_5678#abc#"},
      {"@device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}", "device:sw:"},  // no "?\": from the second character
      {"\\\\?\\pci#ven_1#dev_2", ""},                                         // no "{"
      {"{early}\\\\?\\pci#ven_1#", ""},                                       // "{" before the start
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DevicePathPart(c.display), c.part) << c.display;
}

namespace {

// One capture output pin with a category, an IAMStreamConfig holding one current format.
class ScriptedCapturePin final : public CBaseOutputPin, public IKsPropertySet, public IAMStreamConfig {
 public:
  ScriptedCapturePin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const GUID& category)
      : CBaseOutputPin("scripted", filter, lock, hr, u"Capture"), category_(category) {}
  // Several bases bring in IUnknown. The macro supplies one set of its methods for all of them,
  // and its QueryInterface ends up in the override below.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  // The pin enumerates no types of its own. Its format is reachable only through IAMStreamConfig
  // or the public member.
  HRESULT GetMediaType(int, CMediaType*) override { return VFW_S_NO_MORE_ITEMS; }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }

  HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
    // Answers the pin category and nothing else. A buffer shorter than the 16 bytes of a GUID is
    // refused before anything is copied.
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY || size < sizeof(GUID)) return E_PROP_ID_UNSUPPORTED;
    std::memcpy(data, &category_, sizeof(GUID));
    if (returned) *returned = sizeof(GUID);
    return S_OK;
  }
  HRESULT QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

  HRESULT SetFormat(AM_MEDIA_TYPE* type) override {
    // The assignment copies the format block as well, so the pin does not depend on the caller's
    // memory afterwards.
    current = *type;
    return S_OK;
  }
  // Hands out a newly allocated copy that the caller must free. Changing that copy has no effect
  // on the pin until it comes back through SetFormat.
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override {
    *type = CreateMediaType(&current);
    return S_OK;
  }
  HRESULT GetNumberOfCapabilities(int32_t*, int32_t*) override { return E_NOTIMPL; }
  HRESULT GetStreamCaps(int32_t, AM_MEDIA_TYPE**, BYTE*) override { return E_NOTIMPL; }

  // Public so that a test can plant a starting type and inspect what the code under test left
  // behind.
  CMediaType current;

 private:
  GUID category_;
};

class ScriptedCapture final : public CBaseFilter {
 public:
  explicit ScriptedCapture(const GUID& category) : CBaseFilter("scripted", nullptr, &lock_, GUID_NULL) {
    HRESULT hr = S_OK;
    pin_ = std::make_unique<ScriptedCapturePin>(this, &lock_, &hr, category);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  ScriptedCapturePin* Pin() { return pin_.get(); }

 private:
  // Comes before the pin, which is given its address and must be destroyed first.
  CCritSec lock_;
  std::unique_ptr<ScriptedCapturePin> pin_;
};

// A 320 x 240 starting type with no subtype, image size, rectangles or frame time. Whatever a test
// later finds in those fields was therefore put there by the code under test. The bit depth is
// chosen per case, because the expected image size depends on it.
CMediaType VideoInfoType(WORD bits) {
  CMediaType type(&MEDIATYPE_Video);
  VIDEOINFOHEADER info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 320;
  info.bmiHeader.biHeight = 240;
  info.bmiHeader.biBitCount = bits;
  type.SetFormatType(&FORMAT_VideoInfo);
  type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
  return type;
}

// The reference points into the type's own format block, so it must not be kept across a format
// change. The format type is not checked: the caller has to know it is FORMAT_VideoInfo.
const VIDEOINFOHEADER& InfoOf(const CMediaType& type) { return *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat); }

}  // namespace

TEST(CapturePinFormat, SizesFrameTimesAndMissingPins) {
  struct SizeCase {
    const char* what;
    WORD bits;
    const GUID* subtype;
    int32_t width, height;
    DWORD bytes;
  };
  // Bytes are width x height x bits / 8, with the division last: 720 x 480 x 12 / 8 is 518400,
  // whereas dividing 12 by 8 first would drop the half byte and give 345600. The odd height gives
  // 352 x 289 x 12 / 8 = 152592.
  for (const SizeCase c : {SizeCase{"YUY2", 16, &MEDIASUBTYPE_YUY2, 720, 480, 691200},
                           SizeCase{"I420 keeps its half byte", 12, &MEDIASUBTYPE_I420, 720, 480, 518400},
                           SizeCase{"I420 odd size", 12, &MEDIASUBTYPE_I420, 352, 289, 152592}}) {
    SCOPED_TRACE(c.what);
    auto* filter = new ScriptedCapture(PIN_CATEGORY_CAPTURE);
    // This reference owns the filter from here on, and the raw pointer is good only while it is
    // held.
    ComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(filter));
    filter->Pin()->current = VideoInfoType(c.bits);
    ASSERT_EQ(S_OK, SetPinFormatByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, *c.subtype, c.width, c.height));
    const CMediaType& set = filter->Pin()->current;
    EXPECT_EQ(set.subtype, *c.subtype);
    EXPECT_EQ(InfoOf(set).bmiHeader.biSizeImage, c.bytes);
    // The sample size in the media type has to agree with the image size in the header.
    EXPECT_EQ(set.lSampleSize, c.bytes);
    EXPECT_EQ(InfoOf(set).rcSource.right, c.width);
    EXPECT_EQ(InfoOf(set).rcTarget.bottom, c.height);
    // Reads the size back through the same category search, so setter and getter are checked
    // against each other.
    int32_t width = 0, height = 0;
    EXPECT_EQ(S_OK, GetPinSizeByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, &width, &height));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  // One filter serves the rest of the test, and each group of checks builds on the format the
  // previous one left on the pin.
  auto* filter = new ScriptedCapture(PIN_CATEGORY_CAPTURE);
  ComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(filter));
  filter->Pin()->current = VideoInfoType(16);
  // Durations are in units of 100 ns, that is 10,000,000 divided by the rate: 25 gives 400000 and
  // 30 gives 333333. The rate of 30 comes last, and the refusals below count on its value.
  for (const auto& [rate, duration] : {std::pair{29.97, 333667LL}, std::pair{25.0, 400000LL}, std::pair{30.0, 333333LL}}) {
    ASSERT_EQ(S_OK, SetPinFrameRateByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, rate));
    EXPECT_EQ(InfoOf(filter->Pin()->current).AvgTimePerFrame, duration) << rate;
  }
  // A rate that has no frame duration is refused and the pin's format kept.
  for (double rate : {0.0, -25.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // Zero and NaN have no quotient to use, a negative rate would give a negative duration, and an
    // infinite one a duration of zero.
    EXPECT_EQ(E_INVALIDARG, SetPinFrameRateByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, rate)) << rate;
    // 333333 is what the last accepted rate, 30, left behind.
    EXPECT_EQ(InfoOf(filter->Pin()->current).AvgTimePerFrame, 333333) << rate;
  }
  // No pin of the category: a failure, whatever the search saw last.
  int32_t width = 0, height = 0;
  // The filter's only pin is of the capture category, so a search for a preview pin goes through
  // all pins without a match.
  EXPECT_EQ(E_FAIL, SetPinFormatByCategory(hold.Get(), PIN_CATEGORY_PREVIEW, MEDIASUBTYPE_YUY2, 640, 480));
  EXPECT_EQ(E_FAIL, SetPinFrameRateByCategory(hold.Get(), PIN_CATEGORY_PREVIEW, 25));
  EXPECT_EQ(E_FAIL, GetPinSizeByCategory(hold.Get(), PIN_CATEGORY_PREVIEW, &width, &height));
  EXPECT_EQ(E_POINTER, SetPinFormatByCategory(nullptr, PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 640, 480));

  // The second video header is read too; other formats are not sizes.
  CMediaType second(&MEDIATYPE_Video);
  VIDEOINFOHEADER2 info2{};
  info2.bmiHeader.biWidth = 1280;
  info2.bmiHeader.biHeight = 720;
  second.SetFormatType(&FORMAT_VideoInfo2);
  second.SetFormat(reinterpret_cast<const BYTE*>(&info2), sizeof info2);
  filter->Pin()->current = second;
  EXPECT_EQ(S_OK, GetPinSizeByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, &width, &height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  // Setting a size on another format type changes nothing and reports the read's success.
  EXPECT_EQ(S_OK, SetPinFormatByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 640, 480));
  // The width is still the 1280 planted above, not the 640 asked for, so S_OK here does not mean
  // the size was applied.
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER2*>(filter->Pin()->current.pbFormat)->bmiHeader.biWidth, 1280);
  // This type names video but has no format block, so there is no header to take a size from.
  filter->Pin()->current = CMediaType(&MEDIATYPE_Video);
  EXPECT_EQ(E_FAIL, GetPinSizeByCategory(hold.Get(), PIN_CATEGORY_CAPTURE, &width, &height));
}

class VideoDevices : public ::testing::Test {
 protected:
  // Runs once for the whole suite, not before each test. What is registered here is shared by all
  // its tests, so a test that adds a device source has to take it out again.
  static void SetUpTestSuite() {
    MakeProcessHome("graph-video-device-test");
    RegisterStockClassObjects();
    RegisterDeviceEnumClassObject();
    RegisterAnalogDevices({BuiltInAnalogCard()});
    RegisterBdaClassObjects();
    RegisterCompressorClasses();
  }
};

TEST_F(VideoDevices, ListsAndBindsTheVirtualCards) {
  CVideoDevice devices;
  std::vector<VideoDeviceEntry> capture;
  ASSERT_EQ(S_OK, devices.GetCaptureDeviceList(&capture));
  ASSERT_GE(capture.size(), 1u);
  ASSERT_EQ(devices.GetCaptureDeviceCount(), static_cast<int>(capture.size()));
  // The path is in the form the first test describes, the stretch between the marker and the
  // brace, not the full display name.
  EXPECT_EQ(capture[0].path, "virtual#ven_c0e5&dev_a001#0#");
  EXPECT_FALSE(capture[0].name.empty());

  EXPECT_TRUE(devices.IsCaptureDeviceNull());
  // Positions count from 1 while the list is indexed from 0, so position 1 is capture[0].
  ASSERT_EQ(S_OK, devices.SelectCaptureDeviceByIndex(1));
  EXPECT_FALSE(devices.IsCaptureDeviceNull());
  EXPECT_EQ(devices.GetCaptureDevicePath(), "virtual#ven_c0e5&dev_a001#0#");
  const std::u16string bound = devices.GetCaptureDeviceName();
  // One below and one above the valid range. A bad position is refused before the current device
  // is touched, so the earlier binding survives.
  for (int position : {0, devices.GetCaptureDeviceCount() + 1}) {
    EXPECT_EQ(E_INVALIDARG, devices.SelectCaptureDeviceByIndex(position)) << position;
    EXPECT_FALSE(devices.IsCaptureDeviceNull());
    EXPECT_EQ(devices.GetCaptureDeviceName(), bound);
  }
  std::u16string shouted = bound;
  for (auto& c : shouted)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  // Names match by exact case. Unlike a bad position, a name that is not found also drops the
  // device bound before.
  EXPECT_EQ(E_FAIL, devices.SelectCaptureDevice(shouted.c_str()));
  EXPECT_TRUE(devices.IsCaptureDeviceNull());
  // The list holds UTF-8 names, and this variant takes one as it stands and must bind the same
  // device as position 1 did.
  EXPECT_EQ(S_OK, devices.SelectCaptureDeviceA(capture[0].name.c_str()));
  EXPECT_EQ(devices.GetCaptureDeviceName(), bound);
  EXPECT_EQ(E_POINTER, devices.SelectCaptureDevice(nullptr));

  // The capture pin of the virtual card takes the size and rate by its category.
  EXPECT_EQ(S_OK, devices.SetCaptureFormat(PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 640, 480));
  EXPECT_EQ(S_OK, devices.SetCaptureFrameRate(PIN_CATEGORY_CAPTURE, 25));
  int32_t width = 0, height = 0;
  EXPECT_EQ(S_OK, devices.GetCaptureSize(PIN_CATEGORY_CAPTURE, &width, &height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  devices.ReleaseCaptureDevice();
  EXPECT_TRUE(devices.GetCaptureDevicePath().empty());

  // The machine may have no receiver. An empty list is still a success, and the binding checks run
  // only when there is an entry.
  std::vector<VideoDeviceEntry> receivers;
  ASSERT_EQ(S_OK, devices.GetReceiverList(&receivers));
  EXPECT_EQ(devices.GetReceiverCount(), static_cast<int>(receivers.size()));
  if (!receivers.empty()) {
    EXPECT_EQ(S_OK, devices.SelectReceiverByIndex(1));
    EXPECT_FALSE(devices.IsReceiverNull());
    EXPECT_EQ(devices.GetReceiverName(), Utf8ToUtf16(receivers[0].name));
  }
}

// A compressor whose property bag cannot be read is not listed and does not count for a choice
// by position: the last listed position binds the last listed compressor.
TEST_F(VideoDevices, CompressorPositionCountsOnlyListedOnes) {
  // Adds two compressors to the category that the fixture has already filled, and keeps the cookie
  // needed to remove them.
  const DWORD more = RegisterDeviceSource(CLSID_VideoCompressorCategory, [] {
    auto make = [](REFIID riid, void** ppv) {
      // A sample grabber plays the part of a compressor, since only listing and binding matter.
      // The final query takes the caller's own reference, and the local one ends on return.
      ComPtr<IBaseFilter> grabber;
      HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&grabber));
      return FAILED(hr) ? hr : grabber->QueryInterface(riid, ppv);
    };
    // The damaged entry stands directly before the good one on purpose. With N listed compressors
    // ahead of them, the count is N + 1. If the selection also counted the damaged entry, position
    // N + 1 would land on it instead of on "Late Codec".
    return std::vector<DeviceEntry>{DeviceEntry{u"Damaged Codec", u"scripted:damaged", make, E_FAIL},
                                    DeviceEntry{u"Late Codec", u"scripted:late", make}};
  });
  CVideoEncoderFilters encoders;
  std::vector<std::string> names;
  ASSERT_EQ(S_OK, encoders.GetEncoderNames(&names));
  // Fatal on failure, because the checks below take the last position to be the added codec.
  ASSERT_EQ(names.back(), "Late Codec");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Damaged Codec"), 0);
  EXPECT_EQ(S_OK, encoders.SelectEncoderByIndex(encoders.GetEncoderCount()));
  EXPECT_EQ(Utf16ToUtf8(encoders.GetEncoderName()), "Late Codec");
  // The source would otherwise stay registered for the other tests of the suite.
  RevokeDeviceSource(more);
}

TEST_F(VideoDevices, CompressorsListAndBindByExactName) {
  CVideoEncoderFilters encoders;
  std::vector<std::string> names;
  ASSERT_EQ(S_OK, encoders.GetEncoderNames(&names));
  ASSERT_GE(names.size(), 1u);
  std::vector<CVideoEncoderFilters::NameRecord> records;
  ASSERT_EQ(S_OK, encoders.GetEncoderNameRecords(&records));
  ASSERT_EQ(records.size(), names.size());
  // Each record holds the same name in UTF-16, in the same order as the UTF-8 list.
  EXPECT_EQ(Utf16ToUtf8(records[0].data()), names[0]);

  ASSERT_EQ(S_OK, encoders.SelectEncoderA(names.back().c_str()));
  EXPECT_FALSE(encoders.IsNull());
  // Holding a reference keeps the filter alive, so its address cannot be reused and an equal
  // pointer below means the very same object.
  ComPtr<IBaseFilter> made = encoders.GetFilter();
  ASSERT_TRUE(made);
  for (int position : {0, encoders.GetEncoderCount() + 1}) {
    EXPECT_EQ(E_INVALIDARG, encoders.SelectEncoderByIndex(position));
    EXPECT_EQ(encoders.GetFilter().Get(), made.Get());
  }
  std::string lower = names.back();
  // tolower is undefined for negative values, which a plain char holds for the non-ASCII bytes of
  // a UTF-8 name.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A name without capitals equals its lower-case form and would rightly be found, so the refusal
  // is tested only when the two differ.
  if (lower != names.back()) {
    EXPECT_EQ(E_FAIL, encoders.SelectEncoderA(lower.c_str()));
    EXPECT_TRUE(encoders.IsNull());
  }
  // Binding works again after a failed lookup has emptied the selection.
  EXPECT_EQ(S_OK, encoders.SelectEncoderByIndex(1));
  EXPECT_EQ(Utf16ToUtf8(encoders.GetEncoderName()), names[0]);
  encoders.ReleaseEncoder();
  EXPECT_TRUE(encoders.IsNull());
  EXPECT_TRUE(encoders.GetEncoderName().empty());
}

namespace {

// Keeps the size and duration of the samples the grabber passes.
class SampleLog : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The log lives on the test's stack, so the counts are constants and Release never deletes it.
  // Its scope has to outlast whatever holds the pointer.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    // The difference between the two stamps is the sample's duration, which shows the frame rate
    // without measuring real time.
    sample->GetTime(&start, &stop);
    // Samples arrive on a streaming thread while the test thread waits, so both vectors are
    // touched under the mutex.
    std::lock_guard<std::mutex> hold(mutex);
    sizes.push_back(sample->GetActualDataLength());
    durations.push_back(stop - start);
    changed.notify_all();
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(mutex);
    // The predicate also covers samples that arrived before the wait began. After 20 seconds
    // without enough of them the result is false, so a stalled graph fails the test instead of
    // hanging it.
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return sizes.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LONG> sizes;
  std::vector<REFERENCE_TIME> durations;
};

}  // namespace

TEST_F(VideoDevices, VirtualCapturePinDeliversTheSetSizeAndRate) {
  SampleLog log;  // outlives the grabber, which holds it
  CVideoDevice devices;
  ASSERT_EQ(S_OK, devices.SelectCaptureDeviceByIndex(1));
  // Size and rate are set before the pin is connected, because connecting is what settles the
  // media type the samples will have.
  ASSERT_EQ(S_OK, devices.SetCaptureFormat(PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 640, 480));
  ASSERT_EQ(S_OK, devices.SetCaptureFrameRate(PIN_CATEGORY_CAPTURE, 25));
  ComPtr<IBaseFilter> capture = devices.GetCaptureDevice();
  ComPtr<IPin> pin;
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, capture->EnumPins(&pins));
  // Looks for the capture pin by its category property, not by name or position. Pins without a
  // property set, or whose category cannot be read, are passed over, and the first match ends the
  // search.
  for (ComPtr<IPin> candidate; pins->Next(1, &candidate, nullptr) == S_OK;) {
    ComPtr<IKsPropertySet> properties;
    GUID category{};
    DWORD returned = 0;
    if (SUCCEEDED(candidate->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties))) &&
        SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                                  &returned)) &&
        category == PIN_CATEGORY_CAPTURE) {
      pin = candidate;
      break;
    }
  }
  ASSERT_TRUE(pin);
  HRESULT hr = S_OK;
  auto graph = ComPtr<CFilterGraph>(new CFilterGraph(nullptr, &hr));
  ComPtr<CSampleGrabber> grabber(new CSampleGrabber(nullptr, &hr));
  ComPtr<IBaseFilter> sink;
  // The null renderer ends the chain by accepting and discarding the samples, so no window is
  // needed.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&sink)));
  // Mode 0 selects SampleCB, which gets the sample with its time stamps. BufferCB would see only
  // the bytes.
  grabber->SetCallback(&log, 0);
  ASSERT_EQ(S_OK, graph->AddFilter(capture.Get(), u"Capture"));
  ASSERT_EQ(S_OK, graph->AddFilter(grabber.Get(), u"Grabber"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"Null"));
  // No media type is given, so the two pins agree on one themselves. Pin 0 of the grabber is its
  // input and pin 1 its output.
  ASSERT_EQ(S_OK, graph->ConnectDirect(pin.Get(), grabber->GetPin(0), nullptr));
  ComPtr<IPin> sinkInput;
  ComPtr<IEnumPins> sinkPins;
  ASSERT_EQ(S_OK, sink->EnumPins(&sinkPins));
  ASSERT_EQ(S_OK, sinkPins->Next(1, &sinkInput, nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(grabber->GetPin(1), sinkInput.Get(), nullptr));
  ASSERT_EQ(S_OK, graph->Run());
  ASSERT_TRUE(log.WaitFor(3));
  // Stops the stream before the results are read, so the log no longer grows while it is checked.
  graph->Stop();
  std::lock_guard<std::mutex> hold(log.mutex);
  for (size_t i = 0; i < log.sizes.size(); ++i) {
    // YUY2 takes 2 bytes a pixel, so a frame is 614400 bytes, and 25 frames a second make each one
    // 400000 units of 100 ns. More than three samples may have arrived, and the loop checks all of
    // them.
    EXPECT_EQ(log.sizes[i], 640 * 480 * 2) << i;
    EXPECT_EQ(log.durations[i], 400000) << i;
  }
}
