/*
 * Ties page class names, given as strings, to functions that build the page from a PageMakeArgs.
 * RegisterScanPages enters the broadcast and FM pages itself and then lets the cable, satellite
 * and import groups add theirs to the same factory. The makers are templates, so a page with the
 * usual constructor of page id and linker needs one more line here and no function of its own.
 */
#include "player/pages/scan/register_scan_pages.h"

#include <new>

#include "player/pages/scan/atsc_scan_page.h"
#include "player/pages/scan/atv_scan_page.h"
#include "player/pages/scan/cable/register_cable_pages.h"  // cable
#include "player/pages/scan/sat_scan/register_sat_scan_pages.h"  // sat_scan
#include "player/pages/scan/import/register_import_pages.h"  // import
#include "player/pages/scan/dtv_scan_page.h"
#include "player/pages/scan/fm_scan_page.h"
#include "player/pages/scan/signal_page.h"
#include "player/ui/pages/page_factory.h"

namespace {
template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  // With nothrow a failed allocation gives null instead of an exception.
  return new (std::nothrow) Page(args.pageId, args.linker);
}
// DVB-T and DMB-TH share the page id; the row's value is the source.
template <class Page>
CVylPage* MakeTerrestrial(const PageMakeArgs& args) {
  // Only 10 is passed on as it is; every other value, 0 included, becomes 5.
  return new (std::nothrow) Page(args.pageId, args.linker, args.value1 == 10 ? 10 : 5);
}
}  // namespace

void RegisterScanPages(PageFactory& factory) {
  factory.Register("CSettingAtscFreqScanPage", Make<CSettingAtscFreqScanPage>);
  factory.Register("CSettingAtscRadioFreqScanPage", Make<CSettingAtscRadioFreqScanPage>);
  factory.Register("CSettingAtscSignalPage", Make<CSettingAtscSignalPage>);
  factory.Register("CSettingDtvFreqScanPage", MakeTerrestrial<CSettingDtvFreqScanPage>);
  factory.Register("CSettingDtvRadioFreqScanPage", MakeTerrestrial<CSettingDtvRadioFreqScanPage>);
  factory.Register("CSettingDtvSignalPage", Make<CSettingDtvSignalPage>);
  factory.Register("CSettingAtvFreqScanPage", Make<CSettingAtvFreqScanPage>);
  factory.Register("CSettingAtvSignalPage", Make<CSettingAtvSignalPage>);
  factory.Register("CSettingFmFreqScanPage", Make<CSettingFmFreqScanPage>);
  RegisterCableScanPages(factory);  // cable
  RegisterSatScanPages(factory);    // sat_scan
  RegisterImportPages(factory);     // import
}
