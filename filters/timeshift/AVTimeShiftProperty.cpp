/*
 * Shows and changes the time-shift engine's settings on a property page whose dialog is built in
 * code. OnConnect takes the engine's interface from the filter, and OnReceiveMessage turns window
 * messages into calls on it. Refresh copies the engine's settings into the controls, while OnSet
 * sends the edited buffer settings back. A timer moves the slider with the read position, and
 * letting go of the slider seeks; m_dragging keeps the two from working against each other.
 */
#include "filters/timeshift/AVTimeShiftProperty.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/win32/module.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/file.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"
#include "platform/win32/volume.h"

// The closing slash makes later prefix tests stop at a directory boundary: "/mnt/a/" does not
// match "/mnt/ab/file", and a path can be appended as it stands.
std::vector<std::string> LocalVolumeRoots() {
  std::vector<std::string> roots = LocalMountPoints();
  for (std::string& root : roots) {
    if (root.back() != '/') root += '/';
  }
  return roots;
}

void CAVTimeShiftProperty::RegisterResources(HINSTANCE module) {
  DialogTemplate d;
  d.style = WS_CHILD | DS_CONTROL;
  d.cx = 368, d.cy = 165;
  d.fontFace = u"Microsoft Sans Serif";
  d.pointSize = 8;
  // Positions and sizes are in dialog units, which scale with the dialog font, and are not pixels.
  // Controls the code never addresses share the id -1.
  auto item = [&](const char16_t* cls, INT id, const char16_t* text, DWORD style, SHORT x, SHORT y, SHORT cx,
                  SHORT cy) { d.items.push_back(DialogItem{cls, id, text, style, x, y, cx, cy}); };
  const DWORD shown = WS_VISIBLE;
  item(WC_BUTTON, -1, u"Buffer Setting", BS_GROUPBOX | shown, 7, 4, 354, 58);
  item(WC_STATIC, -1, u"Driver:", SS_LEFT | shown, 14, 18, 30, 8);
  item(WC_COMBOBOX, kDriveList, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP | shown, 48, 16, 150, 100);
  item(WC_STATIC, -1, u"BufferSize:", SS_LEFT | shown, 206, 18, 38, 8);
  item(WC_EDIT, kSizeEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | shown, 246, 16, 50, 12);
  item(WC_STATIC, -1, u"MB", SS_LEFT | shown, 300, 18, 14, 8);
  item(WC_STATIC, -1, u"Path:", SS_LEFT | shown, 14, 38, 30, 8);
  item(WC_EDIT, kPathEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | shown, 48, 36, 150, 12);
  item(WC_BUTTON, kKeepCheck, u"Save on Close", BS_AUTOCHECKBOX | WS_TABSTOP | shown, 206, 37, 64, 10);
  item(WC_BUTTON, kSetButton, u"Set", BS_PUSHBUTTON | WS_TABSTOP | shown, 304, 35, 50, 14);
  item(WC_BUTTON, -1, u"Media Seeking", BS_GROUPBOX | shown, 7, 66, 354, 36);
  item(TRACKBAR_CLASS, kSlider, u"Slider1", WS_TABSTOP | WS_GROUP | shown, 14, 78, 340, 18);
  item(WC_STATIC, -1, u"Forward/Backward:", SS_LEFT, 14, 104, 64, 8);
  item(WC_BUTTON, kBackwardButton, u"<<", BS_PUSHBUTTON | WS_DISABLED, 80, 102, 20, 12);
  item(WC_BUTTON, kForwardButton, u">>", BS_PUSHBUTTON | WS_DISABLED, 102, 102, 20, 12);
  item(WC_BUTTON, -1, u"Map or Unmap PID", BS_GROUPBOX | shown, 7, 106, 175, 52);
  item(WC_STATIC, -1, u"PIDs:", SS_LEFT | shown, 14, 124, 22, 8);
  item(WC_COMBOBOX, kPidList, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP | shown, 38, 122, 52, 100);
  item(WC_BUTTON, kMapButton, u"Map", BS_PUSHBUTTON | WS_TABSTOP | shown, 94, 121, 40, 14);
  item(WC_BUTTON, kUnmapButton, u"Unmap", BS_PUSHBUTTON | WS_TABSTOP | shown, 137, 121, 40, 14);
  item(WC_BUTTON, -1, u"Control", BS_GROUPBOX | shown, 186, 106, 175, 52);
  item(WC_BUTTON, kEnableCheck, u"Enable TimeShift", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | shown, 193, 123, 70,
       10);
  item(WC_BUTTON, kPauseButton, u"Pause", BS_PUSHBUTTON | WS_TABSTOP | shown, 268, 121, 42, 14);
  item(WC_BUTTON, kResumeButton, u"Resume", BS_PUSHBUTTON | WS_TABSTOP | shown, 313, 121, 42, 14);
  RegisterDialogTemplate(module, kDialogId, d);
  RegisterResourceString(module, kTitleStringId, u"AVTimeShiftProperty");
}

