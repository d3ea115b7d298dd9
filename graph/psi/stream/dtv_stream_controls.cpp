// CDTVStream: picture capture, sound (mute, channel mix, the Wave Effect's analyser and
// equaliser) and the VMR's aspect-ratio mode.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graph/core/cbasegraph.h"
#include "graph/psi/stream/dtv_stream.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"

namespace {

// How long a decoder is given to hand over its next picture.
constexpr DWORD kSnapshotWaitMs = 2500;
// IBasicAudio counts volume in hundredths of a decibel, from 0 for full volume down to -10000 for
// silence. SetMute writes this value and GetMute looks for it.
constexpr LONG kMutedVolume = -10000;

// Replaces a file that already exists at the path. The stream is tested after opening and again
// after the write; either failure comes back as E_FAIL.
HRESULT WriteFileBytes(LPCWSTR path, const std::vector<BYTE>& bytes) {
  std::ofstream out(Utf16ToUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) return E_FAIL;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? S_OK : E_FAIL;
}

// An ANSI path as the chain widens it: at most 260 units, terminator included.
std::u16string WidenPath(const char* path) {
  // The bytes are decoded as UTF-8, and strnlen looks at no more than 260 of them, so a longer
  // path is cut, not refused.
  std::u16string wide = Utf8ToUtf16(std::string_view(path, strnlen(path, 260)));
  if (wide.size() > 259) wide.resize(259);
  return wide;
}

}  // namespace

HRESULT CDTVStream::IsCaptureImageSupported(int* supported) {
  if (!supported) return E_POINTER;
  *supported = 0;
  // The decoder that counts is the one for the current mode: with m_bH264 set, a maker MPEG-2
  // decoder does not by itself make capture possible.
  const bool makerDecoder =
      m_bH264 ? !m_makerFilters.IsH264DecoderNull() : !m_makerFilters.IsVideoDecoderNull();
  if (makerDecoder || !m_msFilters.IsVMRNull() || !m_msFilters.IsEVRNull()) *supported = 1;
  return S_OK;
}

// The renderer's picture as a bitmap file, when the chain has a VMR or an EVR.
HRESULT CDTVStream::ReadRendererImage(std::vector<BYTE>* file) {
  // IBasicVideo is asked first and the EVR's display control when there is none. With neither, the
  // E_FAIL below passes through the capture methods to the caller.
  if (m_pBasicVideo) return CBaseGraph::ReadPackedImageFile(m_pBasicVideo.Get(), file);
  if (m_pDisplayControl) return CBaseGraph::ReadEVRImageFile(m_pDisplayControl.Get(), file);
  return E_FAIL;
}

// The maker decoder of the current mode is asked first and its result is final: if it fails, the
// renderer is not tried. The renderer serves chains without such a decoder.
HRESULT CDTVStream::CaptureImage(BYTE** image) {
  if (!image) return E_POINTER;
  *image = nullptr;
  if (!m_bH264 && !m_makerFilters.IsVideoDecoderNull())
    return m_makerFilters.GetDecoderSnapshotImage(image, kSnapshotWaitMs);
  if (m_bH264 && !m_makerFilters.IsH264DecoderNull()) return m_makerFilters.GetH264DecoderImage(image, kSnapshotWaitMs);
  std::vector<BYTE> file;
  HRESULT hr = ReadRendererImage(&file);
  if (FAILED(hr)) return hr;
  // The vector is gone when this call returns, so the picture is copied into a block that the
  // caller can free.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(file.size()));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, file.data(), file.size());
  *image = block;
  return S_OK;
}

HRESULT CDTVStream::CaptureImageToFileA(const char* path) {
  if (!path) return E_POINTER;
  if (!m_bH264 && !m_makerFilters.IsVideoDecoderNull())
    return m_makerFilters.SaveDecoderSnapshotToFileA(path, kSnapshotWaitMs);
  // From here the picture has to come from the renderer, in H.264 mode too, so a chain without one
  // fails before the path is widened.
  if (!m_pBasicVideo && !m_pDisplayControl) return E_FAIL;
  return CaptureImageToFile(WidenPath(path).c_str());
}

HRESULT CDTVStream::CaptureImageToFile(LPCWSTR path) {
  if (!path) return E_POINTER;
  if (!m_bH264 && !m_makerFilters.IsVideoDecoderNull())
    return m_makerFilters.SaveDecoderSnapshotToFile(path, kSnapshotWaitMs);
  // The picture is read before the path is opened, so a failed read leaves an older file there as
  // it was.
  std::vector<BYTE> file;
  HRESULT hr = ReadRendererImage(&file);
  if (FAILED(hr)) return hr;
  return WriteFileBytes(path, file);
}

// ---- sound ----

