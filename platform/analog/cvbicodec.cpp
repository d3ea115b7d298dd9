/*
 * Turns each raw VBI frame into caption byte pairs and teletext packets and sends them downstream.
 * Connecting the input sets it up: SetMediaType on the input pin loads the format into the Slicer,
 * and Slice does nothing until a format has been taken. While running, the input pin's Receive
 * calls Slice, which decodes the whole frame and hands the bytes for each connected output to
 * DeliverBytes. Setup and slicing work on the same Slicer, so both hold receiveLock_.
 */
#include "platform/analog/cvbicodec.h"

#include <libzvbi.h>

#include <cstring>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/canalogcapture.h"
#include "platform/dshow/core/codes.h"

// Owns the libzvbi decoder and the frame size it expects; ready stays false until some format
// gives at least one usable service.
struct CVbiCodec::Slicer {
  vbi_raw_decoder decoder{};
  size_t frameBytes = 0;
  bool ready = false;

  Slicer() { vbi_raw_decoder_init(&decoder); }
  ~Slicer() { vbi_raw_decoder_destroy(&decoder); }

  bool Configure(const KS_VBIINFOHEADER& info) {
    // A Slicer can be configured again, so the former format's services are removed first; adding
    // alone would keep them.
    vbi_raw_decoder_reset(&decoder);
    vbi_raw_decoder_remove_services(&decoder, ~0u);
    const bool lines525 = (info.VideoStandard & (AnalogVideo_NTSC_Mask | AnalogVideo_PAL_M | AnalogVideo_PAL_60)) != 0;
    const int lines = static_cast<int>(info.EndLine) - static_cast<int>(info.StartLine) + 1;
    if (lines <= 0 || lines > 32 || info.SamplesPerLine == 0 || info.StrideInBytes < info.SamplesPerLine) return false;
    decoder.scanning = lines525 ? 525 : 625;
    decoder.sampling_format = VBI_PIXFMT_YUV420;
    decoder.sampling_rate = static_cast<int>(info.SamplingFrequency);
    decoder.bytes_per_line = static_cast<int>(info.StrideInBytes);
    // Line start time in hundredths of a microsecond after the leading edge of sync.
    decoder.offset = static_cast<int>(static_cast<double>(info.ActualLineStartTime) * info.SamplingFrequency / 1e8);
    decoder.start[0] = static_cast<int>(info.StartLine);
    // Field 2 is numbered through the frame: a start of 10 gives 273 on 525 lines, a start of 7
    // gives 320 on 625.
    decoder.start[1] = static_cast<int>(info.StartLine) + (lines525 ? 263 : 313);
    decoder.count[0] = decoder.count[1] = lines;
    // All of field 1's lines lie before field 2's in the buffer, not alternating with them.
    decoder.interlaced = FALSE;
    decoder.synchronous = TRUE;
    const unsigned wanted = lines525 ? VBI_SLICED_CAPTION_525 : (VBI_SLICED_TELETEXT_B | VBI_SLICED_CAPTION_625);
    // The call returns the services it can decode with this sampling; none of them means the
    // format is refused.
    ready = vbi_raw_decoder_add_services(&decoder, wanted, 1) != 0;
    // Both fields: 12 lines of 1716 bytes make 41184 bytes. Slice measures samples against this.
    frameBytes = static_cast<size_t>(info.StrideInBytes) * static_cast<size_t>(lines) * 2;
    return ready;
  }
};

CVbiCodecInputPin::CVbiCodecInputPin(CVbiCodec* codec, HRESULT* phr)
    : CBaseInputPin("CVbiCodecInputPin", codec, &codec->lock_, phr, u"VBI"), codec_(codec) {}

