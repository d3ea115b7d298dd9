// What a satellite scan model asks of the page that owns it: the device, the store and program
// lists, the dish's command sender, the wizard's state, the main window for its messages and the
// lock under which the found lists are read and written.
#pragma once

#include <mutex>

#include "interfaces/satellite_interfaces.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylConfigure;
class IScanDevice;
class ScanReplacement;
namespace KORVAN::PROGRAM {
class ProgramCollector;
class ProgramInfos;
}  // namespace KORVAN::PROGRAM
namespace KORVAN::DEVICE {
class DiSEqCController;
}

class IDvbsScanHost {
 public:
  virtual ~IDvbsScanHost() = default;

  virtual IScanDevice* ScanDevice() = 0;
  virtual INT DeviceIndex() = 0;
  // The device's own blind scan over one intermediate-frequency range (action 0 ends it).
  virtual BOOL SatelliteAutoScanW(INT device, BlindScanCallbackW callback, INT action, INT p1, INT p2, INT p3, INT p4,
                                  INT p5, INT p6, void* context) = 0;
  // Posts to the main window, which offers the message to the active page.
  virtual void Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual CVylConfigure* Configure() = 0;
  virtual CString DeviceName() = 0;
  virtual KORVAN::PROGRAM::ProgramCollector* Collector() = 0;
  // Null when the device has no dish commands.
  virtual KORVAN::DEVICE::DiSEqCController* DiseqcController() = 0;
  virtual bool IsWizardRunning() = 0;
  // The one lock of the found lists: the page reads them under it while the model appends.
  virtual std::recursive_mutex& ListLock() = 0;
  // The lists this scan replaces, shared with the page's own found list.
  virtual ScanReplacement& ScanLists() = 0;
  // Writes a found list; the page says one that cannot be written when the scan has ended.
  virtual void SaveScanList(KORVAN::PROGRAM::ProgramInfos* list) = 0;
};
