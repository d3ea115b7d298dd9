#include "player/ui/controls/skin_files.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_image.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdiplus_image.h"
#include "platform/msxml/xmldom.h"
#include "platform/win32/file.h"

SkinImage::~SkinImage() {
  DeleteObject(bitmap_);
  if (premultiplied_ != nullptr) DeleteObject(premultiplied_);
}

HBITMAP SkinImage::Premultiplied() const {
  std::call_once(premultiplyOnce_, [this] {
    DIBSECTION dib{};
    if (GetObjectW(bitmap_, sizeof dib, &dib) == 0 || dib.dsBm.bmBitsPixel != 32) return;
    auto copy = static_cast<HBITMAP>(CopyImage(bitmap_, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (copy == nullptr || GetObjectW(copy, sizeof dib, &dib) == 0) return;
    if (dib.dsBm.bmBits != nullptr) {
      auto* rows = static_cast<BYTE*>(dib.dsBm.bmBits);
      const int height = std::abs(dib.dsBm.bmHeight);
      for (int y = 0; y < height; ++y) {
        BYTE* pixel = rows + static_cast<ptrdiff_t>(y) * dib.dsBm.bmWidthBytes;
        for (int x = 0; x + 4 <= dib.dsBm.bmWidthBytes; x += 4) {
          const unsigned alpha = pixel[x + 3];
          for (int c = 0; c < 3; ++c) pixel[x + c] = static_cast<BYTE>(pixel[x + c] * alpha / 255);
        }
      }
    }
    premultiplied_ = copy;
  });
  return premultiplied_;
}

namespace skin_files {
namespace {

constexpr int kMaxImageSide = 8192;

// Which file a path named when it was read: the same file, size and times read the same.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The stamp of a file old enough to keep; none for a missing file or one written in the last two
// seconds. File times come from the real clock, whatever clock the process runs on.
std::optional<FileStamp> SettledStamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto written = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  if (now - written < std::chrono::seconds(2)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

template <class T>
struct Kept {
  std::string native;  // the path on disk, so a lookup converts nothing
  FileStamp stamp;
  std::shared_ptr<const T> value;
};

// Files kept for the life of the process, by the path as asked: never destroyed, so no exit-time
// destructor frees bitmaps after the drawing layer's own tables are gone.
template <class T>
struct Store {
  std::mutex lock;
  std::unordered_map<std::u16string, std::shared_ptr<const Kept<T>>> files;
};

template <class T>
Store<T>& TheStore() {
  static auto* store = new Store<T>;
  return *store;
}

// The kept value for `path` while its file is unchanged, else what `read` makes (kept when the
// file is settled and it read).
template <class T, class Read>
std::shared_ptr<const T> Open(const std::u16string& path, Read read) {
  Store<T>& store = TheStore<T>();
  std::shared_ptr<const Kept<T>> kept;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    const auto found = store.files.find(path);
    if (found != store.files.end()) kept = found->second;
  }
  const std::string native = kept ? kept->native : NativePath(path);
  const std::optional<FileStamp> stamp = SettledStamp(native);
  if (kept && stamp && kept->stamp == *stamp) return kept->value;
  std::shared_ptr<const T> value = read();
  // Kept only if the file still has the stamp it had before the read.
  if (value && stamp && SettledStamp(native) == stamp) {
    std::lock_guard<std::mutex> guard(store.lock);
    store.files[path] = std::make_shared<const Kept<T>>(Kept<T>{native, *stamp, value});
  }
  return value;
}

HBITMAP Decode(const std::u16string& path) {
  std::u16string extension = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  for (char16_t& c : extension) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (extension == u"bmp") {
    return static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  }
  Gdiplus::Bitmap decoded(path.c_str());
  HBITMAP bitmap = nullptr;
  if (decoded.GetLastStatus() != Gdiplus::Ok ||
      decoded.GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &bitmap) != Gdiplus::Ok) {
    return nullptr;
  }
  return bitmap;
}

}  // namespace

std::shared_ptr<const XmlDomDocument> Document(const std::u16string& path, XmlParseError* error) {
  return Open<XmlDomDocument>(path, [&]() -> std::shared_ptr<const XmlDomDocument> {
    auto doc = std::make_shared<XmlDomDocument>();
    if (doc->load(path) && doc->documentElement()) return doc;
    if (error != nullptr) *error = doc->parseError();
    return nullptr;
  });
}

std::shared_ptr<const SkinImage> Image(const std::u16string& path) {
  return Open<SkinImage>(path, [&]() -> std::shared_ptr<const SkinImage> {
    HBITMAP bitmap = Decode(path);
    if (bitmap == nullptr) return nullptr;
    auto image = std::make_shared<const SkinImage>(bitmap);
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != 0 &&
        (info.bmWidth > kMaxImageSide || std::abs(info.bmHeight) > kMaxImageSide)) {
      return nullptr;
    }
    return image;
  });
}

}  // namespace skin_files
