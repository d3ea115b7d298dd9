#include "filters/timeshift/AVTimeShiftProperty.h"

#include <cstdlib>
#include <new>

#include "platform/win32/file.h"
#include "platform/win32/utf.h"

CUnknown* CAVTimeShiftProperty::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CAVTimeShiftProperty(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CAVTimeShiftProperty::CAVTimeShiftProperty(IUnknown* pUnkOuter, HRESULT*)
    : CUnknown("CAVTimeShiftProperty", pUnkOuter) {}

CAVTimeShiftProperty::~CAVTimeShiftProperty() { OnDisconnect(); }

HRESULT CAVTimeShiftProperty::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  IZelkTSTimeShifter* shifter = nullptr;
  if (FAILED(pUnknown->QueryInterface(IID_IZelkTSTimeShifter, reinterpret_cast<void**>(&shifter))) || !shifter)
    return E_NOINTERFACE;
  OnDisconnect();
  m_pShifter = shifter;
  return S_OK;
}

HRESULT CAVTimeShiftProperty::OnDisconnect() {
  if (m_pShifter) m_pShifter->Release();
  m_pShifter = nullptr;
  return S_OK;
}

LONGLONG CAVTimeShiftProperty::FreeMB(const std::string& root) const {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(Utf8ToUtf16(root).c_str(), &available, nullptr, nullptr)) return 0;
  return static_cast<LONGLONG>(available.QuadPart / 1048576);
}

void CAVTimeShiftProperty::OnInitDialog(const std::vector<std::string>& roots) {
  m_controls.slider = 0;
  m_controls.drives.clear();
  m_roots.clear();
  for (const std::string& root : roots) {
    if (static_cast<int>(m_roots.size()) == kMaxDrives) break;
    const LONGLONG free = FreeMB(root);
    if (free <= 0) break;
    m_roots.push_back(root);
    m_controls.drives.push_back(root + "  " + std::to_string(static_cast<DWORD>(free)) + "MB Available");
  }
  m_controls.drive = 0;
  m_controls.pids.clear();
  for (int pid = 0; pid < 8192; ++pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", pid);
    m_controls.pids.push_back(text);
  }
  m_controls.pid = 0;
  Refresh();
}

void CAVTimeShiftProperty::Refresh() {
  if (!m_pShifter) return;
  WCHAR name[kTSBufferPathChars] = {};
  TSBufferFileInfo info{name, 0, 0};
  m_pShifter->GetBufferFile(&info);
  const std::string file = Utf16ToUtf8(name);
  // The path edit shows the name below its volume root; the root selects the drive.
  bool shown = false;
  for (size_t i = 0; i < m_roots.size(); ++i) {
    const std::string& root = m_roots[i];
    if (file.size() > root.size() && file.compare(0, root.size(), root) == 0) {
      m_controls.drive = static_cast<int>(i);
      m_controls.path = file.substr(root.size());
      shown = true;
    }
  }
  if (!shown) m_controls.path = file;
  m_controls.size = std::to_string(static_cast<DWORD>(info.sizeMB));
  m_controls.keep = info.keep != 0;
  BYTE enabled = 0;
  m_pShifter->GetTimeShiftEnable(&enabled);
  m_controls.enable = enabled != 0;
  LONG state = kTimeShiftStopped;
  m_pShifter->GetState(&state);
  const bool stopped = state == kTimeShiftStopped;
  m_controls.setupEnabled = stopped;
  m_controls.sliderEnabled = !stopped;
  m_controls.pauseEnabled = !stopped && !m_pausedHere;
  m_controls.resumeEnabled = !stopped && m_pausedHere;
}

void CAVTimeShiftProperty::OnPause() {
  m_pausedHere = true;
  if (m_pShifter) m_pShifter->Pause();
  Refresh();
}

void CAVTimeShiftProperty::OnResume() {
  m_pausedHere = false;
  if (m_pShifter) m_pShifter->Resume();
  Refresh();
}

void CAVTimeShiftProperty::OnEnableClicked(bool checked) {
  m_controls.enable = checked;
  if (m_pShifter) m_pShifter->SetTimeShiftEnable(checked ? 1 : 0);
}

void CAVTimeShiftProperty::OnMap() {
  if (!m_pShifter || m_controls.pids.empty()) return;
  const LONG pid = std::atoi(m_controls.pids[static_cast<size_t>(m_controls.pid)].c_str());
  m_pShifter->AddPIDs(1, &pid);
}

void CAVTimeShiftProperty::OnUnmap() {
  if (!m_pShifter || m_controls.pids.empty()) return;
  const LONG pid = std::atoi(m_controls.pids[static_cast<size_t>(m_controls.pid)].c_str());
  m_pShifter->RemovePIDs(1, &pid);
}

void CAVTimeShiftProperty::OnSet(int keepCheck) {
  if (!m_pShifter || m_roots.empty()) return;
  const std::string& root = m_roots[static_cast<size_t>(m_controls.drive)];
  std::u16string path = Utf8ToUtf16(root + m_controls.path);
  if (path.size() > static_cast<size_t>(kTSBufferPathChars)) path.resize(kTSBufferPathChars);
  LONGLONG size = std::atoll(m_controls.size.c_str());
  const LONGLONG free = FreeMB(root);
  if (size >= free) size = free - 100;
  if (keepCheck == 0 || keepCheck == 1) m_keep = static_cast<BYTE>(keepCheck);
  TSBufferFileInfo info{path.data(), size, m_keep};
  m_pShifter->SetBufferFile(info);
}

void CAVTimeShiftProperty::OnTimer() {
  if (!m_pShifter || m_dragging) return;
  LONG state = kTimeShiftStopped;
  BYTE enabled = 0;
  m_pShifter->GetState(&state);
  m_pShifter->GetTimeShiftEnable(&enabled);
  if (state == kTimeShiftStopped || !enabled) return;
  LONGLONG read = 0, written = 0;
  m_pShifter->GetReadPosition(&read);
  m_pShifter->GetWrittenLength(&written);
  m_controls.slider = written > 0 ? static_cast<int>(read * kSliderRange / written) : 0;
}

void CAVTimeShiftProperty::OnSliderReleased() {
  m_dragging = false;
  if (!m_pShifter) return;
  LONG state = kTimeShiftStopped;
  m_pShifter->GetState(&state);
  if (state == kTimeShiftStopped) return;
  LONGLONG written = 0;
  m_pShifter->GetWrittenLength(&written);
  const LONGLONG offset = m_controls.slider * written / kSliderRange;
  m_pShifter->SeekReadPosition(&offset);
}
