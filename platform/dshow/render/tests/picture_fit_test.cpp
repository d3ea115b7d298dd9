// The picture kept at its shape inside the area it is drawn into: bars beside a picture narrower
// than the area, above and below one wider, none when the shapes agree, the area as it is when
// the picture's shape is unknown. A crop of one picture taken onto a picture of another size
// covers the same share of it.
#include "platform/dshow/render/picture_fit.h"

#include <gtest/gtest.h>

namespace picture_fit_test {

struct FitRow {
  const char* what;
  RECT area;
  LONG aspectX, aspectY;
  RECT fitted;
};
constexpr FitRow kFits[] = {
    {"4:3 on a 16:9 full screen", {0, 0, 1493, 840}, 4, 3, {186, 0, 1306, 840}},
    {"4:3 in a 5:4 window", {0, 0, 1280, 1024}, 4, 3, {0, 32, 1280, 992}},
    {"16:9 in a 4:3 window", {0, 0, 800, 600}, 16, 9, {0, 75, 800, 525}},
    {"4:3 fills a 4:3 window", {0, 0, 640, 480}, 4, 3, {0, 0, 640, 480}},
    {"a window away from the origin", {100, 50, 500, 250}, 4, 3, {167, 50, 433, 250}},
    {"pixels as the aspect (720x480)", {0, 0, 1440, 1080}, 720, 480, {0, 60, 1440, 1020}},
    {"shape unknown", {0, 0, 300, 200}, 0, 0, {0, 0, 300, 200}},
    {"empty area", {10, 10, 10, 40}, 4, 3, {10, 10, 10, 40}},
};

TEST(PictureFit, ThePictureKeepsItsShapeCentredInTheArea) {
  for (const FitRow& row : kFits) {
    SCOPED_TRACE(row.what);
    const RECT got = FitPictureRect(row.area, row.aspectX, row.aspectY);
    EXPECT_EQ(got.left, row.fitted.left);
    EXPECT_EQ(got.top, row.fitted.top);
    EXPECT_EQ(got.right, row.fitted.right);
    EXPECT_EQ(got.bottom, row.fitted.bottom);
    // Never past the area: the bottom of the picture is never cut.
    EXPECT_GE(got.left, row.area.left);
    EXPECT_GE(got.top, row.area.top);
    EXPECT_LE(got.right, row.area.right);
    EXPECT_LE(got.bottom, row.area.bottom);
  }
}

struct ScaleRow {
  const char* what;
  RECT rect;
  LONG fromWidth, fromHeight, toWidth, toHeight;
  RECT scaled;
};
constexpr ScaleRow kScales[] = {
    // An overscan of 10 on 640 x 480 margins, as the HD picture's crop and the SD picture's.
    {"an HD overscan onto SD", {20, 15, 1260, 705}, 1280, 720, 720, 576, {11, 12, 709, 564}},
    {"an SD overscan onto HD", {11, 12, 709, 564}, 720, 576, 1280, 720, {20, 15, 1260, 705}},
    {"the whole picture", {0, 0, 1920, 1080}, 1920, 1080, 720, 576, {0, 0, 720, 576}},
    {"a corner, rounded to the nearest pixel", {1, 1, 3, 3}, 4, 4, 6, 6, {2, 2, 5, 5}},
    {"the same size", {7, 9, 100, 90}, 352, 288, 352, 288, {7, 9, 100, 90}},
    {"no size to scale from", {7, 9, 100, 90}, 0, 0, 352, 288, {7, 9, 100, 90}},
};

TEST(PictureFit, ACropCoversTheSameShareOfAPictureOfAnotherSize) {
  for (const ScaleRow& row : kScales) {
    SCOPED_TRACE(row.what);
    const RECT got = ScalePictureRect(row.rect, row.fromWidth, row.fromHeight, row.toWidth, row.toHeight);
    EXPECT_EQ(got.left, row.scaled.left);
    EXPECT_EQ(got.top, row.scaled.top);
    EXPECT_EQ(got.right, row.scaled.right);
    EXPECT_EQ(got.bottom, row.scaled.bottom);
  }
}

}  // namespace picture_fit_test
