#include "player/device/control/usb_device_change.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/user/message.h"
#include "platform/win32/utf.h"

CUSBDeviceChange::CUSBDeviceChange(HWND window, DeviceTree* tree) {
  if (!window) return;
  m_hWindow = window;
  m_pWatcher = std::make_unique<DeviceWatcher>(tree ? *tree : SystemDeviceTree());
  m_bReceivers = m_pWatcher->Watch("dvb");
  m_bCapture = m_pWatcher->Watch("video4linux");
  if (m_bReceivers || m_bCapture) m_thread = std::thread(&CUSBDeviceChange::Run, this);
}

CUSBDeviceChange::~CUSBDeviceChange() {
  if (!m_thread.joinable()) return;
  m_bStop = true;
  // The thread may be sending to this thread's window: keep handling sends until it ends.
  while (!m_bEnded) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_thread.join();
}

void CUSBDeviceChange::Run() {
  while (!m_bStop) {
    // A quarter second per wait: at rest the thread wakes four times a second, not twenty (a
    // wait of 100 ms and a 10 ms pause), and a stop still ends it within the quarter second.
    const auto start = std::chrono::steady_clock::now();
    auto event = m_pWatcher->NextEvent(250);
    if (!event) {
      // A watcher that answers at once (no monitor) is not asked again at once.
      if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    Send(*event);
  }
  m_bEnded = true;
}

void CUSBDeviceChange::Send(const UdevDevice& event) {
  WPARAM kind = 0;
  if (event.action == "add") kind = DBT_DEVICEARRIVAL;
  else if (event.action == "remove") kind = DBT_DEVICEREMOVECOMPLETE;
  else return;
  const GUID* category = nullptr;
  if (event.subsystem == "dvb" && m_bReceivers) category = &KSCATEGORY_BDA_RECEIVER_COMPONENT;
  else if (event.subsystem == "video4linux" && m_bCapture) category = &KSCATEGORY_CAPTURE;
  else return;
  const std::u16string path = Utf8ToUtf16(event.devnode.empty() ? event.syspath : event.devnode);
  const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR);
  // Sent, not posted: the record lives on this thread until the window has handled it.
  std::vector<std::byte> block(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_reserved = 0;
  record->dbcc_classguid = *category;
  std::memcpy(record->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  SendMessageW(m_hWindow, WM_DEVICECHANGE, kind, reinterpret_cast<LPARAM>(record));
}
