/*
 * Presents a video4linux card as a DirectShow source filter with a video pin and, where the driver
 * allows it, a VBI pin. FindV4l2Devices lists the nodes and CreateV4l2CaptureFilter builds a
 * filter for one. Each stream's thread runs OnThreadCreate to open and start its device,
 * FillBuffer for each sample, and OnThreadDestroy to stop. The video stream and the filter's
 * controls work on one V4l2Device; the VBI stream has that of the VBI node. The TV standard
 * decides line count, frame duration and format limits, so the streams ask the filter for it
 * instead of keeping a copy.
 */
#include "platform/analog/cv4l2capture.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/analog/analog_devices.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/analog/canalogcapture.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

// The wait given to each ReadFrame call. The FillBuffer loops look for a thread request between
// calls, so a longer wait would make stopping slower.
constexpr int kReadWaitMs = 100;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Property(const UdevDevice& d, const char* name) {
  auto it = d.properties.find(name);
  return it == d.properties.end() ? std::string() : it->second;
}

}  // namespace

// Lists video and radio nodes, each as an entry of its own. A video entry also names the VBI and
// radio nodes of the same card; a radio entry leaves those fields unset.
std::vector<V4l2DeviceEntry> FindV4l2Devices(DeviceTree& tree) {
  const std::vector<UdevDevice> nodes = tree.Enumerate("video4linux");
  // The card a node belongs to: its sysfs path above "video4linux".
  auto cardOf = [](const UdevDevice& d) { return d.syspath.substr(0, d.syspath.rfind("/video4linux/")); };
  // The first node, in enumeration order, whose name starts with the prefix and whose sysfs parent
  // is the same; an empty string when the card has none. For .../0000:03:00.0/video4linux/video0
  // the parent compared is .../0000:03:00.0.
  auto sibling = [&](const UdevDevice& d, const char* prefix) {
    for (const UdevDevice& other : nodes)
      if (!other.devnode.empty() && other.sysname.rfind(prefix, 0) == 0 && cardOf(other) == cardOf(d)) return other.devnode;
    return std::string();
  };
  std::vector<V4l2DeviceEntry> out;
  for (const UdevDevice& d : nodes) {
    if (d.devnode.empty()) continue;
    const bool radio = d.sysname.rfind("radio", 0) == 0;
    if (!radio && d.sysname.rfind("video", 0) != 0) continue;  // vbi and swradio nodes are not listed
    V4l2DeviceEntry entry;
    entry.devnode = d.devnode;
    entry.radio = radio;
    if (!radio) {
      // The colons on both sides make this match a whole capability word and not part of a longer
      // one.
      entry.hasTuner = Property(d, "ID_V4L_CAPABILITIES").find(":tuner:") != std::string::npos;
      entry.vbiNode = sibling(d, "vbi");
      entry.radioNode = sibling(d, "radio");
    }
    // The name falls back from the udev product property to the device's product and then to the
    // node name, so the list shows something for a card that reports neither.
    std::string name = Property(d, "ID_V4L_PRODUCT");
    if (name.empty()) name = d.product;
    if (name.empty()) name = d.sysname;
    entry.friendlyName = Utf8ToUtf16(name);
    // Bus, vendor, product and serial: the same card gets the same path on every arrival.
    entry.bus = Property(d, "ID_BUS");
    if (entry.bus.empty()) entry.bus = "pci";
    entry.serial = Property(d, "ID_SERIAL_SHORT");
    if (entry.serial.empty()) entry.serial = Property(d, "ID_PATH");
    // '#' separates the parts of a Windows device path, so one inside the serial would break the
    // path apart.
    std::replace(entry.serial.begin(), entry.serial.end(), '#', '_');
    entry.vendorProduct = "vid_" + Lower(d.vendorId) + "&pid_" + Lower(d.productId);
    entry.sysname = d.sysname;
    // V4l2DevicePath reads bus, vendorProduct, serial and sysname from the entry, so this has to
    // come after all four are set.
    entry.devicePath = V4l2DevicePath(entry, CLSID_VideoInputDeviceCategory);
    out.push_back(entry);
  }
  return out;
}

