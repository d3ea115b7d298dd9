// The catalogue's operations on the MPEG Video Encoder, Audio Encoder and Multiplexer. The values
// reach the filters unchanged.
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_call.h"

// Moves settings between the catalogue's caller and the MPEG video encoder, audio encoder and
// multiplexer filters. An operation picks its filter with Reference(row) and hands CallMaker a
// lambda that makes the calls on one interface of that filter; reading the multiplexer does its
// own query instead. Video settings are split over two interfaces: rate control goes first and its
// outcome is dropped, then the stream values give the result. Plain audio and MP3 settings go to
// the same filter through different interfaces. Nothing is kept here between calls.
HRESULT CCorvexaFilters::SetVideoEncoderParams(LONG mpegFormat, LONG seqHeader, LONG bitRate, LONG gop, LONG subGop,
                                               LONG frameRate, LONG aspect, LONG videoFormat, LONG rateSwitch,
                                               LONG rateValue) {
  IBaseFilter* encoder = Reference(kVideoEncoderRow).Get();
  if (!encoder) return E_FAIL;
  // Rate control is optional: an encoder without it still gets its stream values.
  CallMaker<IVideoEncoderRateControl>(encoder, [&](IVideoEncoderRateControl* rate) {
    rate->SetRateSwitch(rateSwitch);
    // The dependent value is sent only with switch 0; with another switch, rateValue is ignored.
    // ApplyRate comes after both setters, so it acts on the new values.
    if (rateSwitch == 0) rate->SetRateDependentValue(rateValue);
    rate->ApplyRate(1);
    return S_OK;
  });
  return CallMaker<IVideoEncoderStream>(encoder, [&](IVideoEncoderStream* stream) {
    // The interface takes pointers, so the filter gets the addresses of this call's own copies,
    // which are gone once the operation returns.
    return stream->SetStreamValues(&mpegFormat, &seqHeader, &bitRate, &gop, &subGop, &frameRate, &aspect, &videoFormat);
  });
}

HRESULT CCorvexaFilters::GetVideoEncoderParams(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop,
                                               LONG* subGop, LONG* frameRate, LONG* aspect, LONG* videoFormat,
                                               LONG* rateSwitch, LONG* rateValue) {
  IBaseFilter* encoder = Reference(kVideoEncoderRow).Get();
  if (!encoder) return E_FAIL;
  CallMaker<IVideoEncoderRateControl>(encoder, [&](IVideoEncoderRateControl* rate) {
    // These starting values, 1 and 0, are what the caller reads when the getters fill nothing,
    // since their results are not checked. Without the rate interface, the caller's two variables
    // are not written here.
    LONG switchValue = 1, dependent = 0;
    rate->GetRateSwitch(&switchValue);
    rate->GetRateDependentValue(&dependent);
    if (rateSwitch) *rateSwitch = switchValue;
    if (rateValue) *rateValue = dependent;
    return S_OK;
  });
  return CallMaker<IVideoEncoderStream>(encoder, [&](IVideoEncoderStream* stream) {
    // Zeroed first, so a value the encoder leaves unfilled reaches the caller as 0, even when the
    // call fails.
    LONG values[8] = {};
    HRESULT hr = stream->GetStreamValues(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                                         &values[6], &values[7]);
    // Same order as the GetStreamValues arguments; a null entry means the caller does not want
    // that value.
    LONG* outs[8] = {mpegFormat, seqHeader, bitRate, gop, subGop, frameRate, aspect, videoFormat};
    for (int i = 0; i < 8; ++i)
      if (outs[i]) *outs[i] = values[i];
    return hr;
  });
}

HRESULT CCorvexaFilters::VideoEncoderMethod3(LONG* first, LONG* second) {
  if (!first || !second) return E_POINTER;
  return CallMaker<IVideoEncoderStream>(Reference(kVideoEncoderRow),
                                        [&](IVideoEncoderStream* s) { return s->Method3(first, second); });
}

HRESULT CCorvexaFilters::SetVideoEncoderOption(LONG value) {
  return CallMaker<IVideoEncoderOption>(Reference(kVideoEncoderRow),
                                        [&](IVideoEncoderOption* o) { return o->SetOption(value); });
}

