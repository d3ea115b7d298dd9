/*
 * Connects page class names with the functions that create the pages. The factory stores one maker
 * per name and later calls it with the page id, the linker and further values. Most classes here
 * share a template maker, while the rating page has its own because its constructor takes one more
 * argument. The settings menus are added by their own function at the end.
 */
#include "player/pages/settings_general/register_settings_general.h"

#include <new>

#include "player/pages/settings_general/setting_cc_adv_page.h"
#include "player/pages/settings_general/setting_cc_page.h"
#include "player/pages/settings_general/setting_parental_control_adv_page.h"
#include "player/pages/settings_general/setting_parental_control_page.h"
#include "player/pages/settings_general/setting_parental_menus.h"
#include "player/pages/settings_general/setting_parental_pw_page.h"
#include "player/pages/settings_general/setting_pic_page.h"
#include "player/pages/settings_general/setting_fm_au_mode_page.h"
#include "player/pages/settings_general/setting_prog_info_pages.h"
#include "player/pages/settings_general/setting_program_group_name_page.h"
#include "player/pages/settings_general/setting_program_group_page.h"
#include "player/ui/pages/page_factory.h"
// general: the settings menus
#include "player/pages/settings_general/menus/register_settings_menus.h"

namespace {
// Fits a page whose constructor takes just the id and the linker; each class gets its own
// instance, whose address is what the factory receives.
template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  // A failed allocation gives null instead of throwing, so a maker's caller has to expect null.
  return new (std::nothrow) Page(args.pageId, args.linker);
}
CVylPage* MakeRatingPage(const PageMakeArgs& args) {
  // value1 reaches the page only through this maker; the template would drop it.
  return new (std::nothrow) CSettingParentalControlPage(args.pageId, args.linker, args.value1);
}
}  // namespace

void RegisterSettingsGeneralPages(PageFactory& factory) {
  factory.Register("CSettingParentalControlPWPage", Make<CSettingParentalControlPWPage>);
  factory.Register("CSettingParentalControlPage", MakeRatingPage);
  factory.Register("CSettingParentalControlAdvPage", Make<CSettingParentalControlAdvPage>);
  factory.Register("CSettingParentalControlItemsPage", Make<CSettingParentalControlItemsPage>);
  factory.Register("CSettingParentalControlDownloadRRTPage", Make<CSettingParentalControlDownloadRRTPage>);
  factory.Register("CSettingCCPage", Make<CSettingCCPage>);
  factory.Register("CSettingCCAdvPage", Make<CSettingCCAdvPage>);
  factory.Register("CSettingFmAuModePage", Make<CSettingFmAuModePage>);
  factory.Register("CSettingAtvProgInfoPage", Make<CSettingAtvProgInfoPage>);
  factory.Register("CSettingDtvProgInfoPage", Make<CSettingDtvProgInfoPage>);
  factory.Register("CSettingProgramGroupPage", Make<CSettingProgramGroupPage>);
  factory.Register("CSettingProgramGroupNamePage", Make<CSettingProgramGroupNamePage>);
  factory.Register("CSettingPicPage", Make<CSettingPicPage>);
  // general: the settings menus
  RegisterSettingsMenuPages(factory);
}
