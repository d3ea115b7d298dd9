// CAudioRenderer: the stock audio renderer with its DirectSound and WaveOut faces (chosen by
// class id). Takes 16-bit PCM, applies IBasicAudio's volume (hundredths of a dB, 0 to -10000)
// and balance, and plays through its own stream on the installed audio output at the samples'
// times; without one (or without a device) it consumes them at clock pace. It also answers IReferenceClock, so a graph can run on it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/dshow/render/crendererbase.h"

class CSystemClock;
struct IAudioStream;

enum class AudioRendererFace { DirectSound, WaveOut };

DS_GUID(CLSID_DSoundRender, 0x79376820, 0x07D0, 0x11CF, 0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67);
DS_GUID(CLSID_AudioRender, 0xE30629D1, 0x27E5, 0x11CE, 0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66);

class CAudioRenderer : public CRendererBase, public IBasicAudio {
 public:
  CAudioRenderer(AudioRendererFace face, IUnknown* pUnk, HRESULT* phr);
  ~CAudioRenderer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT Render(IMediaSample* pSample, bool preroll) override;
  REFERENCE_TIME RenderAhead() const override;
  HRESULT Pause() override;
  void OnStop() override;
  void OnFlush() override;

  HRESULT put_Volume(LONG lVolume) override;
  HRESULT get_Volume(LONG* plVolume) override;
  HRESULT put_Balance(LONG lBalance) override;
  HRESULT get_Balance(LONG* plBalance) override;

  // The factors volume and balance give the left and right channel (1 at 0 dB).
  static void ChannelGains(LONG volume, LONG balance, double* left, double* right);
  // Applies them to interleaved 16-bit samples in place.
  static void ApplyGains(BYTE* pcm, size_t bytes, int channels, double left, double right);

  // Where a sample goes in a device queue holding `queued` bytes (and `held` more in the device),
  // due `lead` (100 ns units) from now: after this many bytes of silence, or without its first
  // `skip` bytes (all of `length`: not played).
  struct Placement {
    size_t silence = 0;
    size_t skip = 0;
  };
  static Placement Place(size_t queued, size_t held, REFERENCE_TIME lead, int rate, int channels, size_t length);

  ULONGLONG BytesPlayed() const { return m_bytesPlayed; }
  // Whether this renderer's own output stream is open.
  bool PlaysOnDevice() const { return m_streamOpen; }

 private:
  // The output stream, tried once a run (with m_streamLock).
  void OpenStreamOnce();

  int m_channels = 2;
  int m_rate = 48000;
  std::atomic<LONG> m_volume{0};  // set from the application thread
  std::atomic<LONG> m_balance{0};
  // The streaming thread plays into the stream while the application thread may stop it.
  std::mutex m_streamLock;
  std::unique_ptr<IAudioStream> m_stream;
  std::vector<BYTE> m_pcm;  // a sample's sound as queued, kept to spare an allocation a sample
  bool m_streamTried = false;  // once per run: a missing device is not asked for every sample
  std::atomic<bool> m_streamOpen{false};
  std::atomic<ULONGLONG> m_bytesPlayed{0};
  CSystemClock* m_clock = nullptr;  // aggregated: the renderer's own IReferenceClock
};

CORVEXA_EXPORT_END
