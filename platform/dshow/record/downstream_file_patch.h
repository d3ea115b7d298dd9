// DownstreamFilePatch: bytes a writer filter owes the file behind it at fixed offsets (sizes in
// a header, an index at the end), written once that file is closed. The graph stops the file
// writer before the filters upstream of it, so a header that can only be known at stop is put
// in place here, through the name the writer reports, whether or not the stream ended first.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/core/filter_interfaces.h"

class DownstreamFilePatch {
 public:
  void Add(uint64_t offset, const BYTE* data, size_t size);
  void Clear() { m_pieces.clear(); }
  bool Empty() const { return m_pieces.empty(); }

  // Writes the pieces into the file of the filter that owns `connectedInput` (it must answer
  // IFileSinkFilter). S_FALSE when there is no such file; an error when it cannot be written.
  HRESULT ApplyTo(IPin* connectedInput);

 private:
  struct Piece {
    uint64_t offset;
    std::vector<BYTE> bytes;
  };
  std::vector<Piece> m_pieces;
};

// The name of the file the filter owning `connectedInput` writes (it must answer
// IFileSinkFilter); empty when there is none.
std::string DownstreamFileName(IPin* connectedInput);

CORVEXA_EXPORT_END
