// The writers a split of either graph object hands the next name to, taken from the object's two
// filter catalogues.
#pragma once

#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/msfilters.h"
#include "graph/core/record_series.h"

// The catalogues keep their references for the mode's life, so the raw pointers stay valid as
// long as the caller's use of the writers.
RecordWriters RecordWritersOf(CCorvexaFilters& maker, CMSFilters& stock);
