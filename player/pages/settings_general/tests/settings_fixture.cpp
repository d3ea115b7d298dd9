/*
 * Builds and takes down what a settings page test runs on, in a fixed order. SetUp empties the
 * stored settings and starts a store; Open loads the skin, makes a frame of matching size, lends
 * it the store and opens the pages; TearDown undoes this in reverse. A test may call TearDown and
 * SetUp midway, but must then call Open again.
 */
#include "player/pages/settings_general/tests/settings_fixture.h"

#include "player/pages/media/media_pages.h"
#include "platform/win32/utf.h"

namespace settings_testing {

const PageFactory& SettingsFactory() {
  // Built on first use and shared by all tests, so the returned reference stays valid.
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterSettingsGeneralPages(f);
    RegisterMediaPages(f);  // the text-entry page the group pages type names on
    return f;
  }();
  return factory;
}

RatingRegionTable DownloadTable(int dimensions, int values) {
  RatingRegionTable table;
  table.region = 5;
  table.name = u"Region five";
  table.dimensionCount = dimensions;
  for (int d = 0; d < dimensions; ++d) {
    RatingDimension dimension;
    dimension.graduatedScale = d == 1 ? FALSE : TRUE;
    dimension.name.Format(u"Dimension %d", d);
    dimension.valueCount = values;
    for (int v = 0; v < values; ++v) {
      RatingValue value;
      value.abbreviation.Format(u"D%dV%d", d, v);
      value.text.Format(u"Dimension %d value %d", d, v);
      dimension.values.push_back(value);
    }
    table.dimensions.push_back(dimension);
  }
  return table;
}

void SettingsPageTest::SetUp() {
  static bool once = [] {
    MakeProcessHome("settings-general-pages");
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
  ResetStoredSettings();
  // A failed ASSERT inside a helper returns only from that helper, so the failure is checked here.
  if (HasFatalFailure()) return;
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
}

void SettingsPageTest::Open(int aspect, int language, int basePage) {
  OpenSkin(SKIN_APP_FOLDER, aspect, language);
  if (HasFatalFailure()) return;
  const SIZE size = FrameSize(aspect);
  frame_ = std::make_unique<SettingsFrame>(holder_.get(), size.cx, size.cy);
  frame_->language = language;
  frame_->aspectIndex = aspect;
  frame_->store = store_.get();
  OpenPages(frame_.get(), SettingsFactory(), basePage);
}

// The frame holds plain pointers to the skin holder and the store, so it goes before both.
void SettingsPageTest::TearDown() {
  ClosePages();
  frame_.reset();
  CloseSkin();
  store_.reset();
}

void SettingsPageTest::SetCountry(DWORD code) {
  // The device is made active first, so that the code stored under its key is the one in force.
  ASSERT_EQ(store_->SetActiveDevicePnpID(CString(u"Card")), ERROR_SUCCESS);
  SetRawDword(u"Device\\Card", u"CountryCode", code);
}

DWORD SettingsPageTest::Dword(const std::u16string& subkey, const char16_t* name) const {
  DWORD type = 0;
  const auto bytes = RawValue(subkey, name, &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << Utf16ToUtf8(name);
  EXPECT_EQ(bytes.size(), 4u) << Utf16ToUtf8(name);
  return PageTest::Dword(subkey, name);
}

}  // namespace settings_testing
