#include "platform/dshow/render/audio_output.h"

#include <SDL2/SDL.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/debug.h"

namespace {

std::mutex g_hookLock;
IAudioOutput* g_audio = nullptr;

// SDL's subsystem start and device opening are not safe from several threads at once.
std::mutex g_sdlLock;

// Said once a process: a machine without sound (a server, CI) would otherwise say it at every
// graph start.
void SayOnce(std::atomic<bool>& said, const std::string& text) {
  if (!said.exchange(true)) OutputDebugStringA(("[Sound] " + text + "\n").c_str());
}
std::atomic<bool> g_saidNoDevice{false};
std::atomic<bool> g_saidLost{false};

std::atomic<int> g_level{100};
std::atomic<bool> g_muted{false};

// One SDL device mixing every open stream: drivers that have only a default device (the dummy
// one among them) refuse a second open. Each stream converts to the device's format on its own.
class SdlMixer {
 public:
  static constexpr int kRate = 48000, kChannels = 2;

  static SdlMixer& Instance() {
    static SdlMixer* mixer = new SdlMixer;  // never destroyed: its device thread may outlive statics
    return *mixer;
  }

  // A new converting stream on the device, opening it for the first; null without a device.
  SDL_AudioStream* Add(int sampleRate, int channels) {
    // SDL keeps per-thread state (its error text) that a thread it did not start never frees.
    struct DropThreadState {
      ~DropThreadState() { SDL_TLSCleanup(); }
    } drop;
    std::lock_guard sdl(g_sdlLock);
    // A device that went away (a headset pulled) is given up and asked for again: its streams
    // play on whatever device opens now.
    if (m_device && Lost()) closeDevice();
    if (!m_device && !openDevice()) return nullptr;
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), sampleRate, AUDIO_S16SYS,
                                                 kChannels, kRate);
    bool none = false;
    {
      std::lock_guard lock(m_lock);
      if (stream) m_streams.push_back(stream);
      none = m_streams.empty();
    }
    if (none) closeDevice();
    return stream;
  }

  void Remove(SDL_AudioStream* stream) {
    std::lock_guard sdl(g_sdlLock);
    bool last = false;
    {
      std::lock_guard lock(m_lock);
      std::erase(m_streams, stream);
      SDL_FreeAudioStream(stream);
      last = m_streams.empty();
    }
    // Outside m_lock: closing waits for the callback, which takes it.
    if (last) closeDevice();
  }

  void Put(SDL_AudioStream* stream, const BYTE* pcm, size_t bytes) {
    // A lost device no longer drains its streams: what is put would pile up for ever, and what
    // was queued before will never be heard, so the queue says nothing waits.
    if (Lost()) {
      SayOnce(g_saidLost, "the sound device is gone; playing on without sound");
      std::lock_guard lock(m_lock);
      SDL_AudioStreamClear(stream);
      return;
    }
    std::lock_guard lock(m_lock);
    SDL_AudioStreamPut(stream, pcm, static_cast<int>(bytes));
  }

  void Clear(SDL_AudioStream* stream) {
    std::lock_guard lock(m_lock);
    SDL_AudioStreamClear(stream);
  }

  // Frames the device takes from the streams at a time: it holds up to that much beyond their
  // queues, between zero and a block as it plays the block out.
  size_t DeviceFrames() const { return m_deviceFrames.load(); }

  // In the device's format.
  size_t Available(SDL_AudioStream* stream) {
    std::lock_guard lock(m_lock);
    return static_cast<size_t>(SDL_AudioStreamAvailable(stream));
  }

 private:
  bool openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    // 21 ms blocks: how much the device holds beyond a stream's queue is known to within a block,
    // so a sample is placed within a block and the 20 ms tolerance of its time.
    want.samples = 1024;
    want.callback = &SdlMixer::Fill;
    want.userdata = this;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
      SayOnce(g_saidNoDevice, std::string("no sound device (") + SDL_GetError() + "); playing without sound");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    m_deviceFrames = have.samples;
    m_device = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
  }

  bool Lost() const {
    const SDL_AudioDeviceID device = m_device.load();
    return device != 0 && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
  }

  void closeDevice() {
    const SDL_AudioDeviceID device = m_device.exchange(0);
    if (!device) return;
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // On SDL's device thread.
  static void Fill(void* context, Uint8* out, int length) {
    auto* self = static_cast<SdlMixer*>(context);
    SDL_memset(out, 0, static_cast<size_t>(length));
    std::lock_guard lock(self->m_lock);
    self->m_scratch.resize(static_cast<size_t>(length));
    for (SDL_AudioStream* stream : self->m_streams) {
      int got = SDL_AudioStreamGet(stream, self->m_scratch.data(), length);
      if (got > 0) SDL_MixAudioFormat(out, self->m_scratch.data(), AUDIO_S16SYS, static_cast<Uint32>(got), SDL_MIX_MAXVOLUME);
    }
    // The level on the mix, as the device takes it: a volume step or mute is heard within a block.
    const double gain = AudioOutputGain(g_level.load(), g_muted.load());
    if (gain == 1.0) return;
    auto* samples = reinterpret_cast<Sint16*>(out);
    for (size_t i = 0, n = static_cast<size_t>(length) / 2; i < n; ++i)
      samples[i] = static_cast<Sint16>(std::lround(samples[i] * gain));
  }

  std::mutex m_lock;  // the streams and their buffers
  std::vector<SDL_AudioStream*> m_streams;
  std::vector<Uint8> m_scratch;
  std::atomic<SDL_AudioDeviceID> m_device{0};  // changed with g_sdlLock; read by Put
  std::atomic<size_t> m_deviceFrames{0};
};

