#include "player/shell/accelerators.h"

#include "platform/user/input.h"
#include "platform/user/message.h"

namespace {
using A = FrameAccelerator;
constexpr BYTE S = A::kShift, C = A::kControl, L = A::kAlt;
constexpr WORD kOemPlus = 0xBB, kOemMinus = 0xBD;

constexpr FrameAccelerator kTable[] = {
    {true, 0, u'0', 32801}, {true, 0, u'1', 32802}, {true, 0, u'2', 32803}, {true, 0, u'3', 32804},
    {true, 0, u'4', 32805}, {true, 0, u'5', 32806}, {true, 0, u'6', 32807}, {true, 0, u'7', 32808},
    {true, 0, u'8', 32809}, {true, 0, u'9', 32810},
    {false, C | S, 'A', 32792}, {false, C, 'A', 32793}, {false, 0, VK_BACK, 32800}, {false, L, 'B', 32819},
    {false, 0, VK_NEXT, 32812}, {false, 0, VK_PRIOR, 32811}, {true, 0, u'/', 32824}, {true, 0, u'.', 32827},
    {false, C | S, 'F', 32784}, {false, L, 'G', 32817}, {false, C, 'G', 32773}, {false, L, VK_HOME, 32771},
    {false, C | S, 'T', 32774}, {false, C, 'L', 32791}, {false, 0, kOemMinus, 32834}, {true, 0, u'-', 32822},
    {true, 0, u'*', 32823}, {false, 0, VK_F8, 32820}, {false, C | S, 'M', 32826}, {false, C, 'M', 32776},
    {false, C, 'I', 32778}, {false, C, 'F', 32786}, {false, C, 'T', 32775}, {false, C, 'E', 32779},
    {false, C | S, 'N', 32788}, {false, C, 'D', 32772}, {false, C, 'P', 32781}, {false, L, 'M', 32797},
    {false, C | S, 'P', 32780}, {false, 0, kOemPlus, 32833}, {true, 0, u'+', 32821}, {false, L, 'P', 32795},
    {false, C | S, 'R', 32787}, {false, C, 'R', 32783}, {false, C, 'O', 32777}, {false, L, 'R', 32816},
    {false, C | S, 'D', 32785}, {false, L, 'S', 32796}, {false, L | S, 'S', 32799}, {false, C, 'N', 32789},
    {false, C | S, 'C', 32815}, {false, C, 'S', 32782}, {false, L, 'T', 32798}, {false, C | S, 'S', 32790},
    {false, 0, VK_F9, 32814}, {false, 0, VK_F10, 32813}, {false, L, 'Y', 32818}, {false, 0, VK_ESCAPE, 32835},
    // The framework's edit and pane commands: the frame has no handler, the keys are consumed.
    {false, C, 'C', 57634}, {false, C, 'X', 57635}, {false, C, 'V', 57637}, {false, L, VK_BACK, 57643},
    {false, C, 'Z', 57643}, {false, 0, VK_F6, 57680}, {false, S, VK_F6, 57681},
};

}  // namespace

BYTE FrameModifiers() {
  BYTE mask = 0;
  if (GetKeyState(VK_SHIFT) < 0) mask |= A::kShift;
  if (GetKeyState(VK_CONTROL) < 0) mask |= A::kControl;
  if (GetKeyState(VK_MENU) < 0) mask |= A::kAlt;
  return mask;
}

std::span<const FrameAccelerator> FrameAccelerators() { return kTable; }

WORD MatchAccelerator(UINT message, WPARAM key, BYTE modifiers) {
  const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool character = message == WM_CHAR || message == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  for (const FrameAccelerator& entry : kTable) {
    if (entry.character != character || entry.key != key) continue;
    // A character entry stands for the character whatever produced it.
    if (!entry.character && entry.modifiers != modifiers) continue;
    return entry.command;
  }
  return 0;
}

BOOL TranslateFrameAccelerator(HWND window, const MSG* msg) {
  if (msg == nullptr || msg->hwnd != window) return FALSE;
  const WORD command = MatchAccelerator(msg->message, msg->wParam, FrameModifiers());
  if (command == 0) return FALSE;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  return TRUE;
}
