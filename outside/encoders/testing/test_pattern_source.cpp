/*
 * Generates raw video and PCM sound from arithmetic alone, so a recording's content can be
 * predicted from its frame and sample numbers. The filter holds the format and creates two pins,
 * which read it through their parent pointer. For each pin the base class settles the type and the
 * buffer size, resets the counter when the thread starts, then calls FillBuffer until it returns
 * S_FALSE. The sound's length is derived from the video's frame count, so both pins end at the
 * same recorded time.
 */
#include "outside/encoders/testing/test_pattern_source.h"

#include <cmath>
#include <cstring>

#include "outside/encoders/recording_media_types.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"

namespace {

constexpr GUID kTestSourceClass{0x5B1C7E40, 0x2D6A, 0x4F13, {0x9E, 0x21, 0x6A, 0x3F, 0x0C, 0x55, 0x81, 0x7D}};
constexpr int kSamplesPerBuffer = 1024;

// 3x5 digit glyphs, one row per 3 bits.
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

// Luma of the picture at (x, y) of frame n: a diagonal ramp, a bar that moves, and the frame
// counter in large digits at the top left.
uint8_t Luma(int x, int y, int64_t n, int width) {
  // Each glyph bit covers 8 by 8 pixels. A digit is three cells wide plus one blank cell, so six
  // digits fill x from 8 to 199 and y from 8 to 47.
  const int cell = 8;
  int digitCount = 6;
  if (y >= cell && y < cell * 6 && x >= cell && x < cell + digitCount * cell * 4) {
    int dx = (x - cell) / cell, row = (y - cell) / cell;
    int digit = dx / 4, column = dx % 4;
    if (column < 3) {
      int64_t value = n;
      // Drops the decimals to the right of this digit. For n = 123, digit 3 divides twice and
      // shows 1, digit 5 divides not at all and shows 3.
      for (int i = digitCount - 1; i > digit; --i) value /= 10;
      int glyph = kDigits[value % 10];
      // Bit 14 is the glyph's top left cell and bit 0 its bottom right, read row by row.
      bool on = (glyph >> (14 - row * 3 - column)) & 1;
      return on ? 235 : 16;
    }
    return 16;
  }
  // The bar moves 8 pixels a frame and starts over at the left edge, every 90 frames at width 720.
  int barX = static_cast<int>((n * 8) % width);
  if (x >= barX && x < barX + 16) return 200;
  return static_cast<uint8_t>(40 + ((x + y) / 4) % 120);
}

}  // namespace

CTestPatternSource::CTestPatternSource(IUnknown* pUnk, HRESULT* phr, const TestSourceFormat& format)
    : CSource("CTestPatternSource", pUnk, kTestSourceClass, phr), m_format(format) {
  HRESULT hr = S_OK;
  new CTestVideoStream(&hr, this);  // the pins register themselves with the filter, which owns them
  new CTestAudioStream(&hr, this);
  // Written only on failure, so success of the pins cannot cover an error the base constructor has
  // already stored.
  if (phr && FAILED(hr)) *phr = hr;
}

int64_t CTestPatternSource::AudioSampleCount() const {
  // Multiplies before dividing, in 64 bits because frames is int64_t. With the defaults, 60 *
  // 48000 * 1001 / 30000 gives 96096 samples.
  return m_format.frames * m_format.sampleRate * m_format.frameRateDen / m_format.frameRateNum;
}

// ---- video ----

CTestVideoStream::CTestVideoStream(HRESULT* phr, CTestPatternSource* pParent)
    : CSourceStream("CTestVideoStream", phr, pParent, u"Video"), m_pParent(pParent) {}

