// kbxts2: the module's class table, the filter's registration record and its exports.
#include "filters/timeshift/AVTimeShiftFilter.h"
#include "filters/timeshift/AVTimeShiftProperty.h"
#include "platform/dshow/base/registration.h"

namespace {

// GUID_NULL as both major type and subtype is DirectShow's wildcard, so the registration ties the
// pins to no format.
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&GUID_NULL, &GUID_NULL}};

const AMOVIESETUP_PIN kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"Output", 1, kPinTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, kPinTypes},
};

// The 2 is the number of entries in kPins and has to change with them.
const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_AVTimeShiftFilter, u"Corvexa TS-TimeShift", 0x200000, 2, kPins};

// The property page is no filter, so it carries no setup record.
const CFactoryTemplate kTemplates[] = {
    {u"Corvexa TS-TimeShift", &CLSID_AVTimeShiftFilter, &CAVTimeShiftFilter::CreateInstance, nullptr, &kFilterSetup},
    {u"Corvexa TS-TimeShift Property", &CLSID_AVTimeShiftProperty, &CAVTimeShiftProperty::CreateInstance, nullptr,
     nullptr},
};

}  // namespace

CORVEXA_FILTER_MODULE_EXPORTS(kTemplates, 2)
