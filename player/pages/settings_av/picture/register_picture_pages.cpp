#include "player/pages/settings_av/picture/register_picture_pages.h"

#include <new>

#include "player/pages/settings_av/picture/setting_snapshot_page.h"
#include "player/pages/settings_av/picture/setting_storage_page.h"
#include "player/pages/settings_av/picture/setting_timeshift_pages.h"
#include "player/pages/settings_av/picture/setting_tv_more_page.h"
#include "player/pages/settings_av/picture/setting_video_page.h"
#include "player/ui/pages/page_factory.h"

namespace {

template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  return new (std::nothrow) Page(args.pageId, args.linker);
}

}  // namespace

void RegisterSettingsAvPicturePages(PageFactory& factory) {
  factory.Register("CSettingSnapshotPage", Make<CSettingSnapshotPage>);
  factory.Register("CSettingStoragePage", Make<CSettingStoragePage>);
  factory.Register("CSettingVideoPage", Make<CSettingVideoPage>);
  factory.Register("CSettingCfgTimeshiftPage", Make<CSettingCfgTimeshiftPage>);
  factory.Register("CSettingHdCfgTimeshiftPage", Make<CSettingHdCfgTimeshiftPage>);
  factory.Register("CSettingTvMorePage", Make<CSettingTvMorePage>);
}