HRESULT CVbiCodecInputPin::CheckMediaType(const CMediaType* mediaType) {
  if (*mediaType->Type() != KSDATAFORMAT_TYPE_VBI || *mediaType->Subtype() != KSDATAFORMAT_SUBTYPE_RAW8 ||
      *mediaType->FormatType() != KSDATAFORMAT_SPECIFIER_VBI || mediaType->FormatLength() < sizeof(KS_VBIINFOHEADER))
    return S_FALSE;
  KS_VBIINFOHEADER info;
  std::memcpy(&info, mediaType->Format(), sizeof info);
  // A throwaway Slicer tries the format, so a mere query leaves the one in use untouched.
  CVbiCodec::Slicer probe;
  return probe.Configure(info) ? S_OK : S_FALSE;
}

// Expects a type that CheckMediaType has accepted, since the format length is not checked again
// here.
HRESULT CVbiCodecInputPin::SetMediaType(const CMediaType* mediaType) {
  HRESULT hr = CBaseInputPin::SetMediaType(mediaType);
  if (FAILED(hr)) return hr;
  KS_VBIINFOHEADER info;
  std::memcpy(&info, mediaType->Format(), sizeof info);
  // Configure rewrites the fields that Slice reads, so the two must not overlap.
  CAutoLock hold(&codec_->receiveLock_);
  return codec_->slicer_->Configure(info) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVbiCodecInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE from the base class also ends here, without slicing the sample.
  if (hr != S_OK) return hr;
  CAutoLock hold(&codec_->receiveLock_);
  return codec_->Slice(sample);
}

HRESULT CVbiCodecInputPin::EndOfStream() {
  // Slice holds no data over between frames, so there is nothing to drain before passing the end
  // on.
  for (auto& out : codec_->outputs_)
    if (out->IsConnected()) out->DeliverEndOfStream();
  return S_OK;
}

CVbiCodecOutputPin::CVbiCodecOutputPin(CVbiCodec* codec, HRESULT* phr, Kind kind, LPCWSTR name)
    : CBaseOutputPin("CVbiCodecOutputPin", codec, &codec->lock_, phr, name), kind_(kind) {}

// Each pin offers a single type. CC and XDS offer the same one, so only the pin tells their fields
// apart.
HRESULT CVbiCodecOutputPin::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mediaType->InitMediaType();
  if (kind_ == Kind::Teletext) {
    mediaType->SetType(&KSDATAFORMAT_TYPE_VBI);
    mediaType->SetSubtype(&KSDATAFORMAT_SUBTYPE_TELETEXT);
    mediaType->SetSampleSize(42);
  } else {
    mediaType->SetType(&MEDIATYPE_AUXLine21Data);
    mediaType->SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
    mediaType->SetSampleSize(2);
  }
  mediaType->SetFormatType(&FORMAT_None);
  return S_OK;
}

HRESULT CVbiCodecOutputPin::CheckMediaType(const CMediaType* mediaType) {
  CMediaType mine;
  GetMediaType(0, &mine);
  // Only major type and subtype are compared; the format block plays no part.
  return *mediaType->Type() == *mine.Type() && *mediaType->Subtype() == *mine.Subtype() ? S_OK : S_FALSE;
}

HRESULT CVbiCodecOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  ALLOCATOR_PROPERTIES want = *properties, actual;
  // Room for 36 teletext packets, 1512 bytes, or one caption pair; a larger request already in the
  // properties is kept.
  want.cbBuffer = std::max(want.cbBuffer, kind_ == Kind::Teletext ? 42 * 36 : 2);
  want.cBuffers = std::max(want.cBuffers, 8);
  want.cbAlign = std::max(want.cbAlign, 1);
  return allocator->SetProperties(&want, &actual);
}

CVbiCodec::CVbiCodec(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("CVbiCodec", pUnk, &lock_, CLSID_VBICodec, phr), slicer_(std::make_unique<Slicer>()) {
  HRESULT hr = S_OK;
  input_ = std::make_unique<CVbiCodecInputPin>(this, &hr);
  outputs_[0] = std::make_unique<CVbiCodecOutputPin>(this, &hr, CVbiCodecOutputPin::Kind::Caption, u"CC");
  outputs_[1] = std::make_unique<CVbiCodecOutputPin>(this, &hr, CVbiCodecOutputPin::Kind::Xds, u"XDS");
  outputs_[2] = std::make_unique<CVbiCodecOutputPin>(this, &hr, CVbiCodecOutputPin::Kind::Teletext, u"Teletext");
  // Written only on failure, so an error the base class has already stored is not replaced by
  // success.
  if (phr && FAILED(hr)) *phr = hr;
}

// Defined here because unique_ptr needs the complete Slicer to delete it, and the header only
// declares it.
CVbiCodec::~CVbiCodec() = default;

CUnknown* CVbiCodec::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CVbiCodec(pUnk, phr); }

