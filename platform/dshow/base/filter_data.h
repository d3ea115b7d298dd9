// The "FilterData" value of a registered filter: merit and pins with their media types.
// Layout (little-endian): u32 version (2), u32 merit, u32 pin count; per pin u32 flags
// (REG_PINFLAG_B_*), u32 instances, u32 type count, 16-byte pin category (zero: none), then
// per type a 16-byte major type and a 16-byte subtype.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>
#include <vector>

#include "platform/dshow/core/graph_interfaces.h"

struct FilterPinRecord {
  DWORD flags = 0;
  DWORD instances = 0;
  GUID category = GUID_NULL;
  std::vector<std::pair<GUID, GUID>> types;  // major, subtype
  bool IsOutput() const { return (flags & REG_PINFLAG_B_OUTPUT) != 0; }
};

struct FilterRecord {
  DWORD merit = 0;
  std::vector<FilterPinRecord> pins;
};

FilterRecord FilterRecordFromRegFilter2(const REGFILTER2& rf2);
std::vector<BYTE> EncodeFilterData(const FilterRecord& record);
// Empty on a short, overlong or otherwise malformed value.
std::optional<FilterRecord> DecodeFilterData(const BYTE* data, size_t size);

CORVEXA_EXPORT_END
