// CEnumGUID: a snapshot list of identifiers handed out one by one.
#pragma once

#include "platform/dshow/cenumbase.h"
#include "platform/dshow/graph_interfaces.h"

using CEnumGUID = CEnumSnapshot<IEnumGUID, GUID>;
