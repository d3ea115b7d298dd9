// WaveEffectProcessor: the Wave Effect's sound work on interleaved 16-bit PCM, done in place:
// a ten-band equaliser, volume and mute, and a 128-value spectrum of what leaves the filter.
// Not thread-safe: its filter serialises the streaming thread and the settings calls.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class WaveEffectProcessor {
 public:
  static constexpr int kBands = 10;
  static constexpr int kSpectrumValues = 128;
  // Band centres in Hz, one octave apart.
  static constexpr std::array<double, kBands> kBandCentres = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  // Gains are dB, clamped to this range.
  static constexpr float kMaxGainDb = 24.0f;
  // Volume in percent of the input level.
  static constexpr int32_t kUnityVolume = 100;
  static constexpr int32_t kMaxVolume = 400;

  WaveEffectProcessor();

  // Resets the filter state; bands at or above 45 % of the rate stay flat.
  void SetFormat(int sampleRate, int channels);
  int SampleRate() const { return m_sampleRate; }
  int Channels() const { return m_channels; }

  void Process(int16_t* samples, size_t frames);

  void SetEqualizer(bool enabled, const float* gainsDb);
  bool EqualizerEnabled() const { return m_eqEnabled; }
  std::array<float, kBands> Gains() const { return m_gains; }

  // Clamped to 0..kMaxVolume; `VolumeSet` stays false until the first call.
  void SetVolume(int32_t percent);
  int32_t Volume() const { return m_volume; }
  bool VolumeSet() const { return m_volumeSet; }
  void SetMute(bool mute) { m_mute = mute; }
  bool Muted() const { return m_mute; }

  // Off clears the history, so a later spectrum starts from silence.
  void SetAnalyser(bool on);
  bool AnalyserOn() const { return m_analyserOn; }
  // Level of each of 128 equal bands from 0 Hz to half the rate, over the last 256 frames
  // (channels mixed): 100 + dB against a full-scale sine, clamped to 0..100. All 0 while off.
  std::array<int32_t, kSpectrumValues> Spectrum() const;

 private:
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  void UpdateCoefficients();

  int m_sampleRate = 48000;
  int m_channels = 2;
  bool m_eqEnabled = false;
  std::array<float, kBands> m_gains{};
  std::vector<Biquad> m_active;           // bands with a gain, in band order
  std::vector<std::array<double, 2>> m_state;  // per channel and active band (transposed form II)
  int32_t m_volume = kUnityVolume;
  bool m_volumeSet = false;
  bool m_mute = false;
  bool m_analyserOn = false;
  std::array<float, 256> m_history{};  // mono output ring for the analyser
  size_t m_historyPos = 0;
  std::vector<float> m_block;
};

CORVEXA_EXPORT_END
