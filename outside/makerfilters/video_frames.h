// Internal to outside/makerfilters: the uncompressed video the Snapshot and DownScale filters take
// (YUY2, UYVY, I420, YV12, RGB24, RGB32 in a VIDEOINFOHEADER or VIDEOINFOHEADER2), and conversion
// between such pictures through libswscale.
#pragma once

#include <memory>
#include <vector>

#include "platform/dshow/core/cmediatype.h"
#include "platform/win32/types.h"

struct VideoPicture {
  GUID subtype{};
  LONG width = 0;
  LONG height = 0;   // always positive
  bool bottomUp = false;  // RGB rows stored last row first
  DWORD imageSize = 0;    // bytes of one picture
};

// False for a type these filters do not take.
bool ReadVideoPicture(const CMediaType& type, VideoPicture* picture);

// A VIDEOINFOHEADER type for `subtype` at the size, frame duration kept from `like`.
CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, const CMediaType& like);

// Scales and converts one picture to another (cached between calls while the shapes stay).
class PictureConverter {
 public:
  PictureConverter();
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // False when libswscale cannot make the conversion.
  bool Convert(const VideoPicture& from, const BYTE* source, const VideoPicture& to, BYTE* target);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A packed DIB (40-byte header, 24-bit bottom-up pixels) of the picture.
std::vector<BYTE> PictureToDib(PictureConverter& converter, const VideoPicture& picture, const BYTE* data);

// Removes the comb of an interlaced picture from a packed DIB made by PictureToDib: each row
// becomes the mean of itself and the row below (the last row of itself and the row above), so
// the two fields, taken 1/50 or 1/60 s apart, blend instead of alternating line by line.
void BlendDibFields(std::vector<BYTE>& dib);
