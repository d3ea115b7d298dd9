// The skin's files as every resource holder of the process reads them: each XML document parsed
// once and each image decoded once, then shared read-only for the life of the process, so a
// second holder (a language or aspect switch, the pages' tests) costs lookups, not a reload.
// A file is read again when it changed (another file, size or time); a file written in the last
// two seconds is read afresh each time and not kept, as a rewrite within the file system's clock
// tick could leave all of that as it was.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/gdi/gdi_types.h"

class XmlDomDocument;
struct XmlParseError;

// A decoded image. The bitmaps are shared: draw from copies (CopyImage), never select, change or
// delete them.
class SkinImage {
 public:
  explicit SkinImage(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~SkinImage();
  SkinImage(const SkinImage&) = delete;
  SkinImage& operator=(const SkinImage&) = delete;

  HBITMAP Bitmap() const { return bitmap_; }
  // The image with its colour multiplied by its alpha, made at the first call; null unless the
  // image has 32 bits a pixel.
  HBITMAP Premultiplied() const;

 private:
  HBITMAP bitmap_;
  mutable std::once_flag premultiplyOnce_;
  mutable HBITMAP premultiplied_ = nullptr;
};

namespace skin_files {

// The document at `path`, or null when it does not load (and `error`, if given, says why).
std::shared_ptr<const XmlDomDocument> Document(const std::u16string& path, XmlParseError* error = nullptr);

// The image at `path` (BMP by its extension in any case, else PNG, JPEG and the rest), or null
// when it does not decode or a side exceeds 8192.
std::shared_ptr<const SkinImage> Image(const std::u16string& path);

}  // namespace skin_files