HRESULT CTestVideoStream::GetMediaType(CMediaType* pMediaType) {
  const TestSourceFormat& f = m_pParent->Format();
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(f.i420 ? &MEDIASUBTYPE_I420 : &MEDIASUBTYPE_YUY2);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!info) return E_OUTOFMEMORY;
  std::memset(info, 0, sizeof *info);
  // Frame time in 100 ns units, rounded down: 333666 for 30000/1001.
  info->AvgTimePerFrame = 10000000LL * f.frameRateDen / f.frameRateNum;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = f.width;
  info->bmiHeader.biHeight = f.height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = f.i420 ? 12 : 16;
  info->bmiHeader.biCompression = f.i420 ? 0x30323449u : 0x32595559u;
  // Bytes per picture: 720x480 takes 691200 as YUY2 and 518400 as I420.
  info->bmiHeader.biSizeImage = static_cast<DWORD>(f.width * f.height * (f.i420 ? 3 : 4) / 2);
  pMediaType->SetSampleSize(info->bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT CTestVideoStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  const TestSourceFormat& f = m_pParent->Format();
  ALLOCATOR_PROPERTIES want = *pProp, actual{};
  want.cBuffers = want.cBuffers < 4 ? 4 : want.cBuffers;
  // Two bytes a pixel is the YUY2 size, which also covers the smaller I420 picture.
  LONG size = f.width * f.height * 2;
  if (want.cbBuffer < size) want.cbBuffer = size;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed yet grant less than was asked, so the granted size is checked;
  // FillBuffer writes a whole picture without testing the room.
  return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CTestVideoStream::OnThreadStartPlay() {
  // Every run starts at frame 0 again, so a graph that is stopped and rerun repeats the same
  // pictures and times.
  m_frame = 0;
  return S_OK;
}

HRESULT CTestVideoStream::FillBuffer(IMediaSample* pSample) {
  const TestSourceFormat& f = m_pParent->Format();
  // S_FALSE tells the base class that the stream is over, and it then sends end of stream
  // downstream.
  if (m_frame >= f.frames) return S_FALSE;
  BYTE* out = nullptr;
  pSample->GetPointer(&out);
  const int w = f.width, h = f.height;
  const int64_t n = m_frame;
  if (f.i420) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out[y * w + x] = Luma(x, y, n, w);
    BYTE* u = out + w * h;
    // I420 keeps U and V as separate planes behind the luma, each half the width and height, so
    // both dimensions should be even.
    BYTE* v = u + (w / 2) * (h / 2);
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        u[y * (w / 2) + x] = static_cast<BYTE>(128 + (x * 64) / w);
        v[y * (w / 2) + x] = static_cast<BYTE>(160 - (y * 64) / h);
      }
    pSample->SetActualDataLength(w * h * 3 / 2);
  } else {
    for (int y = 0; y < h; ++y) {
      BYTE* row = out + y * w * 2;
      // Two neighbouring pixels share one U and one V in the byte order Y, U, Y, V; the step of
      // two needs an even width.
      for (int x = 0; x < w; x += 2) {
        row[x * 2] = Luma(x, y, n, w);
        row[x * 2 + 1] = static_cast<BYTE>(128 + (x * 32) / w);
        row[x * 2 + 2] = Luma(x + 1, y, n, w);
        row[x * 2 + 3] = static_cast<BYTE>(160 - (y * 64) / h);
      }
    }
    pSample->SetActualDataLength(w * h * 2);
  }
  // Both times come from the frame number, not from adding rounded durations, so no error builds
  // up and each stop equals the next start: 0, 333666, 667333.
  REFERENCE_TIME start = 10000000LL * f.frameRateDen * n / f.frameRateNum;
  REFERENCE_TIME stop = 10000000LL * f.frameRateDen * (n + 1) / f.frameRateNum;
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  ++m_frame;
  return S_OK;
}

// ---- audio ----

CTestAudioStream::CTestAudioStream(HRESULT* phr, CTestPatternSource* pParent)
    : CSourceStream("CTestAudioStream", phr, pParent, u"Audio"), m_pParent(pParent) {}

HRESULT CTestAudioStream::GetMediaType(CMediaType* pMediaType) {
  const TestSourceFormat& f = m_pParent->Format();
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(pMediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wf) return E_OUTOFMEMORY;
  std::memset(wf, 0, sizeof *wf);
  wf->wFormatTag = kWaveFormatPcm;
  wf->nChannels = static_cast<WORD>(f.channels);
  wf->nSamplesPerSec = static_cast<DWORD>(f.sampleRate);
  wf->wBitsPerSample = 16;
  wf->nBlockAlign = static_cast<WORD>(2 * f.channels);
  wf->nAvgBytesPerSec = wf->nSamplesPerSec * wf->nBlockAlign;
  pMediaType->SetSampleSize(wf->nBlockAlign);
  return S_OK;
}

HRESULT CTestAudioStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  const TestSourceFormat& f = m_pParent->Format();
  ALLOCATOR_PROPERTIES want = *pProp, actual{};
  want.cBuffers = want.cBuffers < 8 ? 8 : want.cBuffers;
  // Room for 1024 samples of 2 bytes in each channel, 4096 bytes in stereo.
  LONG size = kSamplesPerBuffer * 2 * f.channels;
  if (want.cbBuffer < size) want.cbBuffer = size;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CTestAudioStream::OnThreadStartPlay() {
  m_sample = 0;
  return S_OK;
}

HRESULT CTestAudioStream::FillBuffer(IMediaSample* pSample) {
  const TestSourceFormat& f = m_pParent->Format();
  const int64_t total = m_pParent->AudioSampleCount();
  if (m_sample >= total) return S_FALSE;
  // The last buffer may be short: 96096 samples make 93 full buffers and one of 864.
  int64_t count = total - m_sample < kSamplesPerBuffer ? total - m_sample : kSamplesPerBuffer;
  BYTE* out = nullptr;
  pSample->GetPointer(&out);
  auto* pcm = reinterpret_cast<int16_t*>(out);
  for (int64_t i = 0; i < count; ++i) {
    // Time counts from the start of the stream, not of the buffer, which keeps the sine continuous
    // across buffers. At 48 kHz one period is 48 samples.
    double t = static_cast<double>(m_sample + i) / f.sampleRate;
    auto value = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * t)));
    for (int c = 0; c < f.channels; ++c) pcm[i * f.channels + c] = value;
  }
  pSample->SetActualDataLength(static_cast<LONG>(count * 2 * f.channels));
  REFERENCE_TIME start = 10000000LL * m_sample / f.sampleRate;
  REFERENCE_TIME stop = 10000000LL * (m_sample + count) / f.sampleRate;
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  // Advances only after both times are computed, since they use the old position.
  m_sample += count;
  return S_OK;
}
