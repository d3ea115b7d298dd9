#include "platform/analog/cv4l2capture.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/analog/analog_devices.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/utf.h"

namespace {

constexpr int kReadWaitMs = 100;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Property(const UdevDevice& d, const char* name) {
  auto it = d.properties.find(name);
  return it == d.properties.end() ? std::string() : it->second;
}

}  // namespace

std::vector<V4l2DeviceEntry> FindV4l2Devices(DeviceTree& tree) {
  std::vector<V4l2DeviceEntry> out;
  for (const UdevDevice& d : tree.Enumerate("video4linux")) {
    if (d.devnode.empty()) continue;
    const bool radio = d.sysname.rfind("radio", 0) == 0;
    if (!radio && d.sysname.rfind("video", 0) != 0) continue;  // vbi and swradio nodes are not listed
    V4l2DeviceEntry entry;
    entry.devnode = d.devnode;
    entry.radio = radio;
    std::string name = Property(d, "ID_V4L_PRODUCT");
    if (name.empty()) name = d.product;
    if (name.empty()) name = d.sysname;
    entry.friendlyName = Utf8ToUtf16(name);
    // Bus, vendor, product and serial: the same card gets the same path on every arrival.
    std::string bus = Property(d, "ID_BUS");
    if (bus.empty()) bus = "pci";
    std::string serial = Property(d, "ID_SERIAL_SHORT");
    if (serial.empty()) serial = Property(d, "ID_PATH");
    std::replace(serial.begin(), serial.end(), '#', '_');
    const std::string ids = "vid_" + Lower(d.vendorId) + "&pid_" + Lower(d.productId);
    entry.devicePath = AnalogDevicePath(bus, ids, serial, CLSID_VideoInputDeviceCategory, Utf8ToUtf16(d.sysname));
    out.push_back(entry);
  }
  return out;
}

void RegisterV4l2Devices() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDeviceSource(CLSID_VideoInputDeviceCategory, [] {
      std::vector<DeviceEntry> entries;
      for (const V4l2DeviceEntry& d : FindV4l2Devices(SystemDeviceTree())) {
        if (d.radio) continue;
        const std::string node = d.devnode;
        entries.push_back({d.friendlyName, d.devicePath, [node](REFIID riid, void** ppv) {
                             ComPtr<IBaseFilter> filter = CreateV4l2CaptureFilter(node);
                             return filter ? filter->QueryInterface(riid, ppv) : E_FAIL;
                           }});
      }
      return entries;
    });
    RegisterDeviceEnumClassObject();
  });
}

CV4l2CaptureStream::CV4l2CaptureStream(HRESULT* phr, CV4l2CaptureFilter* filter)
    : CSourceStream("CV4l2CaptureStream", phr, filter, u"Capture"), filter_(filter) {}

HRESULT CV4l2CaptureStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

VideoFormatLimits CV4l2CaptureStream::Limits() const { return VideoFormatLimits::For(LineSystemOf(filter_->Standard())); }

CMediaType CV4l2CaptureStream::Current() const {
  if (format_.FormatLength() != 0) return format_;
  const LineSystem lines = LineSystemOf(filter_->Standard());
  return MakeVideoCaptureType(MEDIASUBTYPE_YUY2, 720, FullHeight(lines), FrameDuration(lines));
}

HRESULT CV4l2CaptureStream::GetMediaType(int position, CMediaType* mediaType) {
  CAutoLock hold(filter_->pStateLock());
  if (position < 0) return E_INVALIDARG;
  CMediaType current = Current();
  if (position == 0) {
    *mediaType = current;
    return S_OK;
  }
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(current.Format());
  const GUID& other = *current.Subtype() == MEDIASUBTYPE_YUY2 ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_YUY2;
  *mediaType = MakeVideoCaptureType(other, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->AvgTimePerFrame);
  return S_OK;
}

HRESULT CV4l2CaptureStream::CheckMediaType(const CMediaType* mediaType) {
  CMediaType normal;
  return NormaliseVideoCaptureType(*mediaType, Limits(), &normal) == S_OK ? S_OK : E_FAIL;
}

HRESULT CV4l2CaptureStream::SetMediaType(const CMediaType* mediaType) {
  HRESULT hr = CSourceStream::SetMediaType(mediaType);
  CMediaType normal;
  if (SUCCEEDED(hr) && NormaliseVideoCaptureType(*mediaType, Limits(), &normal) == S_OK) format_ = normal;
  return hr;
}

HRESULT CV4l2CaptureStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  const LONG bytes = static_cast<LONG>(Current().GetSampleSize());
  ALLOCATOR_PROPERTIES want = *properties, actual;
  want.cbBuffer = std::max(want.cbBuffer, bytes);
  want.cBuffers = std::max(want.cBuffers, 4);
  want.cbAlign = std::max(want.cbAlign, 1);
  HRESULT hr = allocator->SetProperties(&want, &actual);
  return FAILED(hr) ? hr : (actual.cbBuffer >= bytes ? S_OK : E_FAIL);
}

