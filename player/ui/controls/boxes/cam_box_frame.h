// What the CAM menu box needs of the main window: its resource holder, which CI interface is in
// use, the second interface's current record, and the CI operations of the device wrapper. The
// main window answers it over CVylControl; tests answer it with a recording stand-in.
#pragma once

#include "platform/win32/types.h"

class CResHolder;
struct SnakeCaMmiRecord;

class CamBoxFrame {
 public:
  virtual ~CamBoxFrame() = default;

  virtual CResHolder* GetResHolder() = 0;
  // Nonzero while the maker's own CI interface is in use (asked at every action).
  virtual BOOL IsZelkCaInUse() = 0;
  // Copies the main window's current record of the second interface into `record`.
  virtual SnakeCaMmiRecord* GetSnakeCaRecord(SnakeCaMmiRecord* record) = 0;

  virtual INT ZelkCaCloseMenu(INT device, BYTE slot) = 0;
  // choice: 0 back, n the n-th choice.
  virtual INT ZelkCaSendSelectedChoice(INT device, BYTE slot, BYTE choice) = 0;
  // text: zero-terminated UTF-8; length: its bytes.
  virtual INT ZelkCaSendCurrentAnswerText(INT device, BYTE slot, const char* text, BYTE length) = 0;
  virtual INT SnakeCaCloseMmi(INT device) = 0;
  virtual INT SnakeCaSendSelectedChoice(INT device, BYTE choice) = 0;
  virtual INT SnakeCaSendCurrentAnswerText(INT device, const char* text, BYTE length) = 0;
};
