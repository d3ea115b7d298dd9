// Internal to outside/makerfilters: walks an MPEG program stream (MPEG-1 system or MPEG-2
// program) unit by unit and moves every PES time stamp (PTS, DTS) by a fixed amount, so a stream
// played again from a buffer continues the time line the renderers already follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/win32/export.h"
#include "platform/win32/types.h"

CORVEXA_EXPORT_BEGIN

// True when `data` opens with a pack header's start code.
bool StartsProgramStreamPack(const BYTE* data, size_t size);

// The first pack start at or after `from`, or `size` when there is none.
size_t NextProgramStreamPack(const BYTE* data, size_t size, size_t from);

// Walks the whole units (pack headers, system headers, PES packets, the end code) from the start
// of `data`. For each PES time stamp it calls `shift` with the stamp (90 kHz, 33 bits) and writes
// back what it answers. Returns the bytes of the whole units walked: the rest is an unfinished
// unit, or bytes that are no program stream (the walk stops there).
using PtsShift = std::function<uint64_t(uint64_t pts)>;
size_t ShiftProgramStreamTimes(BYTE* data, size_t size, const PtsShift& shift);

// The MPEG video handed on since a break, followed so far as to know when a decoder has its
// first picture to give (a sequence header, an I picture and the next reference picture whole).
struct ProgramStreamPictures {
  uint32_t window = 0xFFFFFFFF;  // the last video bytes: a start code may span packets
  int typeIn = 0;                // bytes until a picture header's type
  bool sequence = false;
  int references = 0;            // I and P pictures begun since the sequence header
  bool whole = false;
};

// Walks the whole units from the start of `data`, following the video in `state`. Returns the
// end of the unit with which the first picture became whole, else the bytes of whole units walked.
size_t FollowProgramStreamPictures(const BYTE* data, size_t size, ProgramStreamPictures* state);

// Turns the video (or the sound) packets among the whole units of `data` into padding, which a
// reader passes over.
void PadProgramStreamPackets(BYTE* data, size_t size, bool video);

// A 5-byte PES time stamp, read and written with its marker bits and prefix kept.
uint64_t ReadPesTimestamp(const BYTE* p);
void WritePesTimestamp(BYTE* p, uint64_t value);

CORVEXA_EXPORT_END