std::u16string V4l2DevicePath(const V4l2DeviceEntry& entry, const GUID& category) {
  return AnalogDevicePath(entry.bus, entry.vendorProduct, entry.serial, category, Utf8ToUtf16(entry.sysname));
}

CV4l2CaptureStream::CV4l2CaptureStream(HRESULT* phr, CV4l2CaptureFilter* filter)
    : CCaptureStreamFace("CV4l2CaptureStream", phr, filter), filter_(filter) {}

VideoFormatLimits CV4l2CaptureStream::Limits() const { return VideoFormatLimits::For(LineSystemOf(filter_->Standard())); }

// The kept format is recast for the present line system on each call, so a change of TV standard
// takes effect without format_ being rewritten.
CMediaType CV4l2CaptureStream::Current() const { return VideoFormatUnder(format_, LineSystemOf(filter_->Standard())); }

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
  // The second offer is the same picture in the other packing: UYVY when the current type is YUY2,
  // and YUY2 otherwise. Size and frame time stay those of the current format.
  const GUID& other = *current.Subtype() == MEDIASUBTYPE_YUY2 ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_YUY2;
  *mediaType = MakeVideoCaptureType(other, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->AvgTimePerFrame);
  return S_OK;
}

// The connection check runs the same rules as SetMediaType and KeepFormat, and any result other
// than S_OK refuses the type.
HRESULT CV4l2CaptureStream::CheckMediaType(const CMediaType* mediaType) {
  CMediaType normal;
  return NormaliseVideoCaptureType(*mediaType, Limits(), &normal) == S_OK ? S_OK : E_FAIL;
}

HRESULT CV4l2CaptureStream::SetMediaType(const CMediaType* mediaType) {
  HRESULT hr = CSourceStream::SetMediaType(mediaType);
  CMediaType normal;
  // The normalised form is kept, not the peer's own block, so the header that Current works from
  // has passed through the device's rules.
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
  // An allocator may succeed and still grant less than was asked, so the size it settled on is
  // checked against a whole frame.
  return FAILED(hr) ? hr : (actual.cbBuffer >= bytes ? S_OK : E_FAIL);
}

// Runs on the stream's thread before the first sample. Opening, setting the format and starting
// depend on one another, so each step is skipped once one has failed, and the failure is also
// posted to the graph as EC_ERRORABORT.
HRESULT CV4l2CaptureStream::OnThreadCreate() {
  CMediaType type = Current();
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
  V4l2Device& device = filter_->Device();
  HRESULT hr = device.Open();
  if (SUCCEEDED(hr)) hr = device.SetFormat(*type.Subtype(), vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
  if (SUCCEEDED(hr)) hr = device.StartStreaming();
  // Sample times are computed from this count, so each run starts again at time 0.
  frames_ = 0;
  if (FAILED(hr)) filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

HRESULT CV4l2CaptureStream::OnThreadDestroy() {
  filter_->Device().StopStreaming();
  return S_OK;
}

// Waits for one frame and copies it into the sample. S_FALSE from here ends the streaming loop,
// which is how a pending thread request gets through; S_FALSE from ReadFrame just means another
// try.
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
    // The copy is bounded by what was read, what the sample can hold and what the format calls one
    // image, so neither buffer is overrun.
    const size_t bytes = std::min<size_t>({frame_.size(), static_cast<size_t>(sample->GetSize()),
                                           static_cast<size_t>(vih->bmiHeader.biSizeImage)});
    std::memcpy(data, frame_.data(), bytes);
    sample->SetActualDataLength(static_cast<LONG>(bytes));
    // Times come from the frame count, not from a clock: at 333667 units a frame, the third frame
    // (frames_ 2) runs from 667334 to 1001001.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(frames_) * vih->AvgTimePerFrame;
    REFERENCE_TIME stop = start + vih->AvgTimePerFrame;
    ++frames_;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }
}

