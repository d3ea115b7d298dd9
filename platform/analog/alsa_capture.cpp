/*
 * Lists ALSA capture devices and opens them as streams of interleaved 8-bit or 16-bit PCM.
 * SystemAlsa hands out either an installed replacement or the built-in AlsaLib, whose
 * CaptureDevices walks the cards and their devices and probes each one for its ranges. The pcm
 * name found there can be given to Open, which configures and starts the device and wraps it in an
 * AlsaLibStream that owns the handle.
 */
#include "platform/analog/alsa_capture.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>

#include "platform/win32/utf.h"

namespace {

class AlsaLibStream : public AlsaStream {
 public:
  AlsaLibStream(snd_pcm_t* pcm, WORD bits, WORD channels) : pcm_(pcm), frameBytes_(bits / 8 * channels) {}
  ~AlsaLibStream() override { snd_pcm_close(pcm_); }
  // Returns the number of frames read, 0 when there is nothing yet and the caller should try
  // again, or a negative ALSA error.
  long Read(BYTE* buffer, unsigned long frames, int timeoutMs) override {
    const int ready = snd_pcm_wait(pcm_, timeoutMs);
    if (ready == 0) return 0;
    // An overrun reported by the wait is let through, so that the read below reports it again and
    // the recovery there handles it.
    if (ready < 0 && ready != -EPIPE) return ready;
    snd_pcm_sframes_t got = snd_pcm_readi(pcm_, buffer, frames);
    if (got == -EPIPE || got == -ESTRPIPE) {  // overrun or resume: recover and carry on
      snd_pcm_recover(pcm_, static_cast<int>(got), 1);
      return 0;
    }
    // The device is opened non-blocking, so a read without data gives -EAGAIN, which is no
    // failure.
    if (got == -EAGAIN) return 0;
    (void)frameBytes_;
    return got;
  }

 private:
  snd_pcm_t* pcm_;
  int frameBytes_;
};

class AlsaLib : public AlsaSystem {
 public:
  std::vector<AlsaCaptureInfo> CaptureDevices() override {
    std::vector<AlsaCaptureInfo> out;
    int card = -1;
    // Starting from -1 asks for the first card, and card becomes -1 again after the last; the
    // device loop below works the same way.
    while (snd_card_next(&card) == 0 && card >= 0) {
      const std::string ctlName = "hw:" + std::to_string(card);
      snd_ctl_t* ctl = nullptr;
      if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0) continue;
      snd_ctl_card_info_t* cardInfo;
      snd_ctl_card_info_alloca(&cardInfo);
      if (snd_ctl_card_info(ctl, cardInfo) == 0) {
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
          snd_pcm_info_t* pcmInfo;
          snd_pcm_info_alloca(&pcmInfo);
          snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
          snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
          // Fails for a device without a capture side, such as one that just plays, and so leaves
          // it out.
          if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;
          AlsaCaptureInfo info;
          // Card 1, device 0 becomes "hw:1,0", which addresses the hardware directly without
          // ALSA's conversions.
          info.pcm = ctlName + "," + std::to_string(device);
          info.cardName = snd_ctl_card_info_get_name(cardInfo);
          info.cardId = snd_ctl_card_info_get_id(cardInfo);
          info.deviceName = snd_pcm_info_get_name(pcmInfo);
          // A device that cannot be opened now, perhaps because it is in use, is still listed,
          // with its ranges left at their defaults.
          ReadRanges(&info);
          out.push_back(info);
        }
      }
      snd_ctl_close(ctl);
    }
    return out;
  }

  std::unique_ptr<AlsaStream> Open(const std::string& name, DWORD rate, WORD bits, WORD channels) override {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return nullptr;
    // The 0 forbids software resampling, so a rate the device lacks makes Open fail. The latency
    // is 200000 microseconds, or 9600 frames at 48000 Hz. A bits value other than 8 selects 16-bit
    // samples.
    const int set = snd_pcm_set_params(pcm, bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                       SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 0, 200000);
    // Capture is started here so that data is already arriving when Read first waits. On failure
    // no stream owns the handle yet, so it is closed by hand.
    if (set < 0 || snd_pcm_start(pcm) < 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::make_unique<AlsaLibStream>(pcm, bits, channels);
  }

 private:
  static void ReadRanges(AlsaCaptureInfo* info) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, info->pcm.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return;
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(pcm, params) >= 0) {
      unsigned rate = 0, channels = 0;
      int dir = 0;
      if (snd_pcm_hw_params_get_rate_min(params, &rate, &dir) == 0) info->minRate = rate;
      if (snd_pcm_hw_params_get_rate_max(params, &rate, &dir) == 0) info->maxRate = rate;
      if (snd_pcm_hw_params_get_channels_min(params, &channels) == 0) info->minChannels = static_cast<WORD>(channels);
      // Reports at most 8 channels, so a device that takes 32 is listed with 8.
      if (snd_pcm_hw_params_get_channels_max(params, &channels) == 0) info->maxChannels = static_cast<WORD>(std::min(channels, 8u));
      info->takes8Bit = snd_pcm_hw_params_test_format(pcm, params, SND_PCM_FORMAT_U8) == 0;
      info->takes16Bit = snd_pcm_hw_params_test_format(pcm, params, SND_PCM_FORMAT_S16_LE) == 0;
    }
    snd_pcm_close(pcm);
  }
};

std::atomic<AlsaSystem*> g_installed{nullptr};

}  // namespace

AlsaSystem& SystemAlsa() {
  if (AlsaSystem* installed = g_installed.load()) return *installed;
  static AlsaLib alsa;
  return alsa;
}

// Keeps the bare pointer without owning it, so the system must outlive its use. Passing nullptr
// brings back the built-in one.
void InstallAlsaSystem(AlsaSystem* system) { g_installed = system; }

std::u16string AlsaFriendlyName(const AlsaCaptureInfo& info) {
  return Utf8ToUtf16(info.cardName + ": " + info.deviceName);
}
