// The MMI data of a CI module as the two CI interfaces hand it over: a menu, a list or an
// enquiry, its texts in 256-byte slots (UTF-8, zero-terminated when shorter than the slot).
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

#pragma pack(push, 1)

// The maker's own interface.
struct ZelkCaMmiRecord {
  BYTE kind;          // 2 menu, 3 list, 5 enquiry
  BYTE unused[5];
  BYTE headerCount;   // menu and list: header texts 0-3; enquiry: flags, bit 7 a blind answer
  BYTE choiceCount;   // menu and list: choices; enquiry: expected answer length (0: none sent)
  char texts[128][256];  // 0 title or prompt, 1 subtitle, 2 bottom text, 3 on the choices
};

// The second interface, kept by the main window.
struct SnakeCaMmiRecord {
  BYTE unused[4];
  INT kind;           // 1 enquiry; other nonzero values a menu or list with three header texts
  INT choiceCount;
  BYTE expectedLength;
  BYTE unused2[11];
  char texts[128][256];
  BYTE unused3[4];
};

#pragma pack(pop)

static_assert(sizeof(ZelkCaMmiRecord) == 32776);
static_assert(offsetof(ZelkCaMmiRecord, headerCount) == 6);
static_assert(offsetof(ZelkCaMmiRecord, texts) == 8);
static_assert(sizeof(SnakeCaMmiRecord) == 32796);
static_assert(offsetof(SnakeCaMmiRecord, kind) == 4);
static_assert(offsetof(SnakeCaMmiRecord, choiceCount) == 8);
static_assert(offsetof(SnakeCaMmiRecord, expectedLength) == 12);
static_assert(offsetof(SnakeCaMmiRecord, texts) == 24);

// Slots 3 to 127 hold the choices: no record names more, whatever its count says.
inline constexpr int kMaxCamChoices = 125;
