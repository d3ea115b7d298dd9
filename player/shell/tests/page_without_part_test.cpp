// Every page area's host on a frame that has none of them (the plain test frame answers null for
// each, as pagewalk's does): the page that works through the host says so in words on the page,
// instead of showing defaults as if they were stored, and leaving it stores nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/win32/registry.h"
#include "player/shell/program/player_pages.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/testing/page_test.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/pages.h"

namespace page_without_part_test {

namespace {

using Stored = std::map<std::u16string, std::vector<unsigned char>>;

// Every value under `path` of the user's hive, by key path and name, with its type in front.
void ReadTree(const std::u16string& path, Stored* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD nameLength = 512, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<unsigned char> bytes(size + 1);
    nameLength = 512;
    DWORD got = size;
    RegEnumValueW(key, i, name, &nameLength, nullptr, &type, bytes.data() + 1, &got);
    bytes[0] = static_cast<unsigned char>(type);
    bytes.resize(got + 1);
    (*out)[path + u"|" + name] = bytes;
  }
  std::vector<std::u16string> subkeys;
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD nameLength = 512;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name);
  }
  RegCloseKey(key);
  for (const std::u16string& subkey : subkeys) {
    (*out)[path + u"\\" + subkey] = {};
    ReadTree(path + u"\\" + subkey, out);
  }
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class PageWithoutPartTest : public page_testing::PageTest {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("pagewithoutpart");
    setenv("HOME", home_.c_str(), 1);
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    ASSERT_NO_FATAL_FAILURE(ResetStoredSettings());
    ASSERT_NO_FATAL_FAILURE(OpenSkin(SKIN_APP_FOLDER, 0, 1033));
    frame_ = std::make_unique<CTestFrame>(holder_.get(), 1280, 1024);
    RegisterPlayerPages(factory_);
  }
  void TearDown() override {
    ClosePages();
    frame_.reset();
    CloseSkin();
    RegistryCloseStores();
  }

  // The band under the top bar, with the page's own texts and without them: the words are there
  // when enough of its pixels differ.
  bool WordsInBand() {
    const int top = CVylPage::Layout().topBarHeight;
    const int bottom = top + CVylPage::Layout().subtitleBandHeight;
    auto shot = [&] {
      frame_->Host().Invalidate(FALSE);
      PaintPending();
      // The screen composed once, its rows read back.
      HBITMAP surface = ComposeScreen();
      BITMAP info{};
      GetObjectW(surface, sizeof info, &info);
      BITMAPINFO header{};
      header.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
      GetDIBits(nullptr, surface, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &header, DIB_RGB_COLORS);
      std::vector<COLORREF> band;
      for (int y = top; y < bottom && y < info.bmHeight; ++y)
        for (int x = 0; x < 1280 && x < info.bmWidth; ++x) band.push_back(pixels[static_cast<size_t>(y) * info.bmWidth + x] & 0xFFFFFFu);
      return band;
    };
    const std::vector<COLORREF> with = shot();
    Active()->ShowOwnTexts(FALSE);
    const std::vector<COLORREF> without = shot();
    Active()->ShowOwnTexts(TRUE);
    size_t changed = 0;
    for (size_t i = 0; i < with.size() && i < without.size(); ++i) changed += with[i] != without[i];
    return changed > 300u;
  }

  std::filesystem::path home_;
  PageFactory factory_;
  std::unique_ptr<CTestFrame> frame_;
};

struct Case {
  const char* host;
  int pageId;
};

}  // namespace

TEST_F(PageWithoutPartTest, EachPageSaysItsFrameHasNoPartAndStoresNothing) {
  using namespace skin::page;
  // The main menu (the media host) is the first page; each other page is opened over it and left
  // back to it.
  const Case kCases[] = {
      {"media (main menu)", kMainPage},
      {"TV", kTvMainPage},
      {"guide", kTvEpgPage},
      {"music", kMusicMainPage},
      {"settings menus", kSettingMainPage},
      {"settings", kSettingStoragePage},
      {"dish", kSettingDvbsMotorPage},
      {"wizard", kSettingWizardSourcePage},
      {"radio", kRadioMainPage},
      {"radio text (RDS)", kRadioFmRdsPage},
      {"channel details", kSettingDtvProgInfoPage},
      {"picture settings", kSettingAtvCfgColorPage},
      {"scan", kSettingDtvFreqScanPage},
      {"satellite scan (its dish motor's pictures)", kSettingDvbsFreqScanPage},
      {"video library", kVideoMainPage},
  };
  const std::u16string product = page_testing::kProductKey;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.host);
    Stored before;
    ReadTree(product, &before);
    if (c.pageId == kMainPage) {
      ASSERT_NO_FATAL_FAILURE(OpenPages(frame_.get(), factory_, kMainPage));
    } else {
      if (!linker_->ActivatePage(c.pageId, nullptr)) { ADD_FAILURE() << "not opened"; continue; }
    }
    PumpBounded();
    ASSERT_NE(Active(), nullptr);
    ASSERT_EQ(ActiveId(), c.pageId);
    EXPECT_TRUE(Active()->SaysNoFramePart());
    EXPECT_TRUE(WordsInBand()) << "the words are on the page";
    // As OK and leaving the page would store.
    Active()->Save();
    if (c.pageId != kMainPage) {
      ASSERT_TRUE(linker_->ActivatePreviousPage());
      ASSERT_EQ(ActiveId(), kMainPage);
    }
    PumpBounded();
    Stored after;
    ReadTree(product, &after);
    for (const auto& [name, bytes] : after) {
      const auto was = before.find(name);
      EXPECT_TRUE(was != before.end() && was->second == bytes) << "stored: " << Narrow(name);
    }
  }
}

// A page that refuses to open is taken down as any page leaving is: its Deactivate runs on
// whatever part of it was made. Every page of the program takes it before it was ever activated,
// and stores nothing there.
TEST_F(PageWithoutPartTest, EveryPageTakesItsDeactivateBeforeItWasActivatedAndStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenPages(frame_.get(), factory_, skin::page::kMainPage));
  Stored before;
  ReadTree(page_testing::kProductKey, &before);
  for (const PageTableRow& row : PageFactory::Table()) {
    SCOPED_TRACE(row.requestedId);
    CVylPage* page = factory_.Create(row.requestedId, linker_.get());
    ASSERT_NE(page, nullptr);
    page->Deactivate();
    delete page;
  }
  PumpBounded();
  Stored after;
  ReadTree(page_testing::kProductKey, &after);
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    EXPECT_TRUE(was != before.end() && was->second == bytes) << "stored: " << Narrow(name);
  }
}

}  // namespace page_without_part_test
