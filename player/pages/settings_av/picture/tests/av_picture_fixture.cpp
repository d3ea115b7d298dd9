/*
 * Puts settings pages on a test frame and drives them as a user would. SetUp first empties the
 * test's home folder, then OpenAv loads the skin, builds the frame and opens the requested page
 * from one shared factory. Type and StoredText then work on that state: one enters text into the
 * open page, the other reads back what a save left in the registry.
 */
#include "player/pages/settings_av/picture/tests/av_picture_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/win32/utf.h"
#include "player/pages/media/media_pages.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_general/register_settings_general.h"

namespace av_testing {

const PageFactory& AvFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterSettingsGeneralPages(f);
    RegisterMediaPages(f);
    RegisterSettingsAvPages(f);
    return f;
  }();
  return factory;
}

void AvPageTest::OpenAv(int basePage, int aspect) {
  OpenSkin(SKIN_APP_FOLDER, aspect, 1033);
  // A fatal assertion inside OpenSkin returns only from OpenSkin, so without this check the frame
  // would be built on a skin that failed to load.
  if (HasFatalFailure()) return;
  const SIZE size = FrameSize(aspect);
  auto frame = std::make_unique<AvFrame>(holder_.get(), size.cx, size.cy);
  // Set through the local pointer, before ownership moves to the base-typed frame_.
  frame->aspectIndex = aspect;
  frame->store = store_.get();
  frame_ = std::move(frame);
  OpenPages(frame_.get(), AvFactory(), basePage);
}

void AvPageTest::Type(int id, const char16_t* text) {
  CWnd* edit = Ctrl(id);
  ASSERT_NE(edit, nullptr) << id;
  edit->SetWindowText(text);
  // EN_KILLFOCUS is sent by hand because setting the text does not move the focus.
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
  settings_testing::PumpMessages();
}

std::u16string AvPageTest::StoredText(const char16_t* subkey, const char16_t* name) const {
  const auto bytes = RawValue(subkey, name);
  std::u16string text(bytes.size() / 2, u'\0');
  // An odd last byte is dropped, and trailing terminators are cut below.
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

std::u16string AvPageTest::MakeFolder(const char* name) const {
  const std::filesystem::path path = std::filesystem::path(std::getenv("CORVEXA_HOME")) / name;
  std::filesystem::create_directories(path);
  return Utf8ToUtf16(path.string());
}

void AvPageTest::SetUp() {
  SettingsPageTest::SetUp();
  // The user's special folders (videos, pictures, documents) live in a home of the test's own.
  const std::filesystem::path home = std::filesystem::path(std::getenv("CORVEXA_HOME")) / "home";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  // Left set, these could lead the folders away from the new home.
  for (const char* name : {"XDG_VIDEOS_DIR", "XDG_PICTURES_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"}) unsetenv(name);
}

}  // namespace av_testing
