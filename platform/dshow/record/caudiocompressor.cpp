/*
 * Turns 16-bit PCM audio into one of a table of compressed or PCM wave formats, as a transform
 * filter whose kind is fixed at creation. Formats lists what the kind can produce by opening its
 * encoder for each offer; the output pin shows that list, and SetFormat records a choice that
 * negotiation follows. StartStreaming builds the per-run state from the two connected types.
 * Receive passes samples through a resampler when rate or channels differ, then to the encoder or
 * DeliverPcm. EndOfStream empties those stages in that order before passing the end on, and
 * StopStreaming discards the state.
 */
#include "platform/dshow/record/caudiocompressor.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/record/compressor_interfaces.h"
#include "platform/dshow/record/encoder_support.h"
#include "platform/dshow/record/pcm_frame_encoder.h"

namespace {

constexpr const char* kTag = "AudioCompressor";
// Used both for the output buffers asked of the allocator and as the upper bound of one PCM unit
// in DeliverPcm.
constexpr LONG kOutputBufferSize = 64 * 1024;

struct Offer {
  DWORD rate;
  WORD channels;
  LONG kbps;  // the encoder's bit rate; 0 where the codec fixes it
};

struct KindRow {
  CAudioCompressor::Kind kind;
  const char16_t* name;
  const char* encoder;  // null: PCM
  WORD tag;
  WORD bits;  // wBitsPerSample of the output
  std::vector<Offer> offers;
};

// Each rate is offered in mono, then stereo: {8000, 11025} gives 8000/1, 8000/2, 11025/1, 11025/2.
// The bit rate stays 0.
std::vector<Offer> RatesByChannels(std::initializer_list<DWORD> rates) {
  std::vector<Offer> out;
  for (DWORD r : rates)
    for (WORD ch : {WORD{1}, WORD{2}}) out.push_back({r, ch, 0});
  return out;
}

const std::vector<KindRow>& Rows() {
  using K = CAudioCompressor::Kind;
  // The order within a row matters: SetFormat and CurrentFormat take the first match, and the
  // first entry is the default. For 44100 Hz stereo MP3, 128 kbps therefore stands before 64.
  static const std::vector<KindRow> rows = {
      {K::Pcm, u"PCM", nullptr, 1, 16, RatesByChannels({8000, 11025, 16000, 22050, 32000, 44100, 48000})},
      {K::ImaAdpcm, u"IMA ADPCM", "adpcm_ima_wav", 0x11, 4, RatesByChannels({8000, 11025, 22050, 44100})},
      {K::MsAdpcm, u"Microsoft ADPCM", "adpcm_ms", 0x02, 4, RatesByChannels({8000, 11025, 22050, 44100})},
      {K::ALaw, u"CCITT A-Law", "pcm_alaw", 0x06, 8, RatesByChannels({8000, 11025, 22050, 44100})},
      {K::MuLaw, u"CCITT u-Law", "pcm_mulaw", 0x07, 8, RatesByChannels({8000, 11025, 22050, 44100})},
      {K::Gsm610, u"GSM 6.10", "libgsm_ms", 0x31, 0, {{8000, 1, 13}}},
      {K::Wma2, u"Windows Media Audio V2", "wmav2", 0x161, 0,
       {{44100, 2, 128}, {44100, 2, 64}, {32000, 2, 48}, {22050, 2, 32}, {22050, 1, 32}}},
      {K::Mp3, u"MPEG Layer-3", "libmp3lame", 0x55, 0,
       {{48000, 2, 128}, {44100, 2, 128}, {44100, 2, 64}, {32000, 2, 56}, {22050, 2, 32}, {22050, 1, 32},
        {11025, 1, 16}, {8000, 1, 8}}},
  };
  return rows;
}

const KindRow& RowOf(CAudioCompressor::Kind kind) {
  for (const KindRow& row : Rows())
    if (row.kind == kind) return row;
  // A kind without a row gets the first one, PCM, so callers need no null check.
  return Rows().front();
}

// Wave subtypes share one GUID pattern with the format tag in Data1, so putting the tag into the
// PCM subtype gives the codec's: 0x55 makes 00000055 with the same tail.
GUID SubtypeOfTag(WORD tag) {
  GUID g = MEDIASUBTYPE_PCM;
  g.Data1 = tag;
  return g;
}

// Accepts a block without the trailing cbSize, the 16-byte form that plain PCM types may use. Code
// that reads through the result must therefore not touch cbSize without checking cbFormat first.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE* mt) {
  if (!mt || mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD) ||
      !mt->pbFormat)
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
}

