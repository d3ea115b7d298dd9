// ZelkIPSink: the module's class table, the filter's registration record and its exports.
#include "filters/ipsink/IPFilterPage.h"
#include "filters/ipsink/IPSinkFilter.h"
#include "filters/ipsink/IPSinkStatsPage.h"
#include "platform/dshow/base/registration.h"

namespace {

// A null major type and subtype act as wildcards in the registration: the pin is listed for any
// media.
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&GUID_NULL, &GUID_NULL}};

const AMOVIESETUP_PIN kPins[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, kPinTypes}};

const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_IPSink, u"Corvexa IP Sink", 0x200000, 1, kPins};

// Only the filter carries a setup record; the two pages are registered as plain classes. The count
// given to the export macro below must match this table.
const CFactoryTemplate kTemplates[] = {
    {u"Corvexa IP Sink", &CLSID_IPSink, &CIPSinkFilter::CreateInstance, nullptr, &kFilterSetup},
    {u"Corvexa IP Sink Property Page", &CLSID_IPSinkStatsPage, &CIPSinkStatsPage::CreateInstance, nullptr, nullptr},
    {u"IP Filter Page", &CLSID_IPFilterPage, &CIPFilterPage::CreateInstance, nullptr, nullptr},
};

}  // namespace

CORVEXA_FILTER_MODULE_EXPORTS(kTemplates, 3)
