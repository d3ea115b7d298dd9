// kbxfilesrc: the module's class table, the filter's registration record and its exports.
#include "filters/filesource/TsFileProp.h"
#include "filters/filesource/TsFileSource.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/core/uuids.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT}};

// The four flags read not rendered, output, not zero, not many, so the output flag is the one set
// in the registered record.
const AMOVIESETUP_PIN kPins[] = {{u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, kPinTypes}};

const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_TsFileSource, u"Corvexa Push File Source", 0x200000, 1, kPins};

// The export line below repeats the number of entries, so a class added here must raise that 2 as
// well.
const CFactoryTemplate kTemplates[] = {
    {u"Corvexa Push File Source", &CLSID_TsFileSource, &CTsFileSource::CreateInstance, nullptr, &kFilterSetup},
    {u"File Props", &CLSID_TsFileProp, &CTsFileProp::CreateInstance, nullptr, nullptr},
};

}  // namespace

CORVEXA_FILTER_MODULE_EXPORTS(kTemplates, 2)