// A stream at another rate than the device's is brought to it here, not by SDL's stream: SDL2's
// resampler starts every put afresh, cutting its fraction of a sample off each decoder frame (a
// 44.1 kHz tone comes out sharp and broken, and its time line drifts from the picture's).
class SdlAudioStream final : public IAudioStream {
 public:
  SdlAudioStream(SDL_AudioStream* stream, SwrContext* resampler, int sampleRate, int channels)
      : m_stream(stream),
        m_resampler(resampler),
        m_channels(static_cast<size_t>(channels)),
        m_sourceRate(static_cast<size_t>(sampleRate) * static_cast<size_t>(channels)) {}
  ~SdlAudioStream() override {
    SdlMixer::Instance().Remove(m_stream);
    swr_free(&m_resampler);
  }
  void Queue(const BYTE* pcm, size_t bytes) override {
    if (!m_resampler) {
      SdlMixer::Instance().Put(m_stream, pcm, bytes);
      return;
    }
    const int frames = static_cast<int>(bytes / (2 * m_channels));
    const int most = swr_get_out_samples(m_resampler, frames);
    if (most <= 0) return;
    m_resampled.resize(static_cast<size_t>(most) * 2 * m_channels);
    uint8_t* out = m_resampled.data();
    const uint8_t* in = pcm;
    const int made = swr_convert(m_resampler, &out, most, &in, frames);
    if (made > 0) SdlMixer::Instance().Put(m_stream, m_resampled.data(), static_cast<size_t>(made) * 2 * m_channels);
  }
  size_t QueuedBytes() override { return SdlMixer::Instance().Available(m_stream) * m_sourceRate / kDeviceRate; }
  bool Drains() override { return true; }
  size_t DeviceBytes() override {
    return SdlMixer::Instance().DeviceFrames() * SdlMixer::kChannels * 2 * m_sourceRate / kDeviceRate;
  }
  void Clear() override {
    SdlMixer::Instance().Clear(m_stream);
    if (m_resampler) swr_init(m_resampler);  // what it held back goes too
  }

  // The resampler from `sampleRate` to the device's rate, keeping the channels; null when none is
  // needed or none can be made (SDL's stream then converts).
  static SwrContext* Resampler(int sampleRate, int channels) {
    if (sampleRate == SdlMixer::kRate || sampleRate <= 0 || channels <= 0) return nullptr;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, SdlMixer::kRate, &layout, AV_SAMPLE_FMT_S16,
                            sampleRate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
      swr_free(&resampler);
    av_channel_layout_uninit(&layout);
    return resampler;
  }

 private:
  static constexpr size_t kDeviceRate = static_cast<size_t>(SdlMixer::kRate) * SdlMixer::kChannels;
  SDL_AudioStream* m_stream;
  SwrContext* m_resampler;
  size_t m_channels;
  size_t m_sourceRate;  // samples a second over all channels
  std::vector<uint8_t> m_resampled;
};

}  // namespace

void SetAudioOutput(IAudioOutput* audio) {
  std::lock_guard lock(g_hookLock);
  g_audio = audio;
}

bool HasAudioOutput() {
  std::lock_guard lock(g_hookLock);
  return g_audio != nullptr;
}

std::unique_ptr<IAudioStream> OpenAudioStream(int sampleRate, int channels) {
  std::lock_guard lock(g_hookLock);
  return g_audio ? g_audio->OpenStream(sampleRate, channels) : nullptr;
}

void SetAudioOutputLevel(int percent) { g_level = std::clamp(percent, 0, 100); }
int AudioOutputLevel() { return g_level; }
void SetAudioOutputMute(bool mute) { g_muted = mute; }
bool AudioOutputMuted() { return g_muted; }

double AudioOutputGain(int percent, bool mute) {
  if (mute || percent <= 0) return 0.0;
  if (percent >= 100) return 1.0;
  const double fraction = percent / 100.0;
  return fraction * fraction * fraction;
}

class SdlAudioOutput final : public IAudioOutput {
 public:
  std::unique_ptr<IAudioStream> OpenStream(int sampleRate, int channels) override {
    SwrContext* resampler = SdlAudioStream::Resampler(sampleRate, channels);
    SDL_AudioStream* stream = SdlMixer::Instance().Add(resampler ? SdlMixer::kRate : sampleRate, channels);
    if (!stream) {
      swr_free(&resampler);
      return nullptr;
    }
    return std::make_unique<SdlAudioStream>(stream, resampler, sampleRate, channels);
  }
};

void SdlAudioOutputDeleter::operator()(SdlAudioOutput* output) const {
  {
    std::lock_guard lock(g_hookLock);
    if (g_audio == output) g_audio = nullptr;
  }
  delete output;
}

std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> InstallSdlAudioOutput() {
  std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> output(new SdlAudioOutput);
  SetAudioOutput(output.get());
  return output;
}
