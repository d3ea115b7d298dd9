// Audio effects of the main programme (the Wave Effect, or the playback object's), of each
// sub-program chain by index, and the sample tap's level read-out.
#include <algorithm>
#include <cstring>

#include "graph/core/graph_log.h"
#include "graph/digital/dtv_feature_faces.h"

using AF = CDTVBuildGraph::AudioEffectFace;

// A missing Wave Effect is an ordinary answer here, 0 with S_OK, while the slots generated below
// return E_FAIL in the same situation.
HRESULT AF::IsAudioEffectSupported(LONG* supported) {
  // The forward stands ahead of the pointer check and of the filter test, so both of these concern
  // the graph's own Wave Effect.
  DTV_FORWARD_TO_PLAYBACK(IAudioEffectCtrl, IsAudioEffectSupported(supported))
  if (!supported) return E_POINTER;
  *supported = g_.m_ZelkFilters.IsWaveEffectNull() ? 0 : 1;
  return S_OK;
}

// Writes one method per slot. The parameter list and the argument list are each passed in
// parentheses, so their commas reach the macro as a single argument; the last argument is pasted
// behind m_ZelkFilters as the call to make. The null test comes before that call, so a graph
// without the filter returns E_FAIL.
#define DTV_EFFECT_SLOT(Slot, params, args, call)                   \
  HRESULT AF::Slot params {                                         \
    DTV_FORWARD_TO_PLAYBACK(IAudioEffectCtrl, Slot args)            \
    if (g_.m_ZelkFilters.IsWaveEffectNull()) return E_FAIL;         \
    return g_.m_ZelkFilters.call;                                   \
  }
DTV_EFFECT_SLOT(GetFrequencyStrength, (LONG * values, LONG count), (values, count), GetWaveEffectSpectrum(values, count))
DTV_EFFECT_SLOT(SetSpectrumAnalyzeState, (LONG state), (state), SetWaveEffectSpectrumState(state))
DTV_EFFECT_SLOT(GetSpectrumAnalyzeState, (LONG * state), (state), GetWaveEffectSpectrumState(state))
DTV_EFFECT_SLOT(SetEq, (LONG enable, void* equaliser), (enable, equaliser),
                SetWaveEffectEqualizer(enable, static_cast<float*>(equaliser)))
DTV_EFFECT_SLOT(GetEq, (LONG * enabled, void* equaliser), (enabled, equaliser),
                GetWaveEffectEqualizer(enabled, static_cast<float*>(equaliser)))
#undef DTV_EFFECT_SLOT

// By chain index: an index outside the chains is refused (negative ones too).
#define DTV_SUB_EFFECT_SLOT(Slot, params, args)                              \
  HRESULT CDTVBuildGraph::SubAudioEffectFace::Slot params {                  \
    DtvSubProgramChain* chain = g_.SubProgram(index);                        \
    return chain ? chain->Slot args : E_FAIL;                                \
  }
DTV_SUB_EFFECT_SLOT(IsAudioEffectSupported, (LONG index, LONG * supported), (supported))
DTV_SUB_EFFECT_SLOT(GetFrequencyStrength, (LONG index, LONG * values, LONG count), (values, count))
DTV_SUB_EFFECT_SLOT(SetSpectrumAnalyzeState, (LONG index, LONG state), (state))
DTV_SUB_EFFECT_SLOT(GetSpectrumAnalyzeState, (LONG index, LONG * state), (state))
DTV_SUB_EFFECT_SLOT(SetEq, (LONG index, LONG enable, void* equaliser), (enable, equaliser))
DTV_SUB_EFFECT_SLOT(GetEq, (LONG index, LONG * enabled, void* equaliser), (enabled, equaliser))
#undef DTV_SUB_EFFECT_SLOT

HRESULT CDTVBuildGraph::IsAudioSampleTapAvailable(LONG* available) {
  if (!available) return E_POINTER;
  *available = 0;
  // The local reference keeps the filter alive during the query, and a null one means no Wave
  // Effect and leaves the answer at 0.
  ComPtr<IBaseFilter> effect = m_ZelkFilters.GetWaveEffect();
  ComPtr<IMakerProperties> properties;
  if (effect && SUCCEEDED(effect->QueryInterface(IID_IMakerProperties, reinterpret_cast<void**>(&properties))) &&
      properties)
    *available = 1;
  return S_OK;
}