CBasePin* CVbiCodec::GetPin(int n) {
  if (n == 0) return input_.get();
  if (n >= 1 && n <= 3) return outputs_[n - 1].get();
  return nullptr;
}

HRESULT CVbiCodec::DeliverBytes(CVbiCodecOutputPin* pin, const BYTE* bytes, LONG length, IMediaSample* timing) {
  IMediaSample* out = nullptr;
  HRESULT hr = pin->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr) || !out) return hr;
  BYTE* data = nullptr;
  out->GetPointer(&data);
  // Bytes beyond the size of the output buffer are dropped.
  length = std::min(length, out->GetSize());
  std::memcpy(data, bytes, static_cast<size_t>(length));
  out->SetActualDataLength(length);
  REFERENCE_TIME start = 0, stop = 0;
  // Times are copied only when both start and stop are present; GetTime gives another success code
  // when the stop is missing.
  if (timing->GetTime(&start, &stop) == S_OK)
    out->SetTime(&start, &stop);
  out->SetDiscontinuity(timing->IsDiscontinuity() == S_OK);
  out->SetSyncPoint(TRUE);
  hr = pin->Deliver(out);
  // Drops the reference that GetDeliveryBuffer handed out; a downstream filter that keeps the
  // sample holds its own.
  out->Release();
  return hr;
}

HRESULT CVbiCodec::Slice(IMediaSample* sample) {
  if (!slicer_->ready) return S_FALSE;
  BYTE* raw = nullptr;
  sample->GetPointer(&raw);
  // A short sample (a damaged or cut frame) is skipped, not read past its end.
  if (!raw || static_cast<size_t>(sample->GetActualDataLength()) < slicer_->frameBytes) return S_OK;
  // The decoder writes at most one entry per scanned line, so two fields of 12 lines need 24.
  std::vector<vbi_sliced> sliced(static_cast<size_t>(slicer_->decoder.count[0] + slicer_->decoder.count[1]));
  const int n = vbi_raw_decode(&slicer_->decoder, raw, sliced.data());
  // 0x80 is zero with its odd parity bit, sent for a field whose caption line was not found.
  BYTE field[2][2] = {{0x80, 0x80}, {0x80, 0x80}};
  std::vector<BYTE> teletext;
  for (int i = 0; i < n; ++i) {
    const vbi_sliced& s = sliced[static_cast<size_t>(i)];
    if (s.id & (VBI_SLICED_CAPTION_525 | VBI_SLICED_CAPTION_625)) {
      // The id bit marks field 2 on 525 lines; the line number also settles it for 625-line
      // captions, where 22 is field 1 and 335 is field 2.
      const int f = (s.id & VBI_SLICED_CAPTION_525_F2) || s.line >= 263 ? 1 : 0;
      field[f][0] = s.data[0];
      field[f][1] = s.data[1];
    } else if (s.id & VBI_SLICED_TELETEXT_B) {
      teletext.insert(teletext.end(), s.data, s.data + 42);
    }
  }
  HRESULT result = S_OK;
  // Only the CC pin's result goes back to the caller; those of XDS and Teletext are dropped.
  if (outputs_[0]->IsConnected()) result = DeliverBytes(outputs_[0].get(), field[0], 2, sample);
  if (outputs_[1]->IsConnected()) DeliverBytes(outputs_[1].get(), field[1], 2, sample);
  if (outputs_[2]->IsConnected() && !teletext.empty())
    DeliverBytes(outputs_[2].get(), teletext.data(), static_cast<LONG>(teletext.size()), sample);
  return result == S_OK ? S_OK : result;
}
