/*
 * PictureSave picks the target in its constructor, the caller writes and closes that file, and
 * Finish then renames or removes it; WriteFileAtomically leaves the same job to
 * WriteFileReplacing.
 */
#include "platform/gdi/picture_save.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "platform/win32/file.h"

namespace gdi_detail {

PictureSave::PictureSave(const std::string& path) : path_(path) {
  struct stat existing {};
  // A name that does not exist yet fails stat and so goes through the temporary too.
  inPlace_ = ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
  target_ = inPlace_ ? path : path + ".tmp";
}

bool PictureSave::Finish(bool written) {
  if (inPlace_) return written;
  if (!written) {
    std::remove(target_.c_str());
    return false;
  }
  return std::rename(target_.c_str(), path_.c_str()) == 0;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) == 0;
}

}  // namespace gdi_detail
