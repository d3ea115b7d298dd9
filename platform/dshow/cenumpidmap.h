// CEnumPIDMap: a snapshot of one demultiplexer pin's PID mappings.
#pragma once

#include "platform/dshow/cenumbase.h"
#include "platform/dshow/stock_interfaces.h"

using CEnumPIDMap = CEnumSnapshot<IEnumPIDMap, PID_MAP>;
