#include "player/pages/scan/cable/register_cable_pages.h"

#include <new>

#include "player/pages/scan/cable/dvbc_scan_page.h"
#include "player/pages/scan/cable/dvbc_scan_setting_page.h"
#include "player/pages/scan/cable/dvbc_signal_page.h"
#include "player/ui/pages/page_factory.h"

namespace {
template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  return new (std::nothrow) Page(args.pageId, args.linker);
}
}  // namespace

void RegisterCableScanPages(PageFactory& factory) {
  // 162 and 163 share the class; the page id says which kind of service the page shows.
  factory.Register("CSettingDvbcFreqScanPage", Make<CSettingDvbcFreqScanPage>);
  factory.Register("CSettingDVBCFreqScanSettingPage", Make<CSettingDVBCFreqScanSettingPage>);
  factory.Register("CSettingDvbcSignalPage", Make<CSettingDvbcSignalPage>);
}
