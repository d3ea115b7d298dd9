/*
 * Hands the page factory a maker function for each settings page, keyed by class name. A maker
 * takes the page id and linker from its arguments and returns a new page; the systems page also
 * takes a choice from value1. Registering builds no page: that happens when a maker is called.
 */
#include "player/pages/settings_general/menus/register_settings_menus.h"

#include <new>

#include "player/pages/settings_general/menus/about_page.h"
#include "player/pages/settings_general/menus/cam_module_page.h"
#include "player/pages/settings_general/menus/change_device_page.h"
#include "player/pages/settings_general/menus/dtv_systems_page.h"
#include "player/pages/settings_general/menus/gen_more_page.h"
#include "player/pages/settings_general/menus/latency_page.h"
#include "player/pages/settings_general/menus/setting_main_page.h"
#include "player/pages/settings_general/menus/source_menus.h"
#include "player/ui/pages/page_factory.h"

namespace {
// Fits pages that can be constructed from just the page id and the linker. A failed allocation
// gives null instead of an exception, so the caller of a maker has to check; the maker itself
// keeps no pointer.
template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  return new (std::nothrow) Page(args.pageId, args.linker);
}
CVylPage* MakeSystemsPage(const PageMakeArgs& args) {
  // Anything but 1 in value1, such as 0 or 2, becomes 0.
  return new (std::nothrow) CSettingDtvSystemsPage(args.pageId, args.linker, args.value1 == 1 ? 1 : 0);
}
}  // namespace

void RegisterSettingsMenuPages(PageFactory& factory) {
  // The string is the key the maker is registered under, so it has to stay the same as the name
  // pages are asked for by.
  factory.Register("CSettingMainPage", Make<CSettingMainPage>);
  factory.Register("CSettingGeneralPage", Make<CSettingGeneralPage>);
  factory.Register("CSettingCapturePage", Make<CSettingCapturePage>);
  factory.Register("CSettingAtvPage", Make<CSettingAtvPage>);
  factory.Register("CSettingHDPage", Make<CSettingHDPage>);
  factory.Register("CSettingDtvPage", Make<CSettingDtvPage>);
  factory.Register("CSettingCfgFMPage", Make<CSettingCfgFMPage>);
  factory.Register("CSettingCfgDigitalRadioPage", Make<CSettingCfgDigitalRadioPage>);
  factory.Register("CSettingDtvSystemsPage", MakeSystemsPage);
  factory.Register("CSettingDtvCamModulePage", Make<CSettingDtvCamModulePage>);
  factory.Register("CSettingAtvLatencyTimePage", Make<CSettingAtvLatencyTimePage>);
  factory.Register("CSettingGenMorePage", Make<CSettingGenMorePage>);
  factory.Register("CSettingChangeDevicePage", Make<CSettingChangeDevicePage>);
  factory.Register("CSettingAboutPage", Make<CSettingAboutPage>);
}
