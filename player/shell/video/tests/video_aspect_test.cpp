// Each aspect mode by the name the viewer reads for it, over pictures of several shapes in windows
// of several shapes: where the picture lands once the renderer has placed it in the rectangle the
// window gives (kept in shape inside it when the window asks so, stretched over it otherwise).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dshow/render/picture_fit.h"
#include "player/shell/video/tests/video_test_support.h"
#include "player/ui/controls/res_holder.h"

namespace video_aspect_test {

namespace {

// What the window asked of the renderer last.
struct PlacingDevice : video_test::FakeDevice {
  int keep = -1;
  RECT dest{};
  int SetAspectRatioMode(int, int flag) override {
    keep = flag;
    return 1;
  }
  int SetVideoDestPos(int, const RECT& r) override {
    dest = r;
    return 1;
  }
};

// The modes' names as the aspect display shows them (the same texts name the menu's items).
CString ModeName(CResHolder& holder, int mode) {
  if (mode == 1) return CString(u"4:3");
  if (mode == 2) return CString(u"16:9");
  CString text;
  holder.LoadStrById(mode == 3 ? 311 : 312, text);
  return text;
}

TEST(VideoAspect, EachModeByItsNamePlacesThePictureAsTheNameSays) {
  CString folder(SKIN_APP_FOLDER);
  folder += u"/Res/tenfoot";
  CResHolder holder(folder, CString(u"Resource.xml"), 1033, 2);
  ASSERT_TRUE(holder.Init());

  struct Case {
    const char16_t* name;
    int aspectX, aspectY;  // the picture's display aspect, as the renderer has it
    int width, height;     // the video window
    RECT picture;          // where the picture lands in it
  };
  static constexpr Case kCases[] = {
      // Original: the picture's own shape, as large as the window allows, centred.
      {u"Original", 5, 4, 1280, 720, {190, 0, 1090, 720}},
      {u"Original", 4, 3, 1280, 720, {160, 0, 1120, 720}},
      {u"Original", 16, 9, 1280, 720, {0, 0, 1280, 720}},
      {u"Original", 5, 4, 1024, 768, {32, 0, 992, 768}},
      {u"Original", 16, 9, 1024, 768, {0, 96, 1024, 672}},
      {u"Original", 4, 3, 1024, 600, {112, 0, 912, 600}},
      {u"Original", 16, 9, 1024, 600, {0, 12, 1024, 588}},
      // Fit to screen: the whole window, whatever the picture's shape.
      {u"Fit to screen", 5, 4, 1280, 720, {0, 0, 1280, 720}},
      {u"Fit to screen", 16, 9, 1024, 768, {0, 0, 1024, 768}},
      {u"Fit to screen", 4, 3, 1024, 600, {0, 0, 1024, 600}},
      // 4:3 and 16:9: the picture shown as that shape, whatever its own.
      {u"4:3", 5, 4, 1280, 720, {160, 0, 1120, 720}},
      {u"4:3", 16, 9, 1024, 768, {0, 0, 1024, 768}},
      {u"4:3", 16, 9, 1024, 600, {112, 0, 912, 600}},
      {u"16:9", 4, 3, 1280, 720, {0, 0, 1280, 720}},
      {u"16:9", 5, 4, 1024, 768, {0, 96, 1024, 672}},
      {u"16:9", 4, 3, 1024, 600, {0, 12, 1024, 588}},
  };
  for (const Case& c : kCases) {
    int mode = -1;
    for (int m = 0; m < 4; ++m)
      if (ModeName(holder, m) == CString(c.name)) mode = m;
    const std::string row = CString(c.name).ToUtf8() + " " + std::to_string(c.aspectX) + ":" +
                            std::to_string(c.aspectY) + " in " + std::to_string(c.width) + "x" +
                            std::to_string(c.height);
    ASSERT_GE(mode, 0) << row << ": no mode has this name";
    PlacingDevice device;
    video_test::FakeHost host;
    host.aspect = mode;
    CVideoWnd video(&device, &host, 0);
    ASSERT_TRUE(video.CreateVideoWindow(&host.main, RECT{0, 0, c.width, c.height}, 0));
    video.SetState(5);
    video.UpdateVideoRect();
    ASSERT_GE(device.keep, 0) << row;
    const RECT lands = device.keep != 0 ? FitPictureRect(device.dest, c.aspectX, c.aspectY) : device.dest;
    EXPECT_EQ(video_test::Rect(lands), video_test::Rect(c.picture)) << row;
  }
}

}  // namespace

}  // namespace video_aspect_test
