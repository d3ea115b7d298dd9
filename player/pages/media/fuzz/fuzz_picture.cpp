// libFuzzer target of the picture library's loading path: the first byte picks the file's
// extension and the size the thumbnail source is decoded for (a small one takes a JPEG through
// the reduced decode), the rest is the file. Any bytes load or are refused within the pixel
// budget, and what loads scales to a thumbnail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/testing/fuzz_folder.h"
#include "player/pages/media/image_files.h"
#include "player/pages/media/thumbnail.h"

namespace {

constexpr const char* kExtensions[] = {".jpg", ".png", ".gif", ".tif", ".bmp", ".ico", ".pnm", ".xpm"};
constexpr int kTargets[] = {kThumbnailSize, 16, 4, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string name = std::string("picture") + kExtensions[data[0] % std::size(kExtensions)];
  const int target = kTargets[(data[0] >> 3) % std::size(kTargets)];
  ++data;
  --size;
  const std::filesystem::path file = FuzzFolder("fuzz-picture") / name;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const CString path(file.u16string().c_str());

  int type = kImageOther;
  std::unique_ptr<Gdiplus::Bitmap> loaded(GetImageFileType(path, &type));
  if (type < kImageBmp || type > kImageOther) std::abort();
  if (loaded != nullptr &&
      static_cast<uint64_t>(loaded->GetWidth()) * loaded->GetHeight() > kMaxImagePixels) {
    std::abort();
  }
  loaded.reset();

  if (HBITMAP handle = LoadImageAsHBitmap(path)) DeleteObject(handle);

  std::unique_ptr<Gdiplus::Bitmap> source(LoadThumbnailSource(path, target));
  if (source != nullptr) {
    std::unique_ptr<Gdiplus::Bitmap> scaled(ScaleImage(source.get(), target, target));
  }
  source.reset();

  if (HBITMAP thumbnail = MakePictureThumbnail(path, nullptr)) DeleteObject(thumbnail);
  std::filesystem::remove(file);
  return 0;
}
