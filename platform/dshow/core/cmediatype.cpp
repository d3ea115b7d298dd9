/*
 * Manages a media type record that owns its format block in COM task memory. Constructors bring
 * the record to a default state before any copy, because Set frees the old block first. The buffer
 * methods change pbFormat and cbFormat together and leave both untouched when an allocation fails.
 * MakePcmType builds a complete audio type on top of these setters.
 */
#include "platform/dshow/core/cmediatype.h"

#include "platform/com/combase.h"
#include <cstring>

CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitMediaType(); }

CMediaType::CMediaType(const GUID* type) : CMediaType() {
  if (type) majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& source) : AM_MEDIA_TYPE() {
  InitMediaType();
  Set(source);
}

CMediaType::CMediaType(const CMediaType& source) : AM_MEDIA_TYPE() {
  InitMediaType();
  Set(source);
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& source) {
  Set(source);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& source) {
  Set(source);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& source) {
  // Self-assignment must stop here: the next step would free the block about to be copied.
  if (&source == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &source);
  // A failed copy ends as the default record, so the destructor finds no stray pointer to free.
  if (FAILED(hr)) InitMediaType();
  return hr;
}

bool CMediaType::operator==(const CMediaType& other) const {
  // Sample size and the two flags don't take part. The zero test keeps memcmp away from null
  // blocks.
  return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
         cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return true;
  }
  if (!AllocFormatBuffer(length)) return false;
  std::memcpy(pbFormat, format, length);
  return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  // A block of the same length is reused with its old bytes still in it.
  if (cbFormat == length && pbFormat) return pbFormat;
  // Length 0 still asks for one byte, so a null result means failure alone.
  BYTE* fresh = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!fresh) return nullptr;
  CoTaskMemFree(pbFormat);
  pbFormat = fresh;
  cbFormat = length;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  // Bytes up to the smaller of the two lengths survive; on failure the old block stays valid.
  BYTE* fresh = static_cast<BYTE*>(CoTaskMemRealloc(pbFormat, length ? length : 1));
  if (!fresh) return nullptr;
  pbFormat = fresh;
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

void CMediaType::InitMediaType() {
  // Clears the pointer without freeing it, so an owned block must be released beforehand.
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
  if (partial->majortype != GUID_NULL && majortype != partial->majortype) return false;
  if (partial->subtype != GUID_NULL && subtype != partial->subtype) return false;
  // A null format type skips the format block as well, even if the partial type carries one.
  if (partial->formattype != GUID_NULL) {
    if (formattype != partial->formattype) return false;
    if (cbFormat != partial->cbFormat) return false;
    if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

CMediaType MakePcmType(DWORD rate, WORD bits, WORD channels) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->wFormatTag = WAVE_FORMAT_PCM;
  wfx->nChannels = channels;
  wfx->nSamplesPerSec = rate;
  wfx->wBitsPerSample = bits;
  // Bits round up to whole bytes: 16-bit stereo gives 2 * 2 = 4, so 44100 Hz makes 176400 bytes
  // per second.
  wfx->nBlockAlign = static_cast<WORD>(channels * ((bits + 7) / 8));
  wfx->nAvgBytesPerSec = rate * wfx->nBlockAlign;
  wfx->cbSize = 0;
  mt.SetSampleSize(wfx->nBlockAlign);
  return mt;
}
