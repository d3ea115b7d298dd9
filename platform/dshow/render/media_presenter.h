// Where the renderers' pictures and sound go when a program shows them: a program installs a
// presenter at start (tools/tsplay the SDL2 one); without one (tests, headless) the video
// renderer keeps its window's pixels in memory and the audio renderer consumes at clock pace.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>

#include "platform/win32/types.h"

struct IVideoPresenter {
  // One composed window picture: BGRA rows, top row first.
  virtual void Present(const BYTE* bgra, int width, int height, int stride) = 0;

 protected:
  ~IVideoPresenter() = default;
};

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

// Installed once by the program; null uninstalls. The objects live until uninstalled.
void SetMediaPresenters(IVideoPresenter* video, IAudioOutput* audio);
IVideoPresenter* CurrentVideoPresenter();
IAudioOutput* CurrentAudioOutput();

CORVEXA_EXPORT_END
