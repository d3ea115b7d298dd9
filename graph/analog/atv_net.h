// The rules of the analog network streams apart from the graph: which transport takes which
// format, the record file's split value, and the MPEG encoder values of a stream block.
#pragma once

#include "interfaces/net_stream_interfaces.h"

// Whether the transport carries the format; *logRefusal says whether a refusal is logged (an
// unknown transport is refused silently).
bool NetTransportFormatAccepted(LONG transport, LONG format, bool* logRefusal);
// The split value the MPEG builder hands the file writer: none (4294967295) without a split
// size or for MPEG-1 and VCD, else the size in MB times 1024.
ULONGLONG NetSplitValue(ULONG splitSize, LONG format);
// The 21 encoder, audio-encoder and multiplexer values of an MPEG stream block (transports 1
// and 2, formats 0 to 4); E_NOTIMPL otherwise, the values untouched.
HRESULT NetMpegValues(const NetStreamParams& params, BOOL ntsc, LONG (&values)[21]);
