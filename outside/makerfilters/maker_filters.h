// Registration of the maker-filter stand-ins in this process (see README.md for which class is
// real and which records).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

// Registers every class this library serves, once per process; later calls do nothing.
// Callers then create them with CoCreateInstance. The first registration of a class in a
// process is the one served, so register these before anything else that serves the same class.
HRESULT RegisterMakerFilters();

// Serves `clsid` with a recording stand-in answering `iids` (for a class whose real filter lives
// elsewhere, or to replace one of ours in a test); it takes effect when nothing served the class
// before. The class's scripts apply as to every stand-in.
HRESULT RegisterRecordingStandIn(const CLSID& clsid, const std::vector<IID>& iids);

// The private interfaces the recording stand-in of `clsid` answers when this library serves it
// (empty for a class it does not know).
std::vector<IID> MakerStandInInterfaces(const CLSID& clsid);

CORVEXA_EXPORT_END
