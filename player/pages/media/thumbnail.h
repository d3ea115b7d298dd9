// Picture thumbnails of the picture pages: the file decoded (at a reduced size where the format
// allows), scaled to exactly 150 x 150 with the bicubic step, laid on opaque black and given the
// shape of the thumbnail frame (image 2164): each colour times the frame's alpha / 255, the
// frame's alpha kept, so the list blends it premultiplied. Any thread.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"

namespace Gdiplus {
class Bitmap;
}

inline constexpr int kThumbnailSize = 150;

// The picture decoded for a thumbnail of `target` pixels: a JPEG whose sides are both at least
// twice the target is decoded at 1/2, 1/4 or 1/8 (never below twice the target); other formats
// whole. Null when it does not load or is over the picture size limit. The caller owns it.
Gdiplus::Bitmap* LoadThumbnailSource(const CString& path, int target = kThumbnailSize);

// The frame as a 150 x 150 32-bit premultiplied DIB section: a frame of another size or depth
// is stretched to it (a new bitmap the caller owns); a fitting frame is returned as it is. Null
// for a null or unreadable frame.
HBITMAP FitThumbnailFrame(HBITMAP frame);

// The thumbnail as a 150 x 150 DIB section (32 bits with a frame, else 24), or null when the
// picture does not load or scale. `frame` must be a fitted frame (FitThumbnailFrame) or null.
HBITMAP MakePictureThumbnail(const CString& path, HBITMAP frame);

// A 150 x 150 thumbnail from opaque pixels (0x00RRGGBB, rows top-down): 32 bits shaped by the
// fitted frame's alpha (colours premultiplied), else 24 bits as they are. Null when the section
// cannot be made.
HBITMAP ShapeThumbnail(const uint32_t* source, HBITMAP frame);
