/*
 * Ties page class names, given as strings, to small functions that build the page on the heap, so
 * the factory can create a page without knowing its type. Each maker passes on the page id and
 * linker from the factory's arguments and returns the page as a base pointer; one maker also reads
 * an extra value to choose between two variants.
 */
#include "player/pages/settings_av/picture/register_picture_pages.h"

#include <new>

#include "player/pages/settings_av/picture/cfg_color_page.h"
#include "player/pages/settings_av/picture/setting_audio_source_pages.h"
#include "player/pages/settings_av/picture/setting_loopback_audio_page.h"
#include "player/pages/settings_av/picture/setting_snapshot_page.h"
#include "player/pages/settings_av/picture/setting_storage_page.h"
#include "player/pages/settings_av/picture/setting_timeshift_pages.h"
#include "player/pages/settings_av/picture/setting_tv_menus.h"
#include "player/pages/settings_av/picture/setting_tv_more_page.h"
#include "player/pages/settings_av/picture/setting_video_page.h"
#include "player/ui/pages/page_factory.h"

namespace {

template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  // The nothrow form gives null when memory runs out, so a maker's result has to be tested before
  // use.
  return new (std::nothrow) Page(args.pageId, args.linker);
}

// Page 127 is the analog colour page's HD variant, under page 45's layout.
CVylPage* MakeAnalogColorPage(const PageMakeArgs& args) {
  // A value1 of 1 makes the HD variant and any other value the standard one; the page id has no
  // say in it here.
  return new (std::nothrow) CSettingAtvCfgColorPage(args.pageId, args.linker, args.value1 == 1);
}

}  // namespace

void RegisterSettingsAvPicturePages(PageFactory& factory) {
  factory.Register("CSettingSnapshotPage", Make<CSettingSnapshotPage>);
  factory.Register("CSettingStoragePage", Make<CSettingStoragePage>);
  factory.Register("CSettingVideoPage", Make<CSettingVideoPage>);
  factory.Register("CSettingCfgTimeshiftPage", Make<CSettingCfgTimeshiftPage>);
  factory.Register("CSettingHdCfgTimeshiftPage", Make<CSettingHdCfgTimeshiftPage>);
  factory.Register("CSettingTvMorePage", Make<CSettingTvMorePage>);
  // Has its own maker because the constructor takes a third argument, which the template does not
  // pass.
  factory.Register("CSettingAtvCfgColorPage", MakeAnalogColorPage);
  factory.Register("CSettingDtvCfgColorPage", Make<CSettingDtvCfgColorPage>);
  factory.Register("CSettingSDAudioPage", Make<CSettingSDAudioPage>);
  factory.Register("CSettingHDAudioPage", Make<CSettingHDAudioPage>);
  factory.Register("CSettingLoopbackAudioPage", Make<CSettingLoopbackAudioPage>);
  factory.Register("CSettingTvPage", Make<CSettingTvPage>);
  factory.Register("CSettingRadioMainPage", Make<CSettingRadioMainPage>);
  factory.Register("CSettingRadioPage", Make<CSettingRadioPage>);
}
