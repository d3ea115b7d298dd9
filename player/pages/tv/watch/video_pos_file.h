// "VideoPos.dat" in the user folder: where the multi-view thumbnails were when the live page
// last left. Little-endian: an unsigned 64-bit count of the rectangles the page held, then one
// 16-byte record (left, top, right, bottom as signed 32-bit design units) for each rectangle that
// is not the full page, in window order. The one reader and writer of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace tvwatch {

// The file's bytes for these rectangles.
std::string EncodeVideoPos(const std::vector<RECT>& rects);

// Applies the stored records to `rects` from `startIndex`, stepping over `skipIndex` (its record
// goes to the next index). The count is taken as signed: a negative one reads nothing; the
// records end at the file's end or when the indexes run out. A record that is empty, inverted or
// wholly off the page is not taken (the computed slot stands) but still uses its index. Returns
// how many rectangles were taken.
int ApplyVideoPos(const std::string& bytes, std::vector<RECT>& rects, int startIndex, int skipIndex);

// Whether a stored rectangle can be shown and driven by keys.
bool IsUsableStoredRect(const RECT& r);

// Reads the file and applies it; a missing or unreadable file changes nothing.
int LoadVideoPos(const CString& path, std::vector<RECT>& rects, int startIndex, int skipIndex);
// Replaces the file whole (a crash leaves the old one); false when it cannot be written.
bool SaveVideoPos(const CString& path, const std::vector<RECT>& rects);

}  // namespace tvwatch