// The interface takes the values in its own order: layer, bit rate, stereo mode, quality, rate.
HRESULT CCorvexaFilters::SetAudioEncoderParams(LONG sampleRate, LONG bitRate, LONG stereoMode, LONG quality,
                                               LONG layer) {
  return CallMaker<IAudioEncoderParams>(Reference(kAudioEncoderRow), [&](IAudioEncoderParams* a) {
    // All five are LONG, so the compiler would not catch a swap: sample rate 44100 with layer 2
    // must go out as SetParams(2, bitRate, stereoMode, quality, 44100).
    return a->SetParams(layer, bitRate, stereoMode, quality, sampleRate);
  });
}

HRESULT CCorvexaFilters::GetAudioEncoderParams(LONG* sampleRate, LONG* bitRate, LONG* stereoMode, LONG* quality,
                                               LONG* layer) {
  return CallMaker<IAudioEncoderParams>(Reference(kAudioEncoderRow), [&](IAudioEncoderParams* a) {
    // What the caller gets from an encoder that fills nothing.
    LONG l = 2, b = 11, s = 1, q = 2, r = 44100;
    HRESULT hr = a->GetParams(&l, &b, &s, &q, &r);
    if (sampleRate) *sampleRate = r;
    if (bitRate) *bitRate = b;
    if (stereoMode) *stereoMode = s;
    if (quality) *quality = q;
    if (layer) *layer = l;
    return hr;
  });
}

HRESULT CCorvexaFilters::SetMp3EncoderParams(Mp3EncoderSettings settings) {
  return CallMaker<IMp3EncoderParams>(Reference(kAudioEncoderRow), [&](IMp3EncoderParams* m) {
    // Fixed base values in SetParams order: layer 3, bit rate 11, stereo mode 1, quality 2, rate
    // 44100. They go in before the caller's MP3 settings, whose result alone is returned.
    m->SetParams(3, 11, 1, 2, 44100);
    return m->SetMp3Settings(settings);
  });
}

HRESULT CCorvexaFilters::Mp3EncoderMethod6(LONG value) {
  return CallMaker<IMp3EncoderParams>(Reference(kAudioEncoderRow), [&](IMp3EncoderParams* m) { return m->Method6(value); });
}

// Every property is set even when one is refused; the fifth call's result is the answer.
HRESULT CCorvexaFilters::SetMultiplexerParams(LONG packSize, LONG format, LONG packOptions, LONG property4,
                                              LONG streams) {
  return CallMaker<IMultiplexerProperties>(Reference(kMultiplexerRow), [&](IMultiplexerProperties* m) {
    const LONG values[5] = {packSize, format, packOptions, property4, streams};
    HRESULT hr = S_OK;
    // Property numbers start at 1 and the array at 0, so property 2 takes values[1], the format. A
    // refusal of property 2 is overwritten by the results after it.
    for (LONG n = 1; n <= 5; ++n) hr = m->SetProperty(n, &values[n - 1]);
    return hr;
  });
}

HRESULT CCorvexaFilters::SetMultiplexerProperty4(LONG value) {
  return CallMaker<IMultiplexerProperties>(Reference(kMultiplexerRow),
                                           [&](IMultiplexerProperties* m) { return m->SetProperty(4, &value); });
}

HRESULT CCorvexaFilters::GetMultiplexerParams(LONG* packSize, LONG* format, LONG* packOptions, LONG* property4,
                                              LONG* streams) {
  IBaseFilter* mux = Reference(kMultiplexerRow).Get();
  if (!mux) return E_FAIL;
  ComPtr<IMultiplexerProperties> m;
  HRESULT hr = mux->QueryInterface(IID_IMultiplexerProperties, reinterpret_cast<void**>(m.ReleaseAndGetAddressOf()));
  if (FAILED(hr) || !m) return hr;
  LONG* outs[5] = {packSize, format, packOptions, property4, streams};
  // Only the properties asked for are read, and the last one read decides the result: with just
  // format and streams given, properties 2 and 5 are read and property 5's result is returned.
  // With all five null, the query's result stands.
  for (LONG n = 1; n <= 5; ++n)
    if (outs[n - 1]) hr = m->GetProperty(n, outs[n - 1]);
  return hr;
}
