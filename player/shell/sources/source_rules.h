// The video-source commands' rules that need no window or device: file names, the buffer
// clean-up, free space, record-format names, the scan offer, trick play, the audio input match
// and the message box's place.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/device/control/input_types.h"
#include "platform/win32/types.h"

class CResHolder;

namespace video_sources {

// A language text by id; empty without resources.
CString ResourceText(CResHolder* resources, int id);

using KORVAN::CONTROL::IsDigitalSource;
using KORVAN::CONTROL::IsExternalSource;
// Component, HDMI and D-Sub: the inputs whose record formats have HD names.
inline bool IsHdSource(int source) { return KORVAN::CONTROL::IsHDSource(source) || KORVAN::CONTROL::IsDSubSource(source); }
// A radio service (service type 7) of a DVB or DMB-TH input.
inline bool IsDvbRadioService(int source, long serviceType) {
  using namespace KORVAN::CONTROL;
  return (source == kInputDVBT || source == kInputDVBS || source == kInputDVBC || source == kInputDMBTH) &&
         serviceType == 7;
}
// Whether a window takes part in the watch of the HD inputs' signal: component and HDMI while
// they show, D-Sub always.
inline bool TakesPartInHdWatch(int state, int source) {
  return (state > 1 && KORVAN::CONTROL::IsHDSource(source)) || KORVAN::CONTROL::IsDSubSource(source);
}

using FileExists = std::function<bool(const CString&)>;

// The file a recording or a time-shift buffer goes on in after a restart: the counter after the
// last "-" of the file name plus 1 (or "-1" appended when no digits follow a "-"), the next one
// that names no existing file. Only the file name is split, never its folders.
CString NextContinuationName(const CString& path, const FileExists& exists);
// "%s-%d%s" from 1 up: the first of `stem` + `extension` that names no file (the plain name when
// it is free).
CString FreeFileName(const CString& stem, const CString& extension, const FileExists& exists);
// A recording's file name before its extension: the service (or programme) name, a space and
// the start time stamp, so the files say what they hold. The name loses what a file name cannot
// hold or would misread: '/', '\\', control characters, the characters other file systems
// refuse, and '-' (a continuation counter follows the last '-'); it is cut to 64 characters.
// Without a name, the stamp alone (as older recordings are named).
CString RecordingFileStem(const CString& serviceName, const CString& stamp);
// A time-shift buffer the player made: 14 digits of the start time, an optional "-N", ".tmp".
bool IsBufferFileName(const CString& fileName);
// The free-space message with its drive: the mount point in place of the text's one argument
// ("%c" or "%s"), or after the text when it has none.
CString WithDrive(const CString& text, const CString& drive);
// More than 300 whole MiB.
bool EnoughFreeBytes(uint64_t bytes);
// The record-format name used: the HD names for sources 11 to 13, "AUDIOONLY" for a radio
// service (type 7) of sources 5, 6, 7 and 10 recorded as audio.
CString RecordFormatName(const CString& name, int source, bool audio, long serviceType);
// Whether a record block of `kind` gets the field at byte 604 cleared: H.264 (9) on an analog
// source, for a given name other than "H.264", or for the configured name "H.264".
bool ClearsField604(int kind, int source, bool nameGiven, const CString& name);
// The catalogue a finished recording goes to: FM and digital radio in "RecAudio.dat".
const char16_t* CatalogueNameFor(int source, bool audioOnly);
// The time-shift quality of an HD source by the processor cores: -1 when the probe failed.
int QualityFromCores(int cores);

struct ScanOffer {
  int page = 0;  // 0: no offer
  int control = 0;
};
ScanOffer ScanOfferFor(int source, bool audioOnly, bool motorConnection);
// Whether the page is one a scan offer opens: on it the user scans already, so its own source
// change asks nothing (a Yes there opened the same page again under the same question).
bool IsScanOfferPage(int pageId);

// File trick play: 10 s steps, kept inside the file.
double ForwardPosition(double position, double duration);
double RewindPosition(double position);
struct DvdSpeed {
  double rate = 1.0;
  bool forward = true;
};
DvdSpeed DvdFaster(DvdSpeed now);
DvdSpeed DvdBackwards(DvdSpeed now);

// The 1-based input whose name occurs in the record device's name, case-blind; 0 for none.
int MatchAudioInput(const CString& recordDevice, const std::vector<CString>& inputNames);
// A composite, S-Video, component or HDMI format value with bit 0, 1 or 2 set.
inline bool IsNtscFormat(DWORD format) { return (format & 7u) != 0; }
// The box: the frame's rectangle less a quarter of its width and height on each side.
RECT MessageBoxRect(const RECT& frame);

}  // namespace video_sources
