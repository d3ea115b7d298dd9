// The picture pages on the headless frame with a real configuration store, over pictures that
// ImageMagick makes in a temporary folder, and an application folder whose effects/ holds the
// plug-ins a test chooses.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/testing/process_home.h"
#include "platform/user/screen.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/tests/media_fixture.h"
#include "player/pages/media/tests/temp_tree.h"

inline constexpr char16_t kPicProductKey[] = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

class PictureTest : public MediaPageTest {
 protected:
  static void SetUpTestSuite() { MakeProcessHome("corvexa-pics"); }
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kPicProductKey);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPicProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    store_ = std::make_unique<CVylConfigure>();
    ASSERT_TRUE(store_->Init());
    tree_.Folder("app/effects");
    tree_.Folder("pictures");
    Open();
    frame_->configure = store_.get();
    frame_->appFolder = tree_.Path("app");
  }
  void TearDown() override {
    MediaPageTest::TearDown();
    store_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, kPicProductKey);
  }
  // A picture ImageMagick makes from `canvas` ("xc:red", "gradient:red-blue").
  void Picture(const std::string& relative, int width, int height, const std::string& canvas) {
    const std::string path = tree_.Native(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " + canvas +
                                " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Test plug-ins (tfx_NAME) or our own ("BlendEffects", "SlideEffects") into the application folder.
  void UsePlugin(const std::string& name, bool ours = false) {
    const std::string from =
        ours ? std::string(SKIN_APP_FOLDER) + "/effects/" + name + ".so" : std::string(TEST_EFFECTS_DIR) + "/tfx_" + name + ".so";
    std::filesystem::copy_file(from, tree_.Native("app/effects/" + std::filesystem::path(from).filename().string()));
  }
  // The frame again at another size and aspect, over the same store and folders.
  void Reopen(int width, int height, int aspect) {
    MediaPageTest::TearDown();
    Open(width, height, 1033, aspect);
    frame_->configure = store_.get();
    frame_->appFolder = tree_.Path("app");
  }
  void SetText(const char16_t* name, const CString& value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(kPicProductKey) + u"\\Ui").c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                   static_cast<DWORD>((value.GetLength() + 1) * 2));
    RegCloseKey(key);
  }
  void SetRootText(const char16_t* name, const CString& value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kPicProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                   static_cast<DWORD>((value.GetLength() + 1) * 2));
    RegCloseKey(key);
  }
  void Paint() {
    Main()->Invalidate(FALSE);
    PaintPending();
  }
  // The screen's pixels (0x00RRGGBB), row by row, composed once.
  struct Screen {
    int width = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
  };
  Screen Shot() {
    Screen screen;
    HBITMAP surface = ComposeScreen();
    BITMAP info{};
    GetObjectW(surface, sizeof info, &info);
    screen.width = info.bmWidth;
    BITMAPINFO header{};
    header.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    screen.pixels.resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    GetDIBits(nullptr, surface, 0, static_cast<UINT>(info.bmHeight), screen.pixels.data(), &header, DIB_RGB_COLORS);
    return screen;
  }
  uint32_t ScreenPixel(int x, int y) { return Shot().At(x, y); }
  void SaveScreen(const std::string& name) {
    // Into the test's build folder (CTest's working folder), where a person looks for them: each
    // name belongs to one test, so the program's entries running side by side never share a file,
    // nor do two build trees, and a new run replaces the last one's instead of piling up.
    const std::string path = (std::filesystem::current_path() / name).string();
    EXPECT_TRUE(GdiSavePng(ComposeScreen(), path, false)) << path;
  }

  TempTree tree_;
  std::unique_ptr<CVylConfigure> store_;
};
