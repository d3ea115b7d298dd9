// Where the audio renderers' sound goes when a program plays it: a program installs an output at
// start (tools/tsplay SDL2's); each renderer opens its own stream on it, so several renderers play
// at once. Without an output or a device (tests, headless) a renderer consumes at clock pace.
// Pictures need no such hook: the video renderer draws into its owner's window.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <memory>

#include "platform/win32/types.h"

// One renderer's sound: 16-bit interleaved PCM; closes when destroyed. Each stream is used from
// one thread at a time.
struct IAudioStream {
  virtual ~IAudioStream() = default;
  virtual void Queue(const BYTE* pcm, size_t bytes) = 0;
  // Bytes queued and not yet played.
  virtual size_t QueuedBytes() = 0;
  // Whether a device drains the queue as it is heard, so that the queue's length is how long a
  // sample waits to be heard (and a renderer places each sample at its time by it); a stream that
  // keeps what it is given (a capture) does not.
  virtual bool Drains() { return false; }
  // Bytes (in this stream's format) the device holds beyond the queue before they are heard.
  virtual size_t DeviceBytes() { return 0; }
  // Drops what is queued and not yet played (a pause, so the sound stops with the picture).
  virtual void Clear() {}
};

struct IAudioOutput {
  // A new stream beside any already open; null when there is no device. Called from any thread.
  virtual std::unique_ptr<IAudioStream> OpenStream(int sampleRate, int channels) = 0;

 protected:
  ~IAudioOutput() = default;
};

// Installed once by the program; null uninstalls (waiting for a stream being opened). Streams
// already open outlive the output they came from.
void SetAudioOutput(IAudioOutput* audio);
bool HasAudioOutput();
// A stream on the installed output; null without one or without a device.
std::unique_ptr<IAudioStream> OpenAudioStream(int sampleRate, int channels);

// The level of all the SDL output plays, in per cent (0 to 100) and mute: the main volume where the
// sound card has no mixer of its own to turn (a machine with only a sound server, a test's disk
// driver). Full and unmuted until set; it acts on what the device takes next, not on what a
// renderer queued before.
void SetAudioOutputLevel(int percent);
int AudioOutputLevel();
void SetAudioOutputMute(bool mute);
bool AudioOutputMuted();
// The factor a level gives the samples: the cube of its fraction, so equal steps sound about
// equal (80 is -5.8 dB, 50 is -18 dB); 0 and mute are silence.
double AudioOutputGain(int percent, bool mute);

// SDL2 audio behind that hook (the streams mixed into one SDL device), installed while the
// returned object lives. The device opens with the first stream and closes with the last, so one
// that was missing or went away is asked for again when a graph next starts; a missing or lost
// device is said once in the debug log, and its streams' sound is dropped.
class SdlAudioOutput;
struct SdlAudioOutputDeleter {
  void operator()(SdlAudioOutput* output) const;
};
std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> InstallSdlAudioOutput();

CORVEXA_EXPORT_END
