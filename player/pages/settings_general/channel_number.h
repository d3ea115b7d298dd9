// The channel-number rules the channel editing pages share: which typed numbers a source takes,
// and the exchange with the program that already holds a typed number.
#pragma once

#include "platform/mfc/cstring.h"

namespace KORVAN::PROGRAM {
class ProgramInfos;
}

namespace channel_edit {

enum class NumberKind {
  kAnalog,  // 1 to 158, one to three digits
  kAtsc,    // major.minor: 1 to 3 digits, an optional dot and digits, seven characters at most
  kOther,   // 1 to 9999
};

// Digits only (one dot for ATSC, after the first to third digit) and a leading value above 0.
bool AcceptChannelText(const CString& text, NumberKind kind);

// Where the typed number and the edited program's stored number sit in the list: `typedAt` the
// program whose "ch" is `typed`, else `oldAt` the one whose "ch" is `old`; a later match wins.
// -1 for none.
void FindSwapPositions(const KORVAN::PROGRAM::ProgramInfos& list, const CString& typed, const CString& old,
                       int* typedAt, int* oldAt);

// After the edited record took `typed`: with both positions set the program at `typedAt` gets
// `old` and the one at `oldAt` gets `typed`; `restore` then gives every program its "OrgChNo".
void ApplyNumbers(KORVAN::PROGRAM::ProgramInfos& list, int typedAt, int oldAt, const CString& typed, const CString& old,
                  bool restore);

}  // namespace channel_edit
