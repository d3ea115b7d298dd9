// Filter registration: records in the registry store that intelligent connect reads, and the
// module helpers behind DllRegisterServer / DllUnregisterServer / DllGetClassObject.
#pragma once

#include "platform/dshow/setup_records.h"

// Writes (bRegister) or removes the filter's record through the filter mapper.
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* pSetup, bool bRegister);
