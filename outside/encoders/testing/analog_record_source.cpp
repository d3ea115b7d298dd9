/*
 * Puts a capture filter over a virtual analog card into a caller's graph and hands back its
 * picture and sound pins, set up and ready to connect. The frame duration is worked out first
 * because it helps pick the TV standard, goes into the video type and, times the frame count,
 * gives the stop time of both pins. The pins are handed out only after every step has succeeded; a
 * failure later than AddFilter leaves the filter in the graph.
 */
#include "outside/encoders/testing/analog_record_source.h"

#include <algorithm>
#include <memory>

#include "outside/encoders/testing/graph_helpers.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/capture_formats.h"
#include "platform/analog/virtual_analog_card.h"
#include "platform/dshow/core/cmediatype.h"

using recording_chain::Query;

namespace {

constexpr LONG kChannelOnAir = 3;  // the built-in card's first channel with a caption script

ComPtr<IPin> OutputNamed(IBaseFilter* filter, const char16_t* name) {
  ComPtr<IPin> pin;
  filter->FindPin(name, pin.GetAddressOf());
  return pin;
}

}  // namespace

REFERENCE_TIME CaptureFrameDuration(const RecordSourceFormat& f) {
  // Rounded up, so 29.97 gives the broadcast's own 333667.
  const REFERENCE_TIME asked =
      (static_cast<REFERENCE_TIME>(10000000) * f.frameRateDen + f.frameRateNum - 1) / f.frameRateNum;
  // Either sign is enough for 625 lines: a picture taller than 525 lines can carry, or a rate that
  // gives exactly the 625-line duration.
  const LineSystem lines = f.height > FullHeight(LineSystem::Lines525) || asked == FrameDuration(LineSystem::Lines625)
                               ? LineSystem::Lines625
                               : LineSystem::Lines525;
  // The longer duration wins: 30/1 asks for 333334 and gets 333667, while 24/1 asks for 416667 and
  // keeps it.
  return std::max(asked, FrameDuration(lines));
}

HRESULT AddAnalogRecordSource(IGraphBuilder* graph, const RecordSourceFormat& f, IPin** video, IPin** audio) {
  if (!graph || !video || !audio) return E_POINTER;
  AnalogCard card = BuiltInAnalogCard();
  card.paced = false;  // as fast as the chain takes it
  auto state = std::make_shared<VirtualAnalogCard>(std::move(card));
  HRESULT hr = state->SetChannel(kChannelOnAir);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(state);
  if (!capture) return E_OUTOFMEMORY;
  const REFERENCE_TIME duration = CaptureFrameDuration(f);
  if (f.height > FullHeight(LineSystem::Lines525) || duration == FrameDuration(LineSystem::Lines625)) {
    auto decoder = Query<IAMAnalogVideoDecoder>(capture.Get());
    // A missing interface leaves hr at its earlier success, hence the separate E_NOINTERFACE.
    if (!decoder || FAILED(hr = decoder->put_TVFormat(AnalogVideo_PAL_B))) return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  if (FAILED(hr = graph->AddFilter(capture.Get(), u"Corvexa Virtual Analog TV"))) return hr;
  ComPtr<IPin> picture = OutputNamed(capture.Get(), u"Capture"), sound = OutputNamed(capture.Get(), u"Audio");
  if (!picture || !sound) return E_FAIL;

  CMediaType videoType = MakeVideoCaptureType(MEDIASUBTYPE_YUY2, f.width, f.height, duration);
  CMediaType audioType = MakePcmType(static_cast<DWORD>(f.sampleRate), static_cast<WORD>(f.bits),
                                     static_cast<WORD>(f.channels));
  auto videoConfig = Query<IAMStreamConfig>(picture.Get());
  auto audioConfig = Query<IAMStreamConfig>(sound.Get());
  if (!videoConfig || !audioConfig) return E_NOINTERFACE;
  if (FAILED(hr = videoConfig->SetFormat(&videoType))) return hr;
  if (FAILED(hr = audioConfig->SetFormat(&audioType))) return hr;

  // Both pins end at the same time: the last frame's end.
  const REFERENCE_TIME stop = f.frames * duration;
  // The default 60 frames at 333667 stop at 20020020, about two seconds in 100 ns units.
  for (IPin* pin : {picture.Get(), sound.Get()}) {
    auto control = Query<IAMStreamControl>(pin);
    if (!control) return E_NOINTERFACE;
    if (FAILED(hr = control->StopAt(&stop, FALSE, 0))) return hr;
  }
  *video = picture.Detach();
  *audio = sound.Detach();
  return S_OK;
}