// format_ changes after the rules and the driver have both agreed, so a refused request leaves the
// previous format in force. The driver is just asked here; the format is set on the device in
// OnThreadCreate.
HRESULT CV4l2CaptureStream::KeepFormat(const AM_MEDIA_TYPE& requested) {
  CMediaType normal;
  HRESULT hr = NormaliseVideoCaptureType(requested, Limits(), &normal);
  // A subtype the driver cannot give is refused now, so the caller can ask for the other one.
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(normal.Format());
  if (SUCCEEDED(hr)) hr = filter_->Device().Open();
  if (SUCCEEDED(hr)) hr = filter_->Device().TryFormat(*normal.Subtype(), vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
  if (SUCCEEDED(hr)) format_ = normal;
  return hr;
}

HRESULT CV4l2CaptureStream::GetNumberOfCapabilities(int32_t* count, int32_t* size) {
  if (!count || !size) return E_POINTER;
  *count = 2;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

// Index 0 is YUY2 and index 1 is UYVY, matching the count of 2 given above. Each is offered 720
// wide at the full height of the present line system. The caller's caps buffer must have the size
// that GetNumberOfCapabilities reports.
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

// VBI

CV4l2VbiStream::CV4l2VbiStream(HRESULT* phr, CV4l2CaptureFilter* filter, std::shared_ptr<V4l2Device> device, bool sliced,
                               const V4l2VbiFormat& format)
    : CSourceStream("CV4l2VbiStream", phr, filter, sliced ? u"CC" : u"VBI"),
      filter_(filter),
      device_(std::move(device)),
      sliced_(sliced),
      format_(format) {}

// The base class does not know about the property set, and without this answer a search by pin
// category would pass the VBI pin over.
HRESULT CV4l2VbiStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// One raw frame holds the lines of both fields, one byte a sample: 2048 samples with 12 lines in
// each field make 2048 * 24 = 49152 bytes.
size_t CV4l2VbiStream::FrameBytes() const {
  return static_cast<size_t>(format_.samplesPerLine) * (format_.count[0] + format_.count[1]);
}

// Builds the single type this pin offers: two-byte caption pairs without a format block when
// sliced, otherwise raw 8-bit lines described by a KS_VBIINFOHEADER.
CMediaType CV4l2VbiStream::Type() const {
  CMediaType mt;
  mt.InitMediaType();
  if (sliced_) {
    mt.SetType(&MEDIATYPE_AUXLine21Data);
    mt.SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
    mt.SetFormatType(&FORMAT_None);
    mt.SetSampleSize(2);
    return mt;
  }
  mt.SetType(&KSDATAFORMAT_TYPE_VBI);
  mt.SetSubtype(&KSDATAFORMAT_SUBTYPE_RAW8);
  mt.SetFormatType(&KSDATAFORMAT_SPECIFIER_VBI);
  auto* info = reinterpret_cast<KS_VBIINFOHEADER*>(mt.AllocFormatBuffer(sizeof(KS_VBIINFOHEADER)));
  // Fields that are not assigned below must read as zero, not as whatever the allocation held.
  std::memset(info, 0, sizeof *info);
  info->StartLine = format_.start[0];
  // The last line is inclusive: a start of 10 with 12 lines ends at 21. The header describes the
  // first field's lines.
  info->EndLine = format_.start[0] + format_.count[0] - 1;
  info->SamplingFrequency = format_.samplingRate;
  // The first sample's time after the leading edge of sync, in hundredths of a microsecond.
  const ULONG startTime =
      format_.samplingRate ? static_cast<ULONG>(static_cast<uint64_t>(format_.offset) * 100000000 / format_.samplingRate) : 0;
  // The product above is taken in 64 bits because it outgrows 32: an offset of 244 at 27000000
  // samples a second gives 24400000000 / 27000000 = 903, or 9.03 microseconds. A sampling rate of
  // zero gives 0 instead of a division by zero.
  info->MinLineStartTime = info->MaxLineStartTime = info->ActualLineStartTime = startTime;
  info->VideoStandard = static_cast<ULONG>(filter_->Standard());
  info->SamplesPerLine = format_.samplesPerLine;
  info->StrideInBytes = format_.samplesPerLine;
  info->BufferSize = static_cast<ULONG>(FrameBytes());
  mt.SetSampleSize(static_cast<ULONG>(FrameBytes()));
  return mt;
}

HRESULT CV4l2VbiStream::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  CAutoLock hold(filter_->pStateLock());
  *mediaType = Type();
  return S_OK;
}

// Major type and subtype decide; a peer's differing format block is not compared.
HRESULT CV4l2VbiStream::CheckMediaType(const CMediaType* mediaType) {
  CMediaType ours = Type();
  return *mediaType->Type() == *ours.Type() && *mediaType->Subtype() == *ours.Subtype() ? S_OK : E_FAIL;
}

HRESULT CV4l2VbiStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  // A caption sample is one byte pair whatever the driver's frame holds, while a raw sample needs
  // room for both fields.
  const LONG bytes = sliced_ ? 2 : static_cast<LONG>(FrameBytes());
  ALLOCATOR_PROPERTIES want = *properties, actual;
  want.cbBuffer = std::max(want.cbBuffer, bytes);
  want.cBuffers = std::max(want.cBuffers, 4);
  want.cbAlign = std::max(want.cbAlign, 1);
  HRESULT hr = allocator->SetProperties(&want, &actual);
  return FAILED(hr) ? hr : (actual.cbBuffer >= bytes ? S_OK : E_FAIL);
}

