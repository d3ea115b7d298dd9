// CEnumGUID: a snapshot list of identifiers handed out one by one.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cenumbase.h"
#include "platform/dshow/core/graph_interfaces.h"

using CEnumGUID = CEnumSnapshot<IEnumGUID, GUID>;

CORVEXA_EXPORT_END
