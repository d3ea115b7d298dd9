/*
 * Property page that edits and lists a filter's entry table through IIPSinkEntryTable. OnConnect
 * takes a reference to the table and OnDisconnect gives it back; in between, button clicks reach
 * OnReceiveMessage, which adds an entry built from the dialog, empties the table, or prints its
 * entries into the list box. The dialog template and title are built in code and registered with
 * the module when the first page is constructed. The table calls need a connected table, and
 * adding or listing also needs the dialog window.
 */
#include "filters/ipsink/IPFilterPage.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "filters/ipsink/IPSinkMessage.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "platform/win32/module.h"
#include "platform/win32/utf.h"

namespace {

// Text beyond 127 characters is cut; the listing lines below stay well under that.
std::string Printf(const char* format, auto... args) {
  char text[128];
  std::snprintf(text, sizeof(text), format, args...);
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Accumulates digits from the left: "1A" in base 16 gives 1 * 16 + 10 = 26. A character that is no
// hex digit shows a message and counts as 0, so "1G" gives 16, while a hex digit too large for the
// base ends the parse with 0, as "1F" does in base 10. Empty text gives 0 without a message.
DWORD ParseNumberText(HWND owner, const std::string& text, DWORD base) {
  DWORD result = 0;
  for (char c : text) {
    int value = HexDigitValue(c);
    if (value < 0) {
      ShowIPSinkMessage(owner, "Please input 0 ~ F or 0 ~ f number", "Error Message");
      value = 0;
    }
    if (static_cast<DWORD>(value) >= base) {
      // One message for the text, not one per bad digit.
      ShowIPSinkMessage(owner, "Invalid input!", "Error Message");
      return 0;
    }
    result = result * base + static_cast<DWORD>(value);
  }
  return result;
}

std::vector<std::string> EntryListing(const std::vector<IPSinkEntry>& entries) {
  std::vector<std::string> lines{Printf("Count=%d", static_cast<int>(entries.size()))};
  for (size_t i = 0; i < entries.size(); ++i) {
    const IPSinkEntry& e = entries[i];
    const BYTE* m = e.mac;
    lines.push_back(Printf("Index=%d", static_cast<int>(i)));
    lines.push_back(Printf("blInUse=%s", e.inUse ? "TRUE" : "FALSE"));
    lines.push_back(Printf("PID=%u(dec) %X(hex)", e.pid, e.pid));
    // The address is held with its first part in the top byte: 0xC0A80001 prints as 192 . 168 . 0
    // . 1.
    lines.push_back(Printf("IP: %u . %u . %u . %u", e.ipAddress >> 24, (e.ipAddress >> 16) & 0xFF,
                           (e.ipAddress >> 8) & 0xFF, e.ipAddress & 0xFF));
    lines.push_back(Printf("MAC=%02X%02X%02X%02X%02X%02X", m[5], m[4], m[3], m[2], m[1], m[0]));
  }
  return lines;
}

// Must register under the same module and ids that the constructor hands to the base class, since
// the dialog is looked up by them. The decimal button carries WS_GROUP and the hexadecimal one
// does not, which puts both in one group where checking one clears the other.
void CIPFilterPage::RegisterResources(HINSTANCE module) {
  DialogTemplate dialog;
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 251, dialog.cy = 198;
  dialog.fontFace = u"MS Sans Serif";
  dialog.pointSize = 8;
  const DWORD label = SS_LEFT | WS_VISIBLE;
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
  const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
  dialog.items = {
      DialogItem{WC_BUTTON, -1, u"Entry", BS_GROUPBOX | WS_VISIBLE, 4, 4, 243, 80},
      DialogItem{WC_BUTTON, kUseCheck, u"Use this filter", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 10, 16, 80, 10},
      DialogItem{WC_STATIC, -1, u"PID:", label, 10, 32, 30, 8},
      DialogItem{WC_EDIT, kPidEdit, u"", edit, 44, 30, 50, 12},
      DialogItem{WC_BUTTON, kDecimal, u"decimal", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 100, 26, 60,
                 10},
      DialogItem{WC_BUTTON, kHexadecimal, u"hexadecimal", BS_AUTORADIOBUTTON | WS_VISIBLE, 100, 38, 60, 10},
      DialogItem{WC_STATIC, -1, u"IP adress:", label, 10, 52, 40, 8},
      DialogItem{WC_EDIT, 1025, u"", edit, 54, 50, 24, 12},
      DialogItem{WC_EDIT, 1026, u"", edit, 82, 50, 24, 12},
      DialogItem{WC_EDIT, 1027, u"", edit, 110, 50, 24, 12},
      DialogItem{WC_EDIT, 1028, u"", edit, 138, 50, 24, 12},
      DialogItem{WC_STATIC, -1, u"MAC adress:", label, 10, 68, 40, 8},
      DialogItem{WC_EDIT, kMacEdit, u"", edit, 54, 66, 108, 12},
      DialogItem{WC_BUTTON, kAdd, u"Add", button, 190, 16, 50, 14},
      DialogItem{WC_BUTTON, kEdit, u"Edit", button, 190, 34, 50, 14},
      DialogItem{WC_BUTTON, kDeleteAll, u"Delete All", button, 190, 52, 50, 14},
      DialogItem{WC_LISTBOX, kList, u"", WS_BORDER | WS_VSCROLL | WS_VISIBLE, 4, 90, 180, 104},
      DialogItem{WC_BUTTON, kGetAll, u"Get All", button, 190, 90, 56, 14},
      DialogItem{WC_BUTTON, kClearList, u"Clear List Box", button, 190, 108, 56, 14},
  };
  RegisterDialogTemplate(module, kDialogId, dialog);
  RegisterResourceString(module, kTitleStringId, u"IP Filter");
}

CUnknown* CIPFilterPage::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CIPFilterPage(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CIPFilterPage::CIPFilterPage(IUnknown* pUnkOuter, HRESULT* phr)
    : CBasePropertyPage("CIPFilterPage", pUnkOuter, kDialogId, kTitleStringId, ThisModule()) {
  static std::once_flag once;
  // Pages can be created many times, but the resources are registered just once, even when two
  // threads construct pages together.
  std::call_once(once, [] { RegisterResources(ThisModule()); });
  if (phr) *phr = S_OK;
}

// Gives back the table reference when the page is destroyed while still connected.
CIPFilterPage::~CIPFilterPage() { OnDisconnect(); }

HRESULT CIPFilterPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  IIPSinkEntryTable* table = nullptr;
  // The new table is obtained before the old one is released, so an object without the interface
  // leaves the current connection in place. The reference QueryInterface returns is kept in
  // m_pEntryTable.
  if (FAILED(pUnknown->QueryInterface(IID_IIPSinkEntryTable, reinterpret_cast<void**>(&table)))) return E_NOINTERFACE;
  OnDisconnect();
  m_pEntryTable = table;
  return S_OK;
}

HRESULT CIPFilterPage::OnDisconnect() {
  if (m_pEntryTable) m_pEntryTable->Release();
  // Clearing the pointer makes a repeated disconnect, including the destructor's, do nothing.
  m_pEntryTable = nullptr;
  return S_OK;
}

HRESULT CIPFilterPage::OnActivate() {
  if (m_Dlg) {
    CheckRadioButton(m_Dlg, kDecimal, kHexadecimal, kDecimal);
    CheckDlgButton(m_Dlg, kUseCheck, BST_CHECKED);
  }
  return S_OK;
}

// WM_COMMAND carries the control id in the low word of wParam and the notification code in the
// high word. TRUE marks a click as handled here; other messages go on to the base class.
INT_PTR CIPFilterPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kAdd:
        AddEntryFromDialog();
        return TRUE;
      case kDeleteAll:
        if (m_pEntryTable) m_pEntryTable->RemoveAllEntries();
        return TRUE;
      case kGetAll:
        ListEntries();
        return TRUE;
      case kClearList:
        SendDlgItemMessageW(hwnd, kList, LB_RESETCONTENT, 0, 0);
        return TRUE;
      default:
        break;
    }
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

void CIPFilterPage::AddEntryFromDialog() {
  if (!m_pEntryTable || !m_Dlg) return;
  std::string text = Utf16ToUtf8(WindowText(GetDlgItem(m_Dlg, kPidEdit)));
  if (text.size() > 31) text.resize(31);
  // The chosen radio button decides how the PID text is read: "100" is 100 under decimal and 256
  // under hexadecimal.
  const DWORD base = IsDlgButtonChecked(m_Dlg, kDecimal) == BST_CHECKED ? 10 : 16;
  IPSinkEntry entry{};
  entry.pid = ParseNumberText(m_Dlg, text, base);
  entry.inUse = IsDlgButtonChecked(m_Dlg, kUseCheck) == BST_CHECKED ? 1 : 0;
  m_pEntryTable->AddEntry(entry);
}

// Copies the table first and formats it afterwards. New lines go below those already in the list
// box, so pressing Get All twice shows two listings.
void CIPFilterPage::ListEntries() {
  if (!m_pEntryTable || !m_Dlg) return;
  std::vector<IPSinkEntry> entries;
  for (INT i = 0, count = m_pEntryTable->GetEntryCount(); i < count; ++i) {
    IPSinkEntry entry{};
    // The table is not locked between the count and this call, so an entry removed meanwhile fails
    // here and is left out; the Count line gives the entries actually copied.
    if (m_pEntryTable->GetEntry(i, &entry)) entries.push_back(entry);
  }
  for (const std::string& line : EntryListing(entries)) {
    std::u16string wide = Utf8ToUtf16(line);
    SendDlgItemMessageW(m_Dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
}
