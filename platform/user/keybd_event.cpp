/*
 * Packs one key event into a zeroed INPUT and passes it to SendInput as a single record.
 */
#include "platform/user/input.h"

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = scanCode;
  input.ki.dwFlags = flags;
  input.ki.dwExtraInfo = extraInfo;
  SendInput(1, &input, sizeof input);
}