// The wave format the codec makes at these settings, with the extra bytes a reader needs;
// empty when the encoder refuses them.
std::vector<BYTE> DescribeFormat(const KindRow& row, const Offer& offer, WORD pcmBits) {
  WAVEFORMATEX wf{};
  wf.wFormatTag = row.tag;
  wf.nChannels = offer.channels;
  wf.nSamplesPerSec = offer.rate;
  std::vector<BYTE> extra;
  if (!row.encoder) {
    wf.wBitsPerSample = pcmBits;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes per block, and at 44100 Hz 176400 bytes a second.
    wf.nBlockAlign = static_cast<WORD>(offer.channels * pcmBits / 8);
    wf.nAvgBytesPerSec = offer.rate * wf.nBlockAlign;
  } else {
    PcmFrameEncoder::Settings settings;
    settings.encoder = row.encoder;
    settings.sampleRate = static_cast<int>(offer.rate);
    settings.channels = offer.channels;
    settings.bitRate = int64_t{offer.kbps} * 1000;
    // The encoder is opened just to ask it for its block size, frame size and extra bytes; it is
    // closed when this function returns. One that does not open yields an empty result, which
    // Formats leaves out of the list.
    auto probe = PcmFrameEncoder::Open(settings, kTag);
    if (!probe) return {};
    extra = probe->Extradata();
    wf.wBitsPerSample = row.bits;
    switch (row.kind) {
      case CAudioCompressor::Kind::ALaw:
      case CAudioCompressor::Kind::MuLaw:
        // One byte per sample and channel, so block and byte rate follow without asking the
        // encoder.
        wf.nBlockAlign = offer.channels;
        wf.nAvgBytesPerSec = offer.rate * offer.channels;
        break;
      case CAudioCompressor::Kind::Mp3: {
        wf.nBlockAlign = 1;
        // kbps * 1000 / 8: 128 kbps is 16000 bytes a second. StartStreaming multiplies by 8 to get
        // the encoder's bit rate back, so this number must stay exact.
        wf.nAvgBytesPerSec = static_cast<DWORD>(offer.kbps) * 125;
        // The MPEG Layer-3 record: id 1, no padding, the frame size, one frame per block, the delay.
        WORD frameBytes = static_cast<WORD>(144000 * offer.kbps / static_cast<LONG>(offer.rate));
        // Six WORDs, 12 bytes: the 2 and the 0 are the low and high halves of one 32-bit flags
        // field. At 128 kbps and 44100 Hz the frame size is 18432000 / 44100, cut to 417.
        const WORD fields[] = {1, 2, 0, frameBytes, 1, 1393};
        extra.assign(reinterpret_cast<const BYTE*>(fields), reinterpret_cast<const BYTE*>(fields) + 12);
        break;
      }
      default: {
        wf.nBlockAlign = static_cast<WORD>(probe->BlockAlign());
        int samplesPerBlock = probe->FrameSize();
        // WMA takes its byte rate from the encoder, as does a codec that reports no frame size,
        // which would otherwise divide by zero. The rest derive it from the block: 65 bytes per
        // 320 samples at 8000 Hz is 1625 bytes a second.
        if (row.kind == CAudioCompressor::Kind::Wma2 || samplesPerBlock <= 0)
          wf.nAvgBytesPerSec = static_cast<DWORD>(probe->BitRate() / 8);
        else
          wf.nAvgBytesPerSec = static_cast<DWORD>(int64_t{offer.rate} * wf.nBlockAlign / samplesPerBlock);
        // The extra bytes of this format hold the samples per block. They are filled in here when
        // the encoder supplies none.
        if (row.kind == CAudioCompressor::Kind::Gsm610 && extra.empty()) {
          const WORD perBlock = static_cast<WORD>(samplesPerBlock);
          extra.assign(reinterpret_cast<const BYTE*>(&perBlock), reinterpret_cast<const BYTE*>(&perBlock) + 2);
        }
      }
    }
  }
  // cbSize has to equal the bytes appended after the structure, since readers use it to find where
  // the extra data ends.
  wf.cbSize = static_cast<WORD>(extra.size());
  std::vector<BYTE> out(sizeof(WAVEFORMATEX) + extra.size());
  std::memcpy(out.data(), &wf, sizeof wf);
  if (!extra.empty()) std::memcpy(out.data() + sizeof wf, extra.data(), extra.size());
  return out;
}

