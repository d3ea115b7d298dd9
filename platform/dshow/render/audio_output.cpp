#include "platform/dshow/render/audio_output.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace {
std::atomic<IAudioOutput*> g_audio{nullptr};
}  // namespace

void SetAudioOutput(IAudioOutput* audio) { g_audio = audio; }
IAudioOutput* CurrentAudioOutput() { return g_audio; }

class SdlAudioOutput final : public IAudioOutput {
 public:
  ~SdlAudioOutput() { Close(); }

  bool Open(int sampleRate, int channels) override {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 2048;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!m_device) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }
  void Queue(const BYTE* pcm, size_t bytes) override {
    if (m_device) SDL_QueueAudio(m_device, pcm, static_cast<Uint32>(bytes));
  }
  size_t QueuedBytes() override { return m_device ? SDL_GetQueuedAudioSize(m_device) : 0; }
  void Close() override {
    if (!m_device) return;
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = 0;
  }

 private:
  SDL_AudioDeviceID m_device = 0;
};

void SdlAudioOutputDeleter::operator()(SdlAudioOutput* output) const {
  if (CurrentAudioOutput() == output) SetAudioOutput(nullptr);
  delete output;
}

std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> InstallSdlAudioOutput() {
  std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> output(new SdlAudioOutput);
  SetAudioOutput(output.get());
  return output;
}
