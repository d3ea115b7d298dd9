// Private to platform/gdi: how a picture file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdi_detail {

// A picture is written beside its name and renamed over it, so that nobody reads half a file and
// a failed write keeps the old one; a device or a pipe given as the name (/dev/null, a FIFO a tool
// reads from) is written to, never replaced.
class PictureSave {
 public:
  explicit PictureSave(const std::string& path);
  // Where to write the picture.
  const std::string& Target() const { return target_; }
  // After the write: the picture put in its place (true), or what was written taken away.
  bool Finish(bool written);

 private:
  std::string path_, target_;
  bool inPlace_ = false;
};

// A whole file's bytes, written as the settings and stores are (WriteFileReplacing): the same rule.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace gdi_detail
