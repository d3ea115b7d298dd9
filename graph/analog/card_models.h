// Card-model tests the analog operations branch on.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "platform/win32/types.h"

// True when the card model is one of `ids`.
inline bool IsCard(LONG id, std::initializer_list<LONG> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