CUnknown* CAVTimeShiftProperty::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CAVTimeShiftProperty(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CAVTimeShiftProperty::CAVTimeShiftProperty(IUnknown* pUnkOuter, HRESULT* phr)
    : CBasePropertyPage("CAVTimeShiftProperty", pUnkOuter, kDialogId, kTitleStringId, ThisModule()) {
  static std::once_flag once;
  // The template has to exist before a page can create its dialog, and one registration serves
  // every page made later.
  std::call_once(once, [] { RegisterResources(ThisModule()); });
  if (phr) *phr = S_OK;
}

// Releases the engine even if the page was never disconnected.
CAVTimeShiftProperty::~CAVTimeShiftProperty() { OnDisconnect(); }

// The new interface is obtained before the old one is let go, so a failed call leaves the earlier
// connection in place. The reference from QueryInterface is kept until OnDisconnect.
HRESULT CAVTimeShiftProperty::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  IZelkTSTimeShifter* shifter = nullptr;
  if (FAILED(pUnknown->QueryInterface(IID_IZelkTSTimeShifter, reinterpret_cast<void**>(&shifter))) || !shifter)
    return E_NOINTERFACE;
  OnDisconnect();
  m_pShifter = shifter;
  return S_OK;
}

// Clearing the pointer makes a repeated call harmless, which OnConnect and the destructor rely on.
HRESULT CAVTimeShiftProperty::OnDisconnect() {
  if (m_pShifter) m_pShifter->Release();
  m_pShifter = nullptr;
  return S_OK;
}

// Counts the space available to the calling user in whole megabytes, rounded down: 3000000 bytes
// give 2. A failed query gives 0, which OnInitDialog treats as no room.
LONGLONG CAVTimeShiftProperty::FreeMB(const std::string& root) const {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(Utf8ToUtf16(root).c_str(), &available, nullptr, nullptr)) return 0;
  return static_cast<LONGLONG>(available.QuadPart / 1048576);
}

