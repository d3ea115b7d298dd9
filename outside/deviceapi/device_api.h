// CDeviceAPI: the card's device-API object, one class for the analog and the digital graph
// objects. On a BDA device filter (ours, virtual or Linux DVB) it does the real job: DiSEqC
// through the tuner node's pass-through, signal from its statistics, a blind scan that sweeps the
// dish through the filter's properties. Given an analog card's filters (HWInitEx's analog form)
// its analog half, CAnalogDeviceControl aggregated, answers IAnalogDeviceControl, IFreqScanAPI and IFMScanRange.
// Firmware downloads and CI modes have no backing here: they are kept and traced.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/device_api_interfaces.h"
#include "outside/analogdevice/analog_device_control.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/object.h"
#include "platform/dshow/core/filter_interfaces.h"

class CDeviceAPI : public ComObject<IDeviceAPI, IDeviceDtvInit, IZelkDtvConfig, IDeviceBlindScan, IDeviceDiseqc,
                                    IDeviceFirmware, IDeviceFirmware2, IDeviceCI> {
 public:
  CDeviceAPI();
  ~CDeviceAPI() override;

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT HWInit(const char* devicePath) override;
  HRESULT HWInitEx(const char* devicePath, IUnknown* first, IUnknown* second, IUnknown* third, IUnknown* fourth,
                   IUnknown* fifth) override;
  HRESULT HWUnInit() override;

  HRESULT InitDtv(IUnknown* tunerFilter, INT reserved) override;

  HRESULT GetSignalQuality(INT* quality) override;
  HRESULT GetSignalStrength(INT* strength) override;

  HRESULT BlindScan(BlindScanReport report, INT run, BlindScanParams params, void* context) override;

  HRESULT SetDiSEqCToneBurst(INT burst) override;
  HRESULT SetDiSEqCRepeats(INT repeats) override;
  HRESULT SendDiSEqCCommand(DiseqcPacket packet) override;
  HRESULT ReceiveDiSEqCCommand(DiseqcPacket* packet) override;

  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT XCVFirmwareDownload(INT variant) override;

  HRESULT SetGraphMode(INT mode) override;
  HRESULT SetCIMode(INT mode) override;
  HRESULT SetCIValue(INT* value) override;

  // What was asked of it, one line per call ("firmware 2", "ci mode 3", ...), for tests.
  std::vector<std::string> Trace();

 private:
  void Note(const std::string& line);
  void StopScan();
  void ScanThread(BlindScanReport report, BlindScanParams params, void* context);
  ComPtr<IUnknown> TunerNode();

  // The analog half: its interfaces are this object's, its lifetime this object's.
  CAnalogDeviceControl* analog_ = nullptr;
  ComPtr<IUnknown> analogInner_;

  std::mutex mutex_;
  std::string devicePath_;
  ComPtr<IBaseFilter> device_;   // the BDA device filter the graph runs
  ComPtr<IBaseFilter> tuner_;    // the separate tuner filter, when the graph has one
  std::vector<std::string> trace_;
  std::thread scan_;
  std::atomic<bool> scanning_{false};
};

CORVEXA_EXPORT_END