CMediaType TypeOf(const std::vector<BYTE>& format, WORD tag) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Audio);
  GUID subtype = SubtypeOfTag(tag);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(format.data(), static_cast<ULONG>(format.size()));
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(format.data());
  // PCM samples have one fixed size, the block; compressed ones vary in length and are marked so.
  if (tag == 1) {
    mt.SetSampleSize(wf->nBlockAlign);
  } else {
    mt.SetVariableSize();
  }
  return mt;
}

// An asked byte rate of 0 matches whatever is offered, so a caller can leave it open. Block size
// and extra bytes are not compared. Bits must agree, which for MP3 and WMA means 0.
bool SameFormat(const WAVEFORMATEX& offered, const WAVEFORMATEX& asked) {
  return offered.wFormatTag == asked.wFormatTag && offered.nSamplesPerSec == asked.nSamplesPerSec &&
         offered.nChannels == asked.nChannels && offered.wBitsPerSample == asked.wBitsPerSample &&
         (asked.nAvgBytesPerSec == 0 || offered.nAvgBytesPerSec == asked.nAvgBytesPerSec);
}

// The output pin: the compressor's formats through IAMStreamConfig.
class CompressorOutputPin final : public CTransformOutputPin, public IAMStreamConfig {
 public:
  CompressorOutputPin(CAudioCompressor* filter, HRESULT* phr)
      : CTransformOutputPin("Compressor output pin", filter, phr, u"XForm Out"), m_compressor(filter) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // IAMStreamConfig is answered by the pin, not by the filter; other interfaces go to the base
    // pin.
    if (!ppv) return E_POINTER;
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override {
    if (!pmt) return E_POINTER;
    // The choice steers negotiation, so it is refused once a type has been agreed. Disconnect
    // first to change it.
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    return m_compressor->SetFormat(pmt);
  }
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override {
    if (!ppmt) return E_POINTER;
    *ppmt = nullptr;
    CMediaType mt;
    // A connected pin reports the agreed type; otherwise it is the type that would be proposed
    // now, which can change when the input connects. The caller frees the returned type.
    HRESULT hr = IsConnected() ? (mt = CurrentMediaType(), S_OK) : m_compressor->CurrentFormat(&mt);
    if (FAILED(hr)) return hr;
    *ppmt = CreateMediaType(&mt);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override {
    if (!piCount || !piSize) return E_POINTER;
    *piCount = static_cast<int>(m_compressor->Formats().size());
    *piSize = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
    if (!ppmt || !pSCC) return E_POINTER;
    *ppmt = nullptr;
    const std::vector<CMediaType>& formats = m_compressor->Formats();
    // An index past the end is S_FALSE, not an error, so a caller can count upwards until it stops
    // getting S_OK.
    if (iIndex < 0 || iIndex >= static_cast<int>(formats.size())) return S_FALSE;
    const CMediaType& mt = formats[static_cast<size_t>(iIndex)];
    const WAVEFORMATEX* wf = WaveFormat(&mt);
    AUDIO_STREAM_CONFIG_CAPS caps{};
    caps.guid = MEDIATYPE_Audio;
    // Each entry describes one exact format, so minimum and maximum are equal throughout.
    caps.MinimumChannels = caps.MaximumChannels = wf->nChannels;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = wf->wBitsPerSample;
    caps.BitsPerSampleGranularity = 1;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = wf->nSamplesPerSec;
    caps.SampleFrequencyGranularity = 1;
    // pSCC must have room for the size GetNumberOfCapabilities reports; nothing here can check it.
    std::memcpy(pSCC, &caps, sizeof caps);
    *ppmt = CreateMediaType(&mt);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
  }

 private:
  CAudioCompressor* m_compressor;
};

}  // namespace