void CAVTimeShiftProperty::OnInitDialog(HWND dialog) {
  SendDlgItemMessageW(dialog, kSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, kSliderRange));
  m_roots.clear();
  for (const std::string& root : LocalVolumeRoots()) {
    if (static_cast<int>(m_roots.size()) == kMaxDrives) break;
    const LONGLONG free = FreeMB(root);
    if (free <= 0) break;  // the list ends at the first root with no room
    // The root and its list entry are added together, so an index in the drive list is also an
    // index into m_roots. Refresh and OnSet depend on this.
    m_roots.push_back(root);
    std::u16string item = Utf8ToUtf16(root + "  " + std::to_string(static_cast<DWORD>(free)) + "MB Available");
    SendDlgItemMessageW(dialog, kDriveList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  SendDlgItemMessageW(dialog, kDriveList, CB_SETCURSEL, 0, 0);
  // A transport stream PID has 13 bits, so the list runs from 0000 to 8191, and the entry at each
  // index is the PID of that number.
  for (int pid = 0; pid < 8192; ++pid) {
    char16_t text[8];
    char narrow[8];
    std::snprintf(narrow, sizeof narrow, "%04d", pid);
    for (int i = 0; i < 8; ++i) text[i] = static_cast<char16_t>(narrow[i]);
    SendDlgItemMessageW(dialog, kPidList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageW(dialog, kPidList, CB_SETCURSEL, 0, 0);
  Refresh();
  // Ticks every 100 ms and drives OnTimer until WM_DESTROY ends it.
  m_timerId = SetTimer(dialog, m_timerId, 100, nullptr);
}

// Needs both an engine and a window, so it does nothing before the dialog exists or after a
// disconnect.
void CAVTimeShiftProperty::Refresh() {
  HWND d = m_Dlg;
  if (!m_pShifter || !d) return;
  WCHAR name[kTSBufferPathChars] = {};
  // The structure points at name, so the engine's answer lands in that array.
  TSBufferFileInfo info{name, 0, 0};
  m_pShifter->GetBufferFile(&info);
  const std::string file = Utf16ToUtf8(name);
  // The path edit shows the name below its volume root (the longest root that holds it), and
  // that root is chosen in the drive list; a name under no listed root shows whole.
  size_t best = m_roots.size();
  // With the roots "/" and "/mnt/tv/", the file "/mnt/tv/buf.ts" matches both; the second is
  // longer, so it is chosen and the edit shows "buf.ts". A best equal to the number of roots means
  // none has matched yet.
  for (size_t i = 0; i < m_roots.size(); ++i) {
    const std::string& root = m_roots[i];
    if (file.size() > root.size() && file.compare(0, root.size(), root) == 0 &&
        (best == m_roots.size() || root.size() > m_roots[best].size())) {
      best = i;
    }
  }
  if (best < m_roots.size()) {
    SendDlgItemMessageW(d, kDriveList, CB_SETCURSEL, best, 0);
    SetDlgItemTextW(d, kPathEdit, Utf8ToUtf16(file.substr(m_roots[best].size())).c_str());
  } else {
    SetDlgItemTextW(d, kPathEdit, Utf8ToUtf16(file).c_str());
  }
  SetDlgItemInt(d, kSizeEdit, static_cast<UINT>(static_cast<DWORD>(info.sizeMB)), FALSE);
  CheckDlgButton(d, kKeepCheck, info.keep ? BST_CHECKED : BST_UNCHECKED);
  BYTE enabled = 0;
  m_pShifter->GetTimeShiftEnable(&enabled);
  CheckDlgButton(d, kEnableCheck, enabled ? BST_CHECKED : BST_UNCHECKED);
  LONG state = kTimeShiftStopped;
  m_pShifter->GetState(&state);
  const bool stopped = state == kTimeShiftStopped;
  // The buffer settings, the enable box and the PID controls can be changed only while the engine
  // is stopped; the slider works only while it is not.
  for (int id : {kDriveList, kPathEdit, kSizeEdit, kKeepCheck, kSetButton, kEnableCheck, kPidList, kMapButton,
                 kUnmapButton}) {
    EnableWindow(GetDlgItem(d, id), stopped);
  }
  EnableWindow(GetDlgItem(d, kSlider), !stopped);
  // Which of the two buttons is enabled follows this page's own record of its last click, so a
  // pause made elsewhere does not show here.
  EnableWindow(GetDlgItem(d, kPauseButton), !stopped && !m_pausedHere);
  EnableWindow(GetDlgItem(d, kResumeButton), !stopped && m_pausedHere);
}

// The text is read as decimal in spite of its leading zeros: "0017" gives 17.
LONG CAVTimeShiftProperty::ChosenPid() const { return static_cast<LONG>(_wtol(WindowText(GetDlgItem(m_Dlg, kPidList)).c_str())); }

void CAVTimeShiftProperty::OnSet() {
  HWND d = m_Dlg;
  if (!m_pShifter || m_roots.empty()) return;
  LRESULT chosen = SendDlgItemMessageW(d, kDriveList, CB_GETCURSEL, 0, 0);
  // With nothing selected the list answers with a negative index, and nothing is changed.
  if (chosen < 0 || chosen >= static_cast<LRESULT>(m_roots.size())) return;
  const std::string& root = m_roots[static_cast<size_t>(chosen)];
  std::u16string path = Utf8ToUtf16(root) + WindowText(GetDlgItem(d, kPathEdit));
  if (path.size() > static_cast<size_t>(kTSBufferPathChars)) path.resize(kTSBufferPathChars);
  LONGLONG size = static_cast<LONGLONG>(_wtoi64(WindowText(GetDlgItem(d, kSizeEdit)).c_str()));
  const LONGLONG free = FreeMB(root);
  // A size that would fill the volume is cut to leave 100 MB: with 5000 free, 6000 becomes 4900,
  // while 4999 is kept.
  if (size >= free) size = free - 100;
  UINT keep = IsDlgButtonChecked(d, kKeepCheck);
  // Any other button state leaves m_keep at its last value.
  if (keep == BST_CHECKED || keep == BST_UNCHECKED) m_keep = keep == BST_CHECKED ? 1 : 0;
  // The structure borrows the buffer of path, which lasts only until this method returns.
  TSBufferFileInfo info{path.data(), size, m_keep};
  m_pShifter->SetBufferFile(info);
}

void CAVTimeShiftProperty::OnTimer() {
  // During a drag the timer must not move the slider, or it would pull the thumb away from the
  // mouse.
  if (!m_pShifter || m_dragging || !m_Dlg) return;
  LONG state = kTimeShiftStopped;
  BYTE enabled = 0;
  m_pShifter->GetState(&state);
  m_pShifter->GetTimeShiftEnable(&enabled);
  if (state == kTimeShiftStopped || !enabled) return;
  LONGLONG read = 0, written = 0;
  m_pShifter->GetReadPosition(&read);
  m_pShifter->GetWrittenLength(&written);
  // Multiplying first keeps the fraction: 250 read of 1000 written gives a quarter of the range,
  // where 250 / 1000 alone would be 0. With nothing written yet the slider stays at 0.
  const LONGLONG position = written > 0 ? read * kSliderRange / written : 0;
  SendDlgItemMessageW(m_Dlg, kSlider, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
}

void CAVTimeShiftProperty::OnSliderReleased() {
  // Cleared before the early returns, so the timer takes up the slider again even when no seek
  // follows.
  m_dragging = false;
  if (!m_pShifter) return;
  LONG state = kTimeShiftStopped;
  m_pShifter->GetState(&state);
  if (state == kTimeShiftStopped) return;
  LONGLONG written = 0;
  m_pShifter->GetWrittenLength(&written);
  const LONGLONG position = SendDlgItemMessageW(m_Dlg, kSlider, TBM_GETPOS, 0, 0);
  // The inverse of the sum in OnTimer: the slider at half its range with 8000 written seeks to
  // 4000.
  const LONGLONG offset = position * written / kSliderRange;
  m_pShifter->SeekReadPosition(&offset);
}

// Each message also goes on to the base class, whatever was done with it here.
INT_PTR CAVTimeShiftProperty::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(hwnd);
      break;
    case WM_COMMAND:
      if (!m_pShifter) break;
      switch (LOWORD(wParam)) {
        case kPauseButton:
          // Set before Refresh, which reads the flag to choose between the Pause and Resume
          // buttons.
          m_pausedHere = true;
          m_pShifter->Pause();
          Refresh();
          break;
        case kResumeButton:
          m_pausedHere = false;
          m_pShifter->Resume();
          Refresh();
          break;
        case kEnableCheck:
          // Acts on clicks alone, as a button can send other notifications with the same id. The
          // box has already switched by then, so its state is the new setting.
          if (HIWORD(wParam) == BN_CLICKED) {
            m_pShifter->SetTimeShiftEnable(IsDlgButtonChecked(hwnd, kEnableCheck) == BST_CHECKED ? 1 : 0);
          }
          break;
        case kMapButton:
        case kUnmapButton: {
          const LONG pid = ChosenPid();
          if (LOWORD(wParam) == kMapButton) m_pShifter->AddPIDs(1, &pid);
          else m_pShifter->RemovePIDs(1, &pid);
          break;
        }
        case kSetButton:
          OnSet();
          break;
      }
      break;
    case WM_TIMER:
      OnTimer();
      break;
    case WM_HSCROLL:
      // lParam names the control that scrolled. Only a thumb drag sets the flag, so other slider
      // moves leave the timer in charge.
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kSlider) && LOWORD(wParam) == TB_THUMBTRACK) {
        m_dragging = true;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The slider sends this when the mouse lets go, so a drag causes one seek at its end and not
      // one for each step.
      if (header && header->code == NM_RELEASEDCAPTURE) {
        if (header->idFrom == static_cast<UINT_PTR>(kSlider)) OnSliderReleased();
        m_dragging = false;
      }
      break;
    }
    case WM_DESTROY:
      // The timer belongs to this window and ends with it.
      KillTimer(hwnd, m_timerId);
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
