// CEnumPIDMap, CEnumStreamIdMap: a snapshot of one demultiplexer pin's PID or stream-id mappings.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cenumbase.h"
#include "platform/dshow/core/stock_interfaces.h"

using CEnumPIDMap = CEnumSnapshot<IEnumPIDMap, PID_MAP>;
using CEnumStreamIdMap = CEnumSnapshot<IEnumStreamIdMap, STREAM_ID_MAP>;

CORVEXA_EXPORT_END
