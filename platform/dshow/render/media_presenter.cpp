/*
 * Keeps the process-wide video and audio outputs in two separate atomics, so a reader may briefly
 * see a mixed pair.
 */
#include "platform/dshow/render/media_presenter.h"

#include <atomic>

namespace {
std::atomic<IVideoPresenter*> g_video{nullptr};
std::atomic<IAudioOutput*> g_audio{nullptr};
}  // namespace

void SetMediaPresenters(IVideoPresenter* video, IAudioOutput* audio) {
  g_video = video;
  g_audio = audio;
}

IVideoPresenter* CurrentVideoPresenter() { return g_video; }
IAudioOutput* CurrentAudioOutput() { return g_audio; }
