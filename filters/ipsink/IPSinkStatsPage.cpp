/*
 * Drives a property page that polls the sink filter once a second and shows its traffic. OnConnect
 * takes the filter's two interfaces and OnDisconnect releases them; OnActivate starts the timer
 * whose ticks OnReceiveMessage turns into RefreshStatistics, and OnDeactivate stops it. Button
 * clicks pass through the same handler to the entry table, the file dialog or ReplayDataFile. The
 * replay opens a device of its own and does not go through the filter. Both interface pointers may
 * be null, so each use checks them first.
 */
#include "filters/ipsink/IPSinkStatsPage.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "filters/ipsink/FrameQueue.h"
#include "filters/ipsink/IPSinkDevice.h"
#include "filters/ipsink/IPSinkMessage.h"
#include "filters/ipsink/OpenFileDialog.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/file.h"
#include "platform/win32/format.h"
#include "platform/win32/module.h"
#include "platform/win32/utf.h"

namespace {

// Formats into a fixed 128-byte buffer and cuts longer output, so it suits only short texts such
// as the row cells. The arguments must match the conversions, as with printf.
std::string Printf(const char* format, auto... args) {
  char text[128];
  std::snprintf(text, sizeof(text), format, args...);
  return text;
}

// Does nothing without a dialog, so OnActivate and RefreshStatistics can run while the page has no
// window.
void SetText(HWND dialog, int id, const std::string& text) {
  if (dialog) SetDlgItemTextW(dialog, id, Utf8ToUtf16(text).c_str());
}

// The process's current folder with `name`; a root folder takes no second separator.
std::string InCurrentFolder(const char* name) {
  char folder[4096] = {};
  // When getcwd fails, the bare name stands as a relative path.
  if (!getcwd(folder, sizeof(folder))) return name;
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

struct FileCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

IPSinkRowTexts StatisticsRow(const IPSinkEntry& entry) {
  const BYTE* m = entry.mac;
  // An unsigned difference: a counter that wrapped still gives the bytes of the interval.
  const DWORD lastNine = entry.samples[9] - entry.samples[0];
  // The samples are counter readings, one per sync, so ten of them span nine one-second intervals.
  // Dividing by 9 seconds and by 1000 bytes gives KBps: readings of 1000 and 901000 give 900000 /
  // 9000 = 100. Both divisions round down, so 1999 bytes show as 1KB.
  return {Printf("%02X-%02X-%02X-%02X-%02X-%02X\n", m[0], m[1], m[2], m[3], m[4], m[5]),
          Printf("%uKB\n", entry.byteCounter / 1000), Printf("%u KBps\n", lastNine / 9000)};
}

// The bracket holds the number of entries the sync returned, so a free row below two addresses
// reads "00-00-00-00-00-00 [2]".
IPSinkRowTexts EmptyStatisticsRow(INT count) {
  return {Printf("00-00-00-00-00-00 [%d]\n", count), "0kB", "0 KBps"};
}

void CIPSinkStatsPage::RegisterResources(HINSTANCE module) {
  DialogTemplate dialog;
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 216, dialog.cy = 253;
  dialog.fontFace = u"Microsoft Sans Serif";
  dialog.pointSize = 8;
  const DWORD label = SS_LEFT | WS_VISIBLE;
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
  dialog.items = {
      DialogItem{WC_BUTTON, -1, u"Test", BS_GROUPBOX | WS_VISIBLE, 4, 4, 208, 106},
      DialogItem{WC_EDIT, kDataFileEdit, u"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE, 10, 16, 140, 12},
      DialogItem{WC_BUTTON, kDataBrowse, u"Browse", button, 154, 16, 50, 12},
      DialogItem{WC_BUTTON, kTestIPData, u"Test IP Data", button, 154, 32, 50, 12},
      DialogItem{WC_STATIC, -1, u"Ethernet Head:", label, 10, 34, 70, 8},
      DialogItem{WC_STATIC, 1003, u"Static", label, 84, 34, 60, 8},
      DialogItem{WC_STATIC, -1, u"IP Head:", label, 10, 44, 70, 8},
      DialogItem{WC_STATIC, 1004, u"Static", label, 84, 44, 60, 8},
      DialogItem{WC_STATIC, -1, u"Total Length of IP:", label, 10, 54, 70, 8},
      DialogItem{WC_STATIC, 1005, u"Static", label, 84, 54, 60, 8},
      DialogItem{WC_STATIC, -1, u"Media Sample Size:", label, 10, 64, 70, 8},
      DialogItem{WC_STATIC, 1006, u"Static", label, 84, 64, 60, 8},
      DialogItem{WC_STATIC, -1, u"Number of Ethernet Frames:", label, 10, 74, 90, 8},
      DialogItem{WC_STATIC, 1007, u"Static", label, 104, 74, 40, 8},
      DialogItem{WC_EDIT, kDumpFileEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10, 88, 140, 12},
      DialogItem{WC_BUTTON, kDumpBrowse, u"Browse", button, 154, 88, 50, 12},
      DialogItem{WC_BUTTON, kDumpCheck, u"Dump", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 154, 102, 50, 8},
      DialogItem{WC_STATIC, -1, u"Network Line:", label, 10, 118, 50, 8},
      DialogItem{WC_BUTTON, kConnect, u"Connect", button, 64, 116, 50, 12},
      DialogItem{WC_BUTTON, kDisconnect, u"Disconnect", button, 118, 116, 50, 12},
      DialogItem{WC_BUTTON, kLogCheck, u"Log to a file.", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 10, 134, 80, 10},
      DialogItem{WC_BUTTON, -1, u"Multicast", BS_GROUPBOX | WS_VISIBLE, 4, 148, 208, 100},
  };
  // Row 2, for instance, gets MAC ID 1033, bytes ID 1041, rate ID 1042 and y = 188.
  // RefreshStatistics computes the same IDs, so the two must change together.
  for (int row = 0; row < kRows; ++row) {
    const SHORT y = static_cast<SHORT>(160 + 14 * row);
    dialog.items.push_back(DialogItem{WC_STATIC, kFirstMacRow + row, u"00-00-00-00-00-00", label, 10, y, 90, 8});
    dialog.items.push_back(DialogItem{WC_STATIC, kFirstBytesRow + 2 * row, u"0 KB", label, 104, y, 50, 8});
    dialog.items.push_back(DialogItem{WC_STATIC, kFirstBytesRow + 2 * row + 1, u"0 KBps", label, 156, y, 50, 8});
  }
  RegisterDialogTemplate(module, kDialogId, dialog);
  RegisterResourceString(module, kTitleStringId, u"Corvexa IP Sink");
}

// A failed allocation becomes a null page and E_OUTOFMEMORY instead of an exception leaving a COM
// factory; on success the constructor has already set *phr.
CUnknown* CIPSinkStatsPage::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CIPSinkStatsPage(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CIPSinkStatsPage::CIPSinkStatsPage(IUnknown* pUnkOuter, HRESULT* phr)
    : CBasePropertyPage("CIPSinkStatsPage", pUnkOuter, kDialogId, kTitleStringId, ThisModule()) {
  // The template and the title belong to the module, not to one page, so only the first page
  // registers them, even when several threads create pages.
  static std::once_flag once;
  std::call_once(once, [] { RegisterResources(ThisModule()); });
  if (phr) *phr = S_OK;
}

// Covers a page destroyed while still connected. After an earlier OnDisconnect both pointers are
// null, so nothing is released twice.
CIPSinkStatsPage::~CIPSinkStatsPage() { OnDisconnect(); }

HRESULT CIPSinkStatsPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  IIPSinkEntryTable* table = nullptr;
  IIPSinkMulticast* multicast = nullptr;
  HRESULT hr = pUnknown->QueryInterface(IID_IIPSinkEntryTable, reinterpret_cast<void**>(&table));
  if (SUCCEEDED(hr)) hr = pUnknown->QueryInterface(IID_IIPSinkMulticast, reinterpret_cast<void**>(&multicast));
  if (FAILED(hr)) {
    // The table was obtained but the multicast interface was not; without this its reference would
    // leak.
    if (table) table->Release();
    return E_NOINTERFACE;
  }
  // The old pair is dropped only once both queries have succeeded, so a failed connect keeps the
  // previous one. Reconnecting to the same object also holds the new references before giving up
  // the old.
  OnDisconnect();
  m_pEntryTable = table;
  m_pMulticast = multicast;
  return S_OK;
}

HRESULT CIPSinkStatsPage::OnDisconnect() {
  if (m_pEntryTable) m_pEntryTable->Release();
  if (m_pMulticast) m_pMulticast->Release();
  m_pEntryTable = nullptr;
  m_pMulticast = nullptr;
  return S_OK;
}

HRESULT CIPSinkStatsPage::OnActivate() {
  SetText(m_Dlg, kDataFileEdit, InCurrentFolder("IPData.bin"));
  SetText(m_Dlg, kDumpFileEdit, InCurrentFolder("IPDump.bin"));
  if (m_pEntryTable && m_Dlg) {
    // Any nonzero filter mode shows as checked, while a click on the box stores only 1 or 0.
    CheckDlgButton(m_Dlg, kLogCheck, m_pEntryTable->GetFilterMode() ? BST_CHECKED : BST_UNCHECKED);
  }
  // The 1000 ms period is part of the rate arithmetic: each tick's sync adds one sample, and
  // StatisticsRow divides by nine seconds. Changing one requires changing the other.
  if (m_Dlg) m_nTimer = SetTimer(m_Dlg, kRefreshTimer, 1000, nullptr);
  return S_OK;
}

HRESULT CIPSinkStatsPage::OnDeactivate() {
  if (m_Dlg && m_nTimer) KillTimer(m_Dlg, m_nTimer);
  m_nTimer = 0;
  return S_OK;
}

INT_PTR CIPSinkStatsPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kRefreshTimer) {
    RefreshStatistics();
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kDataBrowse:
        Browse(kDataFileEdit, "IPData.bin");
        break;
      case kDumpBrowse:
        Browse(kDumpFileEdit, "IPDump.bin");
        break;
      case kTestIPData:
        // Takes the path from the edit box, where OnActivate or Browse put it, so no separate copy
        // has to be kept in step.
        ReplayDataFile(Utf16ToUtf8(WindowText(GetDlgItem(hwnd, kDataFileEdit))));
        break;
      case kConnect:
        if (m_pEntryTable) m_pEntryTable->SetAdapterOption(1);
        break;
      case kDisconnect:
        if (m_pEntryTable) m_pEntryTable->SetAdapterOption(0);
        break;
      case kLogCheck:
        // An automatic check box has already toggled when its click arrives, so the state read
        // here is the new one.
        if (m_pEntryTable) m_pEntryTable->SetFilterMode(IsDlgButtonChecked(hwnd, kLogCheck) == BST_CHECKED ? 1 : 0);
        break;
      default:
        break;
    }
    SetDirty();
    return TRUE;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

void CIPSinkStatsPage::Browse(int edit, const char* fileName) {
  OpenFileRequest request;
  request.owner = m_Dlg;
  request.title = "Input Filename";
  request.fileName = fileName;
  request.filters = {{"bin files (*.bin)", "*.bin"}, {"All Files(*.*)", "*.*"}};
  request.defaultExtension = "bin";
  std::string chosen;
  // After a cancelled dialog the edit keeps its text.
  if (ChooseOpenFile(request, &chosen)) SetText(m_Dlg, edit, chosen);
}

void CIPSinkStatsPage::RefreshStatistics() {
  if (!m_pMulticast) return;
  std::vector<IPSinkEntry> entries(32);
  // Goes in as the room in `entries` and comes back as the number filled. Only the first six are
  // shown. The sync also shifts every entry's samples, so an extra call to this method would
  // distort the rates; a failed one leaves the previous texts standing.
  INT count = 32;
  if (!m_pMulticast->SyncMulticastList(&count, entries.data())) return;
  for (int row = 0; row < kRows; ++row) {
    IPSinkRowTexts texts = row < count ? StatisticsRow(entries[row]) : EmptyStatisticsRow(count);
    SetText(m_Dlg, kFirstMacRow + row, texts.mac);
    SetText(m_Dlg, kFirstBytesRow + 2 * row, texts.bytes);
    SetText(m_Dlg, kFirstBytesRow + 2 * row + 1, texts.rate);
  }
}

DWORD CIPSinkStatsPage::ReplayDataFile(const std::string& path) {
  CFrameQueue queue;
  CIPSinkDevice device;
  device.Open(kZelkEthDevice);  // a missing adapter makes every send fail silently
  std::unique_ptr<FILE, FileCloser> file(std::fopen(NativePath(Utf8ToUtf16(path)).c_str(), "rb"));
  if (!file) {
    ShowIPSinkMessage(m_Dlg, "Unable to open " + path, "ZelkIPSink");
    return 0;
  }
  std::vector<BYTE> frame(kReplayFrameBytes);
  DWORD sent = 0;
  // The queue is emptied even when the send fails, so a refused batch is skipped, not retried, and
  // `sent` counts only accepted frames.
  auto send = [&] {
    if (queue.Count() == 0) return;
    if (device.SendFrames(queue.Data(), queue.Size())) sent += queue.Count();
    queue.Clear();
    Sleep(1);
  };
  // Has no end condition of its own: it stops at the end of the file, at a short or damaged
  // record, or when the queue refuses a frame. Whatever is queued by then still goes out below.
  for (DWORD record = 0;; ++record) {
    // Ethernet header and the datagram's first four bytes, which hold its total length.
    if (std::fread(frame.data(), 1, 18, file.get()) != 18) break;
    // Bytes 16 and 17 are the IPv4 total length in network order: 0x05 0xDC gives 1500.
    const DWORD datagram = (frame[16] << 8) | frame[17];
    // Ethernet pads a payload to at least 46 bytes, and the records keep that padding. A 40-byte
    // datagram makes 14 + 46 + 13 = 73 bytes, of which 55 are still to be read.
    const DWORD padded = std::max<DWORD>(datagram, 46);
    const DWORD length = 14 + padded + 13;
    // 20 bytes is the smallest IPv4 header. A datagram of 1500 gives 1527, exactly the buffer's
    // size, so this test must come before the second read.
    if (datagram < 20 || length > kReplayFrameBytes) {
      // A length the buffer cannot hold means the file is damaged from here on.
      ShowIPSinkMessage(m_Dlg, "Record " + std::to_string(record) + " of " + path + " is damaged", "ZelkIPSink");
      break;
    }
    if (std::fread(frame.data() + 18, 1, length - 18, file.get()) != length - 18) break;  // short: dropped
    if (!queue.Add(frame.data(), length)) break;
    // True at records 0, 20, 40 and so on: the first frame goes out alone and later full batches
    // hold twenty.
    if (record % kReplayBatchFrames == 0) send();
  }
  send();  // the records after the last full batch
  return sent;
}
