// Where the audio renderer's sound goes when a program plays it: a program installs an output at
// start (tools/tsplay SDL2's); without one (tests, headless) the renderer consumes at clock pace.
// Pictures need no such hook: the video renderer draws into its owner's window.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <memory>

#include "platform/win32/types.h"

struct IAudioOutput {
  // Opens the device for 16-bit interleaved PCM; false when there is none.
  virtual bool Open(int sampleRate, int channels) = 0;
  virtual void Queue(const BYTE* pcm, size_t bytes) = 0;
  // Bytes queued and not yet played.
  virtual size_t QueuedBytes() = 0;
  virtual void Close() = 0;

 protected:
  ~IAudioOutput() = default;
};

// Installed once by the program; null uninstalls. The object lives until uninstalled.
void SetAudioOutput(IAudioOutput* audio);
IAudioOutput* CurrentAudioOutput();

// SDL2 audio behind that hook, installed while the returned object lives.
class SdlAudioOutput;
struct SdlAudioOutputDeleter {
  void operator()(SdlAudioOutput* output) const;
};
std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> InstallSdlAudioOutput();

CORVEXA_EXPORT_END
