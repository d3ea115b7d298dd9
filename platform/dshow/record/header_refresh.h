// Keeping a recording's header true while it is written: a recording cut off by a crash or a
// power cut then states the length it holds instead of the nothing written at its start. The
// writers call these every few seconds of stream; the muxer's own header at the end overwrites
// them.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Where an AVI header (its first bytes, as written) keeps the counts that give its length: the
// main header's total frames and each stream header's length, in stream order. False when the
// bytes do not hold a whole AVI header list.
struct AviLengthFields {
  uint64_t headerEnd = 0;   // the end of the header list
  uint64_t firstChunk = 0;  // the first chunk of the "movi" list; 0 when not found
  uint64_t totalFrames = 0;
  std::vector<uint64_t> streamLengths;
};
bool FindAviLengthFields(const BYTE* header, size_t size, AviLengthFields* fields);

// Counts the stream chunks ("NNdc", "NNwb", ...) of the AVI file at `path` from `*at` on, up to
// the last whole one, into `counts` (by stream number; others are passed over); `*at` moves on.
// `*laterRiff` is set once a second RIFF ("AVIX") is entered.
struct AviChunkCount {
  uint64_t chunks = 0;
  uint64_t bytes = 0;
};
bool CountAviChunks(const std::string& path, uint64_t* at, std::vector<AviChunkCount>* counts, bool* laterRiff);

// Brings the file properties and data object of the ASF file at `path` up to its present size
// and to `duration` (100 ns) of stream: file size, data packet count, play and send duration.
// S_FALSE while the file holds no whole ASF header yet.
HRESULT RefreshAsfHeader(const std::string& path, int64_t duration);

CORVEXA_EXPORT_END