HRESULT CV4l2CaptureStream::OnThreadCreate() {
  CMediaType type = Current();
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
  V4l2Device& device = filter_->Device();
  HRESULT hr = device.Open();
  if (SUCCEEDED(hr)) hr = device.SetFormat(*type.Subtype(), vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
  if (SUCCEEDED(hr)) hr = device.StartStreaming();
  frames_ = 0;
  if (FAILED(hr)) filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

HRESULT CV4l2CaptureStream::OnThreadDestroy() {
  filter_->Device().StopStreaming();
  return S_OK;
}

HRESULT CV4l2CaptureStream::FillBuffer(IMediaSample* sample) {
  CMediaType type = Current();
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
  for (;;) {
    if (CheckRequest(nullptr)) return S_FALSE;
    HRESULT hr = filter_->Device().ReadFrame(&frame_, kReadWaitMs);
    if (FAILED(hr)) return hr;  // the device is gone: an error event, the graph stays
    if (hr == S_FALSE) continue;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const size_t bytes = std::min<size_t>({frame_.size(), static_cast<size_t>(sample->GetSize()),
                                           static_cast<size_t>(vih->bmiHeader.biSizeImage)});
    std::memcpy(data, frame_.data(), bytes);
    sample->SetActualDataLength(static_cast<LONG>(bytes));
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(frames_) * vih->AvgTimePerFrame;
    REFERENCE_TIME stop = start + vih->AvgTimePerFrame;
    ++frames_;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }
}

HRESULT CV4l2CaptureStream::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  return GetPinCategoryProperty(PIN_CATEGORY_CAPTURE, set, id, data, dataLength, returned);
}

HRESULT CV4l2CaptureStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return QueryPinCategorySupport(set, id, support);
}

HRESULT CV4l2CaptureStream::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock hold(filter_->pStateLock());
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  CMediaType normal;
  HRESULT hr = NormaliseVideoCaptureType(*pmt, Limits(), &normal);
  if (SUCCEEDED(hr)) format_ = normal;
  return hr;
}

HRESULT CV4l2CaptureStream::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock hold(filter_->pStateLock());
  CMediaType current = Current();
  *ppmt = CreateMediaType(&current);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CV4l2CaptureStream::GetNumberOfCapabilities(int32_t* count, int32_t* size) {
  if (!count || !size) return E_POINTER;
  *count = 2;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CV4l2CaptureStream::GetStreamCaps(int32_t index, AM_MEDIA_TYPE** ppmt, BYTE* caps) {
  if (!ppmt || !caps) return E_POINTER;
  if (index < 0 || index > 1) return S_FALSE;
  const LineSystem lines = LineSystemOf(filter_->Standard());
  const GUID& subtype = index == 0 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_UYVY;
  CMediaType type = MakeVideoCaptureType(subtype, 720, FullHeight(lines), FrameDuration(lines));
  VIDEO_STREAM_CONFIG_CAPS c = VideoCaps(subtype, lines, Limits());
  std::memcpy(caps, &c, sizeof c);
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

CV4l2CaptureFilter::CV4l2CaptureFilter(const std::string& devnode, HRESULT* phr)
    : CSource("CV4l2CaptureFilter", nullptr, CLSID_CorvexaV4l2Capture, phr), device_(SystemV4l2Kernel(), devnode) {
  new CV4l2CaptureStream(phr, this);  // the filter owns its streams
}

HRESULT CV4l2CaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMAnalogVideoDecoder) return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CV4l2CaptureFilter::GetPin(int n) {
  return n >= 0 && n < static_cast<int>(m_paStreams.size()) ? m_paStreams[static_cast<size_t>(n)] : nullptr;
}

HRESULT CV4l2CaptureFilter::get_AvailableTVFormats(LONG* standards) {
  if (!standards) return E_POINTER;
  *standards = AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::put_TVFormat(LONG standard) {
  CAutoLock hold(&m_cStateLock);
  if (V4l2StandardFor(standard) == 0 || (standard & (standard - 1)) != 0) return E_INVALIDARG;
  HRESULT hr = device_.Open();
  if (SUCCEEDED(hr)) hr = device_.SetStandard(standard);
  if (SUCCEEDED(hr)) standard_ = standard;
  return hr;
}

HRESULT CV4l2CaptureFilter::get_TVFormat(LONG* standard) {
  if (!standard) return E_POINTER;
  *standard = standard_;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::get_HorizontalLocked(LONG* locked) {
  if (!locked) return E_POINTER;
  LONG signal = 0;
  HRESULT hr = device_.SignalStrength(&signal);
  *locked = signal > 0 ? 1 : 0;
  return hr;
}

HRESULT CV4l2CaptureFilter::get_VCRHorizontalLocking(LONG* locking) {
  if (!locking) return E_POINTER;
  *locking = 0;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::get_NumberOfLines(LONG* lines) {
  if (!lines) return E_POINTER;
  *lines = LineSystemOf(standard_) == LineSystem::Lines525 ? 525 : 625;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::get_OutputEnable(LONG* enable) {
  if (!enable) return E_POINTER;
  *enable = 1;
  return S_OK;
}

ComPtr<IBaseFilter> CreateV4l2CaptureFilter(const std::string& devnode) {
  HRESULT hr = S_OK;
  auto* filter = new CV4l2CaptureFilter(devnode, &hr);
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}
