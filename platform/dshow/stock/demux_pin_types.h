// The media types of the demultiplexer's elementary-stream output pins as the digital graph makes
// them: an MPEG-2 video info of a standard-definition size, and a 48 kHz stereo wave format; the
// decoders take the real size and rate from the stream.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"

inline CMediaType DemuxVideoPinType(const GUID& subtype) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  MPEG2VIDEOINFO info{};
  info.hdr.rcSource = {0, 0, 720, 576};
  info.hdr.AvgTimePerFrame = 400000;
  info.hdr.dwPictAspectRatioX = 4;
  info.hdr.dwPictAspectRatioY = 3;
  info.hdr.bmiHeader.biSize = 40;
  info.hdr.bmiHeader.biWidth = 720;
  info.hdr.bmiHeader.biHeight = 576;
  mt.SetFormatType(&FORMAT_MPEG2Video);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
  return mt;
}

inline CMediaType DemuxAudioPinType(const GUID& subtype) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = subtype == MEDIASUBTYPE_RAW_AAC1 ? 0xFF : WAVE_FORMAT_MPEG;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 48000;
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  return mt;
}

CORVEXA_EXPORT_END
