// The teletext character set of a country (both graph objects' teletext country setting).
#pragma once

#include "platform/win32/types.h"

// The character-set index of a three-letter country code (exact, case-sensitive); 0 for a code
// not in the table or null.
LONG TeletextCountryToCharset(LPCWSTR country);