HRESULT CDTVStream::SetMute(BOOL mute) {
  // Mixer, then Wave Effect, then IBasicAudio: GetMute must keep the same order, or it would read
  // the state from a different place than the one set here.
  if (!m_makerFilters.IsAudioMixerNull()) return m_makerFilters.SetAudioMixerMute(mute);
  if (!m_makerFilters.IsWaveEffectNull()) return m_makerFilters.SetWaveEffectMute(mute);
  if (!m_pBasicAudio) return E_FAIL;
  // Unmuting sets full volume; a level set earlier by other means is not restored.
  return m_pBasicAudio->put_Volume(mute ? kMutedVolume : 0);
}

HRESULT CDTVStream::GetMute(int* mute) {
  if (!mute) return E_POINTER;
  if (!m_makerFilters.IsAudioMixerNull()) {
    BOOL value = 0;
    HRESULT hr = m_makerFilters.GetAudioMixerMute(&value);
    *mute = value;
    return hr;
  }
  if (!m_makerFilters.IsWaveEffectNull()) {
    LONG value = 0;
    HRESULT hr = m_makerFilters.GetWaveEffectMute(&value);
    *mute = value;
    return hr;
  }
  // A volume that cannot be read counts as silence.
  LONG volume = kMutedVolume;
  // Without IBasicAudio the volume stays at kMutedVolume and the chain reports mute. For -10000
  // the sum below is -100 + 100 = 0, so mute is 1; for -5000 it is 50, so mute is 0.
  if (m_pBasicAudio && FAILED(m_pBasicAudio->get_Volume(&volume))) volume = kMutedVolume;
  *mute = volume / 100 + 100 == 0 ? 1 : 0;
  return S_OK;
}

HRESULT CDTVStream::SetAudioMix(int mix) {
  // The mixer's codes are 0 left, 1 right and 2 both. GetAudioMix maps them back, so a mix of 5 is
  // stored as 2 and reads back as 0.
  const LONG value = mix == -1 ? 0 : mix == 1 ? 1 : 2;
  // Only the Audio Mixer has a channel control; the Wave Effect's volume would take the code as
  // per cent and silence the sound.
  if (!m_makerFilters.IsAudioMixerNull()) return m_makerFilters.SetAudioMixerChannel(value);
  return E_NOTIMPL;
}

HRESULT CDTVStream::GetAudioMix(int* mix) {
  if (!mix) return E_POINTER;
  LONG value = 2;
  HRESULT hr;
  if (!m_makerFilters.IsAudioMixerNull())
    hr = m_makerFilters.GetAudioMixerChannel(&value);
  else
    return E_NOTIMPL;
  *mix = value == 0 ? -1 : value == 1 ? 1 : 0;
  return hr;
}

HRESULT CDTVStream::IsAudioEffectSupported(int* supported) {
  if (!supported) return E_POINTER;
  *supported = m_makerFilters.IsWaveEffectNull() ? 0 : 1;
  return S_OK;
}

// This method and the four after it need the Wave Effect and answer E_FAIL without it, before the
// arguments are used. IsAudioEffectSupported lets the host ask beforehand.
HRESULT CDTVStream::GetFrequencyStrength(LONG* values, LONG count) {
  return m_makerFilters.IsWaveEffectNull() ? E_FAIL : m_makerFilters.GetWaveEffectSpectrum(values, count);
}

HRESULT CDTVStream::SetSpectrumAnalyzeState(LONG on) {
  return m_makerFilters.IsWaveEffectNull() ? E_FAIL : m_makerFilters.SetWaveEffectSpectrumState(on);
}

HRESULT CDTVStream::GetSpectrumAnalyzeState(LONG* on) {
  return m_makerFilters.IsWaveEffectNull() ? E_FAIL : m_makerFilters.GetWaveEffectSpectrumState(on);
}

HRESULT CDTVStream::SetEq(LONG enable, float* gains) {
  return m_makerFilters.IsWaveEffectNull() ? E_FAIL : m_makerFilters.SetWaveEffectEqualizer(enable, gains);
}

HRESULT CDTVStream::GetEq(LONG* enable, float* gains) {
  return m_makerFilters.IsWaveEffectNull() ? E_FAIL : m_makerFilters.GetWaveEffectEqualizer(enable, gains);
}

HRESULT CDTVStream::SetAspectRatioMode(int keep) {
  if (!m_pGraph) return E_FAIL;
  HRESULT hr = E_FAIL;
  if (ComPtr<IBaseFilter> mixer = m_msFilters.GetOverlayMixer()) {
    ComPtr<IPin> in;
    if (SUCCEEDED(CBaseGraph::GetPin(mixer.Get(), PINDIR_INPUT, 0, &in)))
      hr = m_msFilters.SetOverlayAspectRatioMode(in.Get(), keep);
  }
  // When the chain has a VMR, its answer replaces the overlay mixer's. E_FAIL remains when there
  // was neither to set.
  if (!m_msFilters.IsVMRNull()) hr = m_msFilters.SetVMRAspectRatioMode(keep ? 1 : 0);
  return hr;
}
