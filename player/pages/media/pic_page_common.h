// What the two picture list pages share: the picture pattern list, row texts, the order radios,
// the slideshow opening and the thumbnail frame image.
#pragma once

#include <memory>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"
#include "player/pages/media/fs_listing.h"

class CVylPage;
class CPageLinker;
class CEffectList;

namespace pic_pages {

inline constexpr const WCHAR* kPicturePatterns = u"#.BMP#.TIF#.JPG#.GIF#.PNG";
inline constexpr int kSlideshowId = 3174;
inline constexpr int kDateOrderId = 3175;
inline constexpr int kNameOrderId = 3176;
inline constexpr int kSlideshowPage = 29;
inline constexpr int kFrameImage = 2164;

// The second column of a row: the name again for a folder, the creation time for a picture (in
// the page's player language).
CString SecondColumn(const CVylPage& page, const CFsBase& item);
void SetRadio(const CVylPage& page, int id, bool checked);
// Sorts the rows by date (order 0, newest first) or by name (order 1), the column shown first.
void SortRows(CEffectList* list, int order);
// The row a slideshow starts from: the selected row's picture, else the first picture from the
// top; its path, or empty without one.
CString SlideshowPicture(const CEffectList* list);
// Activates the slideshow and hands it the folder, the picture and whether it plays.
void OpenSlideshow(CPageLinker* linker, const CString& folder, const CString& picture, bool paused);

// The thumbnail frame: image 2164 fitted to 150 x 150 x 32 (null when the skin lacks it).
class ThumbnailFrame {
 public:
  ThumbnailFrame() = default;
  ~ThumbnailFrame() { Reset(); }
  ThumbnailFrame(const ThumbnailFrame&) = delete;
  ThumbnailFrame& operator=(const ThumbnailFrame&) = delete;
  void Load(CVylPage& page);
  void Reset();
  HBITMAP Get() const { return fitted_; }

 private:
  HBITMAP loaded_ = nullptr;
  HBITMAP fitted_ = nullptr;
};

}  // namespace pic_pages