// The VBI node is opened and started apart from the video node, with its own frame count, and no
// format is set here because the filter's constructor has already settled it.
HRESULT CV4l2VbiStream::OnThreadCreate() {
  HRESULT hr = device_->Open();
  if (SUCCEEDED(hr)) hr = device_->StartStreaming();
  frames_ = 0;
  if (FAILED(hr)) filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

HRESULT CV4l2VbiStream::OnThreadDestroy() {
  device_->StopStreaming();
  return S_OK;
}

HRESULT CV4l2VbiStream::FillBuffer(IMediaSample* sample) {
  for (;;) {
    if (CheckRequest(nullptr)) return S_FALSE;
    HRESULT hr = device_->ReadFrame(&frame_, kReadWaitMs);
    if (FAILED(hr)) return hr;  // the device is gone: an error event, the graph stays
    if (hr == S_FALSE) continue;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG length = 0;
    // In line-21 data 0x80 is a zero byte with its odd parity bit set, which decoders take as
    // nothing to show.
    if (sliced_) {
      // Field 1's line 21, else a null pair so the pair stream keeps its pace.
      data[0] = data[1] = 0x80;
      // The driver's frame is an array of sliced records. The bound leaves out an incomplete
      // record at the end, and an empty frame leaves the null pair in place.
      for (size_t at = 0; at + sizeof(v4l2_sliced_vbi_data) <= frame_.size(); at += sizeof(v4l2_sliced_vbi_data)) {
        v4l2_sliced_vbi_data line;
        // Copied into a local record because the byte buffer need not be aligned for the struct.
        std::memcpy(&line, frame_.data() + at, sizeof line);
        // Field 0 is the first field. The search stops at its first caption record, so a sample
        // carries exactly one pair.
        if ((line.id & V4L2_SLICED_CAPTION_525) != 0 && line.field == 0) {
          data[0] = line.data[0];
          data[1] = line.data[1];
          break;
        }
      }
      length = 2;
    } else {
      // A short read gives a shorter sample; the actual length set below tells the peer how much
      // is valid.
      length = static_cast<LONG>(std::min<size_t>({frame_.size(), FrameBytes(), static_cast<size_t>(sample->GetSize())}));
      std::memcpy(data, frame_.data(), static_cast<size_t>(length));
    }
    sample->SetActualDataLength(length);
    // The duration follows the filter's standard, so raw lines and caption pairs are both stamped
    // at one sample per video frame.
    const REFERENCE_TIME duration = FrameDuration(LineSystemOf(filter_->Standard()));
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(frames_) * duration;
    REFERENCE_TIME stop = start + duration;
    ++frames_;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }
}

HRESULT CV4l2VbiStream::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  // The category tells the two kinds of VBI pin apart, and FindPin in the capture graph builder
  // selects by this answer.
  return GetPinCategoryProperty(sliced_ ? PIN_CATEGORY_CC : PIN_CATEGORY_VBI, set, id, data, dataLength, returned);
}