// State of one run, from StartStreaming to StopStreaming. A null resampler means rate and channels
// already agree, and a null codec means PCM output; Receive and EndOfStream choose their path by
// these two.
struct CAudioCompressor::Stream {
  ~Stream() { swr_free(&resampler); }
  SwrContext* resampler = nullptr;
  int inRate = 0, outRate = 0, outChannels = 0, outBits = 16;
  std::unique_ptr<PcmFrameEncoder> codec;  // null for PCM out
  bool haveStart = false;
  // Time of the first sample received, from which output times are counted.
  REFERENCE_TIME firstStart = 0;
  int64_t pcmSamplesOut = 0;  // per channel, PCM out only
  std::vector<int16_t> converted;
  // Output bytes not yet delivered, fewer than one full chunk between successful calls.
  std::vector<BYTE> pcmPending;
};

CUnknown* CAudioCompressor::Create(Kind kind, REFCLSID clsid, IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAudioCompressor(kind, clsid, pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CUnknown* CAudioCompressor::CreateACMWrapper(IUnknown* pUnkOuter, HRESULT* phr) {
  // The general class starts out as the PCM kind, with no encoder behind it.
  return Create(Kind::Pcm, CLSID_ACMWrapper, pUnkOuter, phr);
}

CUnknown* CAudioCompressor::CreateLameEncoder(IUnknown* pUnkOuter, HRESULT* phr) {
  return Create(Kind::Mp3, CLSID_LameAudioEncoder, pUnkOuter, phr);
}

const char16_t* CAudioCompressor::CategoryName(Kind kind) { return RowOf(kind).name; }

CAudioCompressor::CAudioCompressor(Kind kind, REFCLSID clsid, IUnknown* pUnkOuter, HRESULT*)
    : CTransformFilter("CAudioCompressor", pUnkOuter, clsid), m_kind(kind) {}

// Defined here and not in the header, because destroying m_stream needs the complete Stream type.
CAudioCompressor::~CAudioCompressor() = default;

void CAudioCompressor::CreatePins() {
  HRESULT hr = S_OK;
  m_pInput = new CTransformInputPin("Compressor input pin", this, &hr, u"XForm In");
  // The output pin is the local class, which adds the format list and choice to the base pin.
  m_pOutput = new CompressorOutputPin(this, &hr);
}

const std::vector<CMediaType>& CAudioCompressor::Formats() {
  // The list is built on first use, as probing opens an encoder per offer, and is not changed
  // afterwards. That keeps the returned reference and the index in m_chosen valid once the lock is
  // released.
  CAutoLock lock(&m_formatLock);
  if (!m_formatsBuilt) {
    m_formatsBuilt = true;
    const KindRow& row = RowOf(m_kind);
    // PCM comes in 16 and 8 bits; a codec's size is its own.
    const std::vector<WORD> sizes = row.encoder ? std::vector<WORD>{0} : std::vector<WORD>{16, 8};
    for (const Offer& offer : row.offers) {
      // PCM gets two entries per offer, 16 bits before 8: seven rates, two channel counts and two
      // sizes make 28.
      for (WORD bits : sizes) {
        std::vector<BYTE> format = DescribeFormat(row, offer, bits);
        if (!format.empty()) m_formats.push_back(TypeOf(format, row.tag));
      }
    }
  }
  return m_formats;
}

HRESULT CAudioCompressor::SetFormat(const AM_MEDIA_TYPE* pmt) {
  const WAVEFORMATEX* asked = WaveFormat(pmt);
  if (!asked || pmt->majortype != MEDIATYPE_Audio) return VFW_E_INVALIDMEDIATYPE;
  // Formats takes m_formatLock itself and has released it again before the lock here is taken to
  // guard m_chosen.
  const std::vector<CMediaType>& formats = Formats();
  CAutoLock lock(&m_formatLock);
  // The first match wins. With no byte rate given, 44100 Hz stereo MP3 picks the 128 kbps entry if
  // both were built. A format that is not offered leaves the former choice in place.
  for (size_t i = 0; i < formats.size(); ++i) {
    if (SameFormat(*WaveFormat(&formats[i]), *asked)) {
      m_chosen = static_cast<int>(i);
      return S_OK;
    }
  }
  LogRecording(kTag, "format %u Hz, %u channels, %u bits, tag 0x%x is not offered", asked->nSamplesPerSec,
               asked->nChannels, asked->wBitsPerSample, asked->wFormatTag);
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT CAudioCompressor::CurrentFormat(CMediaType* pmt) {
  const std::vector<CMediaType>& formats = Formats();
  CAutoLock lock(&m_formatLock);
  // Empty when the encoder refused every offer, for example because the FFmpeg build lacks it.
  if (formats.empty()) return E_FAIL;
  if (m_chosen >= 0) {
    *pmt = formats[static_cast<size_t>(m_chosen)];
    return S_OK;
  }
  // Unset: the input's rate and channels where offered (16-bit for PCM), else the first.
  const WAVEFORMATEX* in =
      m_pInput && m_pInput->IsConnected() ? WaveFormat(&m_pInput->CurrentMediaType()) : nullptr;
  size_t pick = 0;
  if (in) {
    for (size_t i = 0; i < formats.size(); ++i) {
      const WAVEFORMATEX* wf = WaveFormat(&formats[i]);
      // A 44100 Hz stereo input is thus offered 44100 Hz stereo and needs no resampling. A PCM
      // input of a rate not in the table gets the first entry, 8000 Hz mono, and is resampled.
      if (wf->nSamplesPerSec == in->nSamplesPerSec && wf->nChannels == in->nChannels &&
          (wf->wFormatTag != 1 || wf->wBitsPerSample == 16)) {
        pick = i;
        break;
      }
    }
  }
  *pmt = formats[pick];
  return S_OK;
}

HRESULT CAudioCompressor::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->Subtype() != MEDIASUBTYPE_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wf = WaveFormat(mtIn);
  // Receive reads the samples as int16_t and divides by the channel count, so both are fixed here.
  if (!wf || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 2 || wf->nSamplesPerSec == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAudioCompressor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* out = WaveFormat(mtOut);
  if (!out) return VFW_E_TYPE_NOT_ACCEPTED;
  const std::vector<CMediaType>& formats = Formats();
  CAutoLock lock(&m_formatLock);
  // After SetFormat just the chosen entry passes; before it, each offered one does. The input's
  // rate and channels need not match, as StartStreaming sets up a conversion.
  for (size_t i = 0; i < formats.size(); ++i) {
    if (m_chosen >= 0 && static_cast<int>(i) != m_chosen) continue;
    if (SameFormat(*WaveFormat(&formats[i]), *out)) return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioCompressor::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // The proposal depends on the input's format, so there is none before the input is connected.
  // Then there is one, at position 0.
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return CurrentFormat(pMediaType);
}

HRESULT CAudioCompressor::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideEncodedBuffers(pAllocator, pprop, 8, kOutputBufferSize);
}

// Builds the state in a local object and hands it over at the end, so a failed step frees what was
// made and leaves m_stream alone.
HRESULT CAudioCompressor::StartStreaming() {
  const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
  const WAVEFORMATEX* out = WaveFormat(&m_pOutput->CurrentMediaType());
  if (!in || !out) return E_UNEXPECTED;
  auto stream = std::make_unique<Stream>();
  stream->inRate = static_cast<int>(in->nSamplesPerSec);
  stream->outRate = static_cast<int>(out->nSamplesPerSec);
  stream->outChannels = out->nChannels;
  stream->outBits = out->wBitsPerSample;
  // Covers a change of rate, of channel count or of both. Samples stay 16-bit interleaved on both
  // sides; narrowing to 8 bits is done later.
  if (in->nSamplesPerSec != out->nSamplesPerSec || in->nChannels != out->nChannels) {
    AVChannelLayout inLayout{}, outLayout{};
    av_channel_layout_default(&inLayout, in->nChannels);
    av_channel_layout_default(&outLayout, out->nChannels);
    if (swr_alloc_set_opts2(&stream->resampler, &outLayout, AV_SAMPLE_FMT_S16, stream->outRate, &inLayout,
                            AV_SAMPLE_FMT_S16, stream->inRate, 0, nullptr) < 0 ||
        swr_init(stream->resampler) < 0) {
      LogRecording(kTag, "no conversion from %d Hz to %d Hz", stream->inRate, stream->outRate);
      return E_FAIL;
    }
  }
  const KindRow& row = RowOf(m_kind);
  if (row.encoder) {
    PcmFrameEncoder::Settings settings;
    settings.encoder = row.encoder;
    settings.sampleRate = stream->outRate;
    settings.channels = stream->outChannels;
    // Bytes a second back to bits: 16000 for MP3 becomes 128000, the rate the offer was probed
    // with.
    settings.bitRate = int64_t{out->nAvgBytesPerSec} * 8;
    // These codecs have a rate fixed by their format, so none is asked for. In the table that
    // leaves WMA and MP3 with a settable one.
    if (m_kind == Kind::Gsm610 || m_kind == Kind::ALaw || m_kind == Kind::MuLaw || m_kind == Kind::ImaAdpcm ||
        m_kind == Kind::MsAdpcm)
      settings.bitRate = 0;
    stream->codec = PcmFrameEncoder::Open(settings, kTag);
    if (!stream->codec) return E_FAIL;
  }
  m_stream = std::move(stream);
  return S_OK;
}

HRESULT CAudioCompressor::StopStreaming() {
  // Undelivered PCM and whatever the encoder still holds are dropped; EndOfStream is what sends
  // them on. Receive then answers with the wrong-state error.
  m_stream.reset();
  return S_OK;
}

// Collects PCM and sends it in chunks of whole blocks. Without flush an incomplete chunk waits for
// more data; with it the rest goes out too.
HRESULT CAudioCompressor::DeliverPcm(const BYTE* data, size_t bytes, bool flush) {
  Stream& st = *m_stream;
  const size_t blockAlign = static_cast<size_t>(st.outChannels) * static_cast<size_t>(st.outBits / 8);
  st.pcmPending.insert(st.pcmPending.end(), data, data + bytes);
  // The largest whole number of blocks that fits a buffer, so a sample of several channels is not
  // split between units.
  const size_t chunk = kOutputBufferSize - kOutputBufferSize % blockAlign;
  size_t used = 0;
  HRESULT hr = S_OK;
  while (SUCCEEDED(hr) && (st.pcmPending.size() - used >= chunk || (flush && st.pcmPending.size() > used))) {
    size_t size = std::min(chunk, st.pcmPending.size() - used);
    // On a flush the rest may end in part of a block; that part is not sent, and a rest smaller
    // than one block ends the loop.
    size -= size % blockAlign;
    if (size == 0) break;
    EncodedUnit unit;
    unit.data = st.pcmPending.data() + used;
    unit.size = static_cast<LONG>(size);
    int64_t samples = static_cast<int64_t>(size / blockAlign);
    // Times are in 100 ns units and come from the running sample count, so rounding does not add
    // up. At 44100 Hz 16-bit stereo the first 65536 bytes are 16384 samples, from 0 to 3715192
    // after firstStart. Each stop equals the next start.
    unit.start = st.firstStart + st.pcmSamplesOut * 10000000LL / st.outRate;
    unit.stop = st.firstStart + (st.pcmSamplesOut + samples) * 10000000LL / st.outRate;
    unit.syncPoint = true;
    st.pcmSamplesOut += samples;
    // Counted before delivery, so a unit that fails is not sent again by a later call.
    used += size;
    hr = DeliverUnit(m_pOutput, unit);
  }
  // Erased after the loop because the units point into this buffer while they are delivered.
  st.pcmPending.erase(st.pcmPending.begin(), st.pcmPending.begin() + static_cast<std::ptrdiff_t>(used));
  return hr;
}

HRESULT CAudioCompressor::Receive(IMediaSample* pSample) {
  if (!m_stream) return VFW_E_WRONG_STATE;
  Stream& st = *m_stream;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG length = pSample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(pSample->GetTime(&start, &stop))) start = 0;
  // Just the first sample's time is kept, even if that sample is empty; one without a time counts
  // as 0. Later output times follow from the amount of audio, so gaps between input samples do not
  // show in them.
  if (!st.haveStart) {
    st.haveStart = true;
    st.firstStart = start;
  }
  if (!data || length <= 0) return S_OK;
  const int16_t* pcm = reinterpret_cast<const int16_t*>(data);
  size_t values = static_cast<size_t>(length) / sizeof(int16_t);
  if (st.resampler) {
    const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
    int inSamples = static_cast<int>(values / in->nChannels);
    // An upper bound that includes what the resampler holds from earlier calls. swr_convert
    // returns the real count, possibly 0, and only that many values are passed on.
    int room = swr_get_out_samples(st.resampler, inSamples);
    st.converted.resize(static_cast<size_t>(room > 0 ? room : 0) * static_cast<size_t>(st.outChannels));
    uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(st.converted.data())};
    const uint8_t* inPlanes[] = {data};
    int made = swr_convert(st.resampler, outPlanes, room, inPlanes, inSamples);
    if (made < 0) return E_FAIL;
    pcm = st.converted.data();
    values = static_cast<size_t>(made) * static_cast<size_t>(st.outChannels);
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(pcm);
  if (st.codec)
    return st.codec->Push(bytes, static_cast<LONG>(values * sizeof(int16_t)), st.firstStart,
                          [this](const EncodedUnit& unit) { return DeliverUnit(m_pOutput, unit); });
  if (st.outBits == 8) {
    std::vector<BYTE> narrow(values);
    // Eight-bit PCM is unsigned with its middle at 128: -32768 becomes 0, 0 becomes 128 and 32767
    // becomes 255.
    for (size_t i = 0; i < values; ++i) narrow[i] = static_cast<BYTE>((pcm[i] >> 8) + 128);
    return DeliverPcm(narrow.data(), narrow.size(), false);
  }
  return DeliverPcm(bytes, values * sizeof(int16_t), false);
}

// Results of the last deliveries are not looked at, so the end of the stream goes downstream even
// when one fails.
HRESULT CAudioCompressor::EndOfStream() {
  if (m_stream) {
    Stream& st = *m_stream;
    auto deliver = [this](const EncodedUnit& unit) { return DeliverUnit(m_pOutput, unit); };
    if (st.resampler) {
      // What the resampler still holds.
      int room = swr_get_out_samples(st.resampler, 0);
      if (room > 0) {
        st.converted.resize(static_cast<size_t>(room) * static_cast<size_t>(st.outChannels));
        uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(st.converted.data())};
        // Null input asks the resampler for its remaining samples. This comes before the encoder
        // or PCM flush, or the tail would arrive after the output had been closed off.
        int made = swr_convert(st.resampler, outPlanes, room, nullptr, 0);
        if (made > 0) {
          size_t values = static_cast<size_t>(made) * static_cast<size_t>(st.outChannels);
          if (st.codec) {
            st.codec->Push(reinterpret_cast<const BYTE*>(st.converted.data()),
                           static_cast<LONG>(values * sizeof(int16_t)), st.firstStart, deliver);
          } else if (st.outBits == 8) {
            std::vector<BYTE> narrow(values);
            for (size_t i = 0; i < values; ++i) narrow[i] = static_cast<BYTE>((st.converted[i] >> 8) + 128);
            DeliverPcm(narrow.data(), narrow.size(), false);
          } else {
            DeliverPcm(reinterpret_cast<const BYTE*>(st.converted.data()), values * sizeof(int16_t), false);
          }
        }
      }
    }
    if (st.codec)
      st.codec->Flush(deliver);
    else
      DeliverPcm(nullptr, 0, true);
  }
  return CTransformFilter::EndOfStream();
}
