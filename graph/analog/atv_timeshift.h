// The arithmetic of the analog time-shift, apart from the graph: the buffer size from the free
// space, the byte rate, the stream-buffer folder and the encoding values of the block.
#pragma once

#include <string>

#include "graph/analog/record_formats.h"
#include "interfaces/analog_graph_interfaces.h"
#include "platform/win32/types.h"

// Free bytes for the caller on the file system holding `folder`; false when that cannot be read.
using TimeshiftFreeSpaceProbe = bool (*)(const std::u16string& folder, ULONGLONG* freeBytes);
// Tests put their own probe in; null goes back to the file system's.
void SetTimeshiftFreeSpaceProbe(TimeshiftFreeSpaceProbe probe);
TimeshiftFreeSpaceProbe GetTimeshiftFreeSpaceProbe();

// The buffer in MB the time-shift filter is given: the requested size when nonzero, else one
// taken from the free space (at most 3854335 KiB, else the free KiB less 300 MiB). E_FAIL when
// 400 MiB or less are free, and when nothing is requested and the free space cannot be read
// (a 0 MB buffer).
HRESULT TimeshiftBufferMB(bool freeSpaceRead, ULONGLONG freeBytes, LONG requestedMB, ULONGLONG* bufferMB);

// Bytes per second of the encoded stream: 48 KiB/s of sound, plus the video rate in kbit/s
// (units of 1024 bits) for a picture.
LONG TimeshiftBytesPerSecond(bool fmRadio, LONG videoKbps);

// The stream-buffer folder of a buffer file name, its trailing separator kept; false for a name
// with no folder.
bool StreamBufferFolder(const WCHAR* fileName, std::u16string* folder);

// The encoding values of a time-shift: the record chain's conversion of the block, then the
// picture size the source and card need (FM radio's small picture; full size on the cards that
// capture only that). E_NOTIMPL for a kind the record chain does not convert.
HRESULT TimeshiftMpegParams(const RecordFormatParams& params, BOOL ntsc, LONG source, LONG cardModel,
                            MpegRecordParams* out);
// Frames per second of a frame-rate code (any unknown code is 29.97).
double FramesPerSecondOfCode(LONG code);