HRESULT CV4l2VbiStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return QueryPinCategorySupport(set, id, support);
}

CV4l2CaptureFilter::CV4l2CaptureFilter(const std::string& devnode, const std::string& vbiNode, HRESULT* phr)
    : CSource("CV4l2CaptureFilter", nullptr, CLSID_CorvexaV4l2Capture, phr), device_(SharedV4l2Device(devnode)) {
  // CSource numbers its pins in the order the streams are created, so video comes first and the
  // VBI pin, if there is one, second.
  new CV4l2CaptureStream(phr, this);  // the filter owns its streams
  if (vbiNode.empty()) return;
  // Raw VBI where the driver gives it, else its sliced captions; neither: no VBI pin.
  auto vbi = SharedV4l2Device(vbiNode, V4l2Node::Vbi);
  V4l2VbiFormat format;
  // A separate hr keeps VBI trouble out of *phr: a card whose VBI node fails still gives a working
  // video filter.
  HRESULT hr = vbi->Open();
  // Raw mode needs the same number of lines in both fields and a size above zero; a layout that
  // misses this falls through to the sliced captions.
  const bool raw = SUCCEEDED(hr) && SUCCEEDED(vbi->GetVbiFormat(&format)) && format.count[0] == format.count[1] &&
                   format.count[0] > 0 && format.samplesPerLine > 0;
  const bool sliced = SUCCEEDED(hr) && !raw && SUCCEEDED(vbi->UseSlicedCaptions());
  if (raw || sliced) new CV4l2VbiStream(phr, this, vbi, sliced, format);
  else OutputDebugStringA(("[Analog][V4L2] " + vbiNode + ": no VBI the VBI Codec can read; no VBI pin\n").c_str());
}

LONG CV4l2CaptureFilter::Standard() const {
  const LONG standard = device_->Standard();
  // A device that reports no standard is treated as NTSC-M, so the line system and frame duration
  // can be worked out in any case.
  return standard != 0 ? standard : AnalogVideo_NTSC_M;
}

HRESULT CV4l2CaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMAnalogVideoDecoder) return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), ppv);
  if (riid == IID_IAMVideoProcAmp) return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CV4l2CaptureFilter::GetPin(int n) {
  return n >= 0 && n < static_cast<int>(m_paStreams.size()) ? m_paStreams[static_cast<size_t>(n)] : nullptr;
}

