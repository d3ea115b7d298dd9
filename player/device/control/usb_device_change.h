// The device-arrival notifier: watches the kernel's "dvb" and "video4linux" devices and sends
// the main window WM_DEVICECHANGE arrivals and removals with a device-interface broadcast (BDA
// receiver or capture class, device path), so the window learns when a tuner is plugged in or
// pulled out. Without a window, or without udev, it is inert.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "platform/bda/bda_uuids.h"  // KSCATEGORY_BDA_RECEIVER_COMPONENT
#include "platform/com/guid.h"
#include "platform/udev/device_tree.h"
#include "platform/udev/device_watcher.h"
#include "platform/user/user_types.h"

inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;

struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

DEFINE_GUID(KSCATEGORY_CAPTURE, 0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);

class CUSBDeviceChange {
 public:
  // Null tree: the system's. A zero window registers nothing.
  explicit CUSBDeviceChange(HWND window, DeviceTree* tree = nullptr);
  virtual ~CUSBDeviceChange();
  CUSBDeviceChange(const CUSBDeviceChange&) = delete;
  CUSBDeviceChange& operator=(const CUSBDeviceChange&) = delete;

  // Whether each class is watched (BDA receivers: "dvb"; capture: "video4linux").
  bool WatchesReceivers() const { return m_bReceivers; }
  bool WatchesCapture() const { return m_bCapture; }

 private:
  void Run();
  void Send(const UdevDevice& event);

  HWND m_hWindow = nullptr;
  std::unique_ptr<DeviceWatcher> m_pWatcher;  // this notifier's own queue of the tree's events
  bool m_bReceivers = false;
  bool m_bCapture = false;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bEnded{false};
  std::thread m_thread;
};
