/*
 * Registers a maker for each satellite scan page under its class name, so that the factory can
 * create pages by name.
 */
#include "player/pages/scan/sat_scan/register_sat_scan_pages.h"

#include <new>

#include "player/pages/scan/sat_scan/dvbs_scan_page.h"
#include "player/pages/scan/sat_scan/motor_select_page.h"
#include "player/ui/pages/page_factory.h"

namespace {
template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  // A failed allocation gives a null pointer instead of throwing.
  return new (std::nothrow) Page(args.pageId, args.linker);
}
}  // namespace

void RegisterSatScanPages(PageFactory& factory) {
  factory.Register("CSettingDvbsFreqScanPage", Make<CSettingDvbsFreqScanPage>);
  factory.Register("CSettingDvbsRadioFreqScanPage", Make<CSettingDvbsRadioFreqScanPage>);
  // 167 television, 170 radio.
  factory.Register("CSettingDvbsMotorSelectSatellitePage", [](const PageMakeArgs& args) -> CVylPage* {
    // Make passes two arguments, but this constructor also needs the radio flag, taken from the
    // page id.
    return new (std::nothrow) CSettingDvbsMotorSelectSatellitePage(args.pageId, args.linker, args.pageId == 170);
  });
}
