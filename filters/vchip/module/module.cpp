// kbxvchipd: the module's class table, the filter's registration record and its exports.
#include "filters/vchip/VChipDecoderFilter.h"
#include "filters/vchip/VChipDecoderProp.h"
#include "platform/dshow/base/registration.h"

namespace {

// Null GUIDs register the pin for any major type and subtype.
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&GUID_NULL, &GUID_NULL}};

const AMOVIESETUP_PIN kPins[] = {{u"CC", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"Output", 1, kPinTypes}};

const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_VChipDecoder, u"Corvexa VChip Decoder", 0x200000, 1, kPins};

// Only the filter's entry carries a registration record; the property page has none, so it gets no
// filter data.
const CFactoryTemplate kTemplates[] = {
    {u"Corvexa VChip Decoder", &CLSID_VChipDecoder, &CVChipDecoderFilter::CreateInstance, nullptr, &kFilterSetup},
    {u"Corvexa VChip Decoder Property", &CLSID_VChipDecoderProp, &CVChipDecoderProp::CreateInstance, nullptr,
     nullptr},
};

}  // namespace

// The 2 is the entry count of kTemplates; change both together.
CORVEXA_FILTER_MODULE_EXPORTS(kTemplates, 2)
