// What the picture-settings page tests share: the settings test frame of the general settings'
// tests, which is also the pages' picture host here (capture-only flag, the re-tunes it was asked
// for), a factory with every settings page, and typing into fields as the fields tell the page.
#pragma once

#include <string>
#include <vector>

#include "player/pages/settings_av/picture/av_page_host.h"
#include "player/pages/settings_general/tests/settings_fixture.h"

namespace av_testing {

class AvFrame : public settings_testing::SettingsFrame, public IAvPageHost {
 public:
  using SettingsFrame::SettingsFrame;
  IAvPageHost* GetAvPageHost() override { return this; }
  bool IsCaptureOnlyMachine() override { return captureOnly; }
  bool ReselectSourceAndPreview(const ShownSource& source, const RECT&) override {
    calls.push_back("ReselectSourceAndPreview");
    reselected.push_back(source.type);
    return true;
  }
  std::vector<int> reselected;  // the source types selected again
  bool captureOnly = false;
};

const PageFactory& AvFactory();

class AvPageTest : public settings_testing::SettingsPageTest {
 protected:
  void SetUp() override;
  // The skin and the frame with page `basePage` (0: none) at the bottom of the stack.
  void OpenAv(int basePage = 32, int aspect = 0);
  AvFrame& Frame() { return static_cast<AvFrame&>(*frame_); }
  // Types into a field and leaves it, as the field tells its parent.
  void Type(int id, const char16_t* text);
  std::u16string StoredText(const char16_t* subkey, const char16_t* name) const;
  // A folder of the test's own under its home.
  std::u16string MakeFolder(const char* name) const;
};

}  // namespace av_testing
