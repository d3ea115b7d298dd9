// A graph's filters and connections as bytes, and back: what a graph file's "ActiveMovieGraph"
// stream holds. Our own small format, big-endian:
//   "CVGF" magic, u16 version (1), u16 filter count,
//   per filter: 16-byte class id (Data1..3 big-endian, then Data4), u16 length + UTF-8 name,
//   u16 connection count,
//   per connection: u16 output filter index, u16 length + UTF-8 pin id, u16 input filter index,
//   u16 length + UTF-8 pin id, 16-byte major type, subtype and format type, u32 format length +
//   the format bytes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/dshow/core/filter_interfaces.h"

#ifndef VFW_E_INVALID_FILE_FORMAT
#define VFW_E_INVALID_FILE_FORMAT static_cast<HRESULT>(0x8004022Fu)
#endif

inline constexpr size_t kGraphFileMaxFormatBytes = 65536;

HRESULT SaveFilterGraph(IFilterGraph* graph, std::vector<BYTE>* bytes);
// Creates each filter by its class id, adds it under its name and connects the pins directly
// with the saved media type. A damaged or cut-short stream is refused (VFW_E_INVALID_FILE_FORMAT)
// before the graph is touched; a filter whose class is not known here fails the load
// (REGDB_E_CLASSNOTREG) with the filters already added left in the graph.
HRESULT LoadFilterGraph(IFilterGraph* graph, const std::vector<BYTE>& bytes);

CORVEXA_EXPORT_END