HRESULT CV4l2CaptureFilter::get_AvailableTVFormats(LONG* standards) {
  // The answer is the same for every card; put_TVFormat is where the device gets to refuse one.
  if (!standards) return E_POINTER;
  *standards = AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::put_TVFormat(LONG standard) {
  CAutoLock hold(&m_cStateLock);
  // Exactly one standard may be asked for. A value with one bit, such as 0x10, gives 0x10 & 0x0F =
  // 0 and passes; 0x3 gives 0x3 & 0x2 = 2 and is refused.
  if (V4l2StandardFor(standard) == 0 || (standard & (standard - 1)) != 0) return E_INVALIDARG;
  HRESULT hr = device_->Open();
  if (SUCCEEDED(hr)) hr = device_->SetStandard(standard);
  return hr;
}

HRESULT CV4l2CaptureFilter::get_TVFormat(LONG* standard) {
  if (!standard) return E_POINTER;
  *standard = Standard();
  return S_OK;
}

HRESULT CV4l2CaptureFilter::get_HorizontalLocked(LONG* locked) {
  if (!locked) return E_POINTER;
  // Lock is inferred from signal strength: anything above zero counts as locked. Starting from 0
  // makes the answer "not locked" when the device leaves the value unset.
  LONG signal = 0;
  HRESULT hr = device_->SignalStrength(&signal);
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
  *lines = LineSystemOf(Standard()) == LineSystem::Lines525 ? 525 : 625;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::get_OutputEnable(LONG* enable) {
  if (!enable) return E_POINTER;
  *enable = 1;
  return S_OK;
}

// Colour controls

HRESULT CV4l2CaptureFilter::ColourControlFor(LONG property, const ColourControl** row, V4l2ControlRange* range) {
  *row = ColourControlOf(property);
  // An unknown property is answered before the device is opened. Callers hold the filter's state
  // lock and index colours_ after this has succeeded.
  if (!*row) return E_PROP_ID_UNSUPPORTED;
  HRESULT hr = device_->Open();
  return FAILED(hr) ? hr : device_->QueryControl((*row)->v4l2Control, range);
}

HRESULT CV4l2CaptureFilter::GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                                     LONG* flags) {
  if (!minimum || !maximum || !step || !defaultValue || !flags) return E_POINTER;
  CAutoLock hold(&m_cStateLock);
  const ColourControl* row = nullptr;
  V4l2ControlRange range;
  // The driver's range is fetched to prove that this card has the control; the caller is given the
  // fixed range of the row instead.
  if (HRESULT hr = ColourControlFor(property, &row, &range); FAILED(hr)) return hr;
  *minimum = row->minimum;
  *maximum = row->maximum;
  *step = row->step;
  *defaultValue = row->defaultValue;
  *flags = VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT CV4l2CaptureFilter::Set(LONG property, LONG value, LONG flags) {
  CAutoLock hold(&m_cStateLock);
  const ColourControl* row = nullptr;
  V4l2ControlRange range;
  if (HRESULT hr = ColourControlFor(property, &row, &range); FAILED(hr)) return hr;
  // Values are checked against the fixed range and refused outside it, although Carry would clamp
  // them, so the caller learns of the mistake.
  if (flags != VideoProcAmp_Flags_Manual || value < row->minimum || value > row->maximum) return E_INVALIDARG;
  const int32_t device = ColourToDevice(value, *row, range);
  HRESULT hr = device_->SetControl(row->v4l2Control, device);
  // Both the caller's value and the device's are remembered, and just after the driver took the
  // change, so that Get can recognise its own setting.
  if (SUCCEEDED(hr)) colours_[property] = {true, value, device};
  return hr;
}

HRESULT CV4l2CaptureFilter::Get(LONG property, LONG* value, LONG* flags) {
  if (!value || !flags) return E_POINTER;
  CAutoLock hold(&m_cStateLock);
  const ColourControl* row = nullptr;
  V4l2ControlRange range;
  if (HRESULT hr = ColourControlFor(property, &row, &range); FAILED(hr)) return hr;
  int32_t device = 0;
  if (HRESULT hr = device_->GetControl(row->v4l2Control, &device); FAILED(hr)) return hr;
  // Several of our values can share one device value. On a driver range of 0 to 15 with default 8,
  // brightness 129 becomes 8, and 8 maps back to 128. While the device still holds 8, the
  // remembered 129 is returned; a change made elsewhere is mapped back instead.
  const SetColour& last = colours_[property];
  *value = last.set && last.device == device ? last.value : ColourFromDevice(device, *row, range);
  *flags = VideoProcAmp_Flags_Manual;
  return S_OK;
}

ComPtr<IBaseFilter> CreateV4l2CaptureFilter(const std::string& devnode, const std::string& vbiNode) {
  HRESULT hr = S_OK;
  auto* filter = new CV4l2CaptureFilter(devnode, vbiNode, &hr);
  // A new object starts without references, so one is held while the interface is fetched. If
  // construction or the query failed, the release below destroys the filter and the caller gets
  // null.
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}
