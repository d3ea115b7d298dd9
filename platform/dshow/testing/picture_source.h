// PictureSource: a test source that sends one I420 picture at time 0 (40 ms long) as a sync
// point, then ends the stream. I420Type is its media type for any size.
#pragma once

#include <vector>

#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/media_types.h"

DS_GUID(CLSID_TestPictureSource, 0x5E1A0C11, 0x7A0B, 0x4C55, 0x9E, 0x21, 0x6B, 0x0A, 0x51, 0x3D, 0x77, 0x02);

CMediaType I420Type(int width, int height);

// picture holds width * height * 3 / 2 bytes: the Y plane, then U and V.
class PictureSource : public CSource {
 public:
  PictureSource(std::vector<BYTE> picture, int width, int height);
  std::vector<BYTE> picture;
  int width, height;
};

// A mid-grey picture (luma 100) of that size.
std::vector<BYTE> GreyPicture(int width, int height);
