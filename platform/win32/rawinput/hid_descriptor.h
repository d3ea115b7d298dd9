// HID report descriptors as hidraw gives them (HIDIOCGRDESC): the top-level collections and the
// report IDs each one sends, so a report can be told to its collection as Raw Input does.
#pragma once

#include "platform/win32/export.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/types.h"

CORVEXA_EXPORT_BEGIN

struct HidCollection {
  WORD usagePage = 0;
  WORD usage = 0;
  std::vector<BYTE> reportIds;  // empty when the device sends no report IDs
};

// nullopt with *error set for a malformed descriptor (cut-off item, unbalanced collections,
// report ID 0, push/pop beyond their bounds).
std::optional<std::vector<HidCollection>> ParseHidReportDescriptor(std::span<const BYTE> descriptor,
                                                                   std::string* error);

// Index of the collection a report belongs to: by its first byte when the device uses report
// IDs, else the only collection. -1 when none matches.
int HidCollectionForReport(const std::vector<HidCollection>& collections, std::span<const BYTE> report);

CORVEXA_EXPORT_END
