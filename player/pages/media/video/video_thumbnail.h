// The still picture of a video file for the video pages' lists: the first picture of its first
// video stream through the media detector, 150 x 150, shaped by the fitted thumbnail frame.
// Any thread (the worker's); COM is initialised for the call.
#pragma once

#include <cstddef>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"

// Bytes the detector hands for a 150 x 150 picture: a 40-byte header and 150 rows of 452.
inline constexpr size_t kVideoThumbnailBufferSize = 40 + 150 * 452;

// Null for a file without a video stream, one the detector cannot open or a picture it cannot
// give. The caller owns the bitmap.
HBITMAP MakeVideoThumbnail(const CString& path, HBITMAP frame);

// The thumbnail from the detector's buffer; null unless the buffer holds a whole 150 x 150
// 24-bit picture behind a 40-byte header (checked before a row is read).
HBITMAP VideoThumbnailFromDib(const char* buffer, size_t size, HBITMAP frame);