// Registers the static callback with this object as its context, or clears both for 0. The graph
// must therefore outlive the registration, since the callback casts the context back and writes
// into it.
HRESULT CDTVBuildGraph::SetAudioSampleTap(LONG on) {
  HRESULT hr = on ? m_ZelkFilters.SetWaveEffectDataCallback(&CDTVBuildGraph::AudioSampleCallback, this)
                  : m_ZelkFilters.SetWaveEffectDataCallback(nullptr, nullptr);
  // The state changes only after the filter accepted the call, so GetAudioSampleTap keeps
  // reporting the last setting that took effect. The filter is called before the lock is taken,
  // because AudioSampleCallback takes the same lock.
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> lock(m_sampleLock);
    m_lAudioSampleTap = on;
  }
  return hr;
}

HRESULT CDTVBuildGraph::GetAudioSampleTap(LONG* on) {
  if (!on) return E_POINTER;
  // The value comes back as it was given to SetAudioSampleTap, not reduced to 0 or 1.
  std::lock_guard<std::mutex> lock(m_sampleLock);
  *on = m_lAudioSampleTap;
  return S_OK;
}

INT CDTVBuildGraph::AudioSampleCallback(LONG_PTR channels, LONG_PTR bits, LONG_PTR format, const BYTE* data,
                                        LONG size, LONG_PTR, LONG_PTR, void* context) {
  auto* graph = static_cast<CDTVBuildGraph*>(context);
  if (!graph || !data || size < 1) return 1;  // a bad block keeps the previous copy
  // The block is copied before the lock is taken, so a reader waits for a move and a few
  // assignments rather than for an allocation and a copy.
  std::vector<BYTE> copy(data, data + size);
  std::lock_guard<std::mutex> lock(graph->m_sampleLock);
  // Bytes, format and read position change under one lock. ReadAudioSampleLevels computes its
  // offsets from them and must not see a new block with the old channel count.
  graph->m_sampleCopy = std::move(copy);
  graph->m_sampleChannels = static_cast<LONG>(channels);
  graph->m_sampleBits = static_cast<LONG>(bits);
  graph->m_sampleFormat = static_cast<LONG>(format);
  // A new block is read from its start; whatever was left unread of the previous one is dropped.
  graph->m_sampleReadPos = 0;
  return 1;
}

// Gives one level per sample frame, taken from the frame's first channel, and continues where the
// previous call stopped. Once the block is used up it returns E_FAIL until the callback delivers
// another.
HRESULT CDTVBuildGraph::ReadAudioSampleLevels(LONG* values, LONG count) {
  if (!values) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_sampleLock);
  const LONGLONG size = static_cast<LONGLONG>(m_sampleCopy.size());
  if (size <= 0 || m_sampleReadPos >= size) return E_FAIL;
  // Bytes from one frame to the next: 2 channels of 16 bits give 2 * 2 = 4.
  const LONGLONG step = static_cast<LONGLONG>(m_sampleChannels) * (m_sampleBits / 8);
  // Without a sample size no position moves: the read would never end.
  if (step <= 0) return E_FAIL;
  for (LONG i = 0; i < count; ++i) {
    // The product is formed in 64 bits, as step is a LONGLONG, so a large index does not overflow.
    const LONGLONG at = m_sampleReadPos + i * step;
    if (at >= size) {
      values[i] = 0;
    } else if (m_sampleBits == 16) {
      // A whole sample must lie inside the copy; a cut one reads as silence.
      if (at + 2 > size) {
        values[i] = 0;
        continue;
      }
      int16_t sample;
      std::memcpy(&sample, m_sampleCopy.data() + at, sizeof(sample));
      // Scales 16 bits to the range -128 to 127: 16384 becomes 64 and -32768 becomes -128. The
      // division truncates towards zero, so -255 becomes 0.
      values[i] = sample / 256;
    }
  }
  // The position moves by the whole request, even past the end, which makes the next call fail the
  // size test above. With a step of 4, 512 values move it by 2048 bytes. The cap keeps the sum
  // within the LONG member.
  m_sampleReadPos = static_cast<LONG>(std::min<LONGLONG>(m_sampleReadPos + count * step, 0x7FFFFFFF));
  return S_OK;
}
