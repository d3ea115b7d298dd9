// The graph broker CLSID_CorvexaGraphMaster (its device list), the card's hardware-interface
// object ZelkAPI (the masks the back end sees, extensions recorded) and the latency timer (a value
// per display name in the registry store).
#pragma once

#include "platform/win32/export.h"
// Declares three COM objects and the call that makes them creatable. The broker answers each query
// by device number from the vector it holds from construction on. The card object keeps its masks,
// its initialised flag and its trace as members, with a mutex beside them. The latency object
// works on one device at a time: OpenDevice and CloseDevice go with the name in device_, and
// IsSupported fails while that name is empty.
CORVEXA_EXPORT_BEGIN

#include <mutex>
#include <string>
#include <vector>

#include "interfaces/graph_master_interfaces.h"
#include "outside/graphmaster/broker_devices.h"
#include "platform/com/object.h"

class CGraphMaster : public ComObject<IGraphMaster> {
 public:
  CGraphMaster();
  // Takes the list by value and moves it in, so a caller can supply its own devices in place of
  // whatever the default constructor sets up.
  explicit CGraphMaster(std::vector<BrokerDevice> devices) : devices_(std::move(devices)) {}

  HRESULT GetVideoDeviceCount(INT* count) override;
  HRESULT GetVideoDeviceName(INT device, char* name, INT size) override;
  HRESULT GetVideoDeviceNameEx(INT device, char* name, INT nameSize, char* displayName, INT displaySize,
                               char* deviceName, INT deviceSize) override;
  HRESULT GetVideoDeviceFilters(INT device, IBaseFilter** f1, IBaseFilter** f2, IBaseFilter** f3, IBaseFilter** f4,
                                IBaseFilter** f5, char* path, INT pathSize) override;
  HRESULT GetVideoDeviceFiltersEx(INT device, IBaseFilter** f1, IBaseFilter** f2, IBaseFilter** f3, IBaseFilter** f4,
                                  IBaseFilter** f5, char* devicePath, INT pathSize, char* displayName,
                                  INT displaySize, INT zero1, INT zero2) override;

  // Gives a reference to the member itself, not a copy: it is valid only while this object lives.
  const std::vector<BrokerDevice>& Devices() const { return devices_; }

 private:
  const BrokerDevice* Device(INT number) const;
  std::vector<BrokerDevice> devices_;
};

class CZelkAPI : public ComObject<IZelkAPI, IZelkAPI2, IZelkAPIExt, IZelkSignal> {
 public:
  HRESULT ZelkReserved0() override { return E_NOTIMPL; }
  HRESULT HWInitEx(const char* devicePath, const char* displayName, IBaseFilter*, IBaseFilter*, IBaseFilter*,
                   IBaseFilter*, IBaseFilter*) override;
  HRESULT HWUninit() override;
  HRESULT GetCardCaps(DWORD* reply) override;
  // An extension is another interface of this same object, so the lookup is a plain QueryInterface
  // and the caller releases the pointer as after any other.
  HRESULT GetExtension(REFIID iid, void** out) override { return QueryInterface(iid, out); }
  HRESULT Zelk2Reserved0() override { return E_NOTIMPL; }
  HRESULT Zelk2Reserved1() override { return E_NOTIMPL; }
  HRESULT GetCardCapsEx(DWORD* reply, DWORD* mask2, DWORD* mask3) override;
  HRESULT Start() override { return Record("Start"); }
  HRESULT Stop() override { return Record("Stop"); }
  // The argument becomes part of the recorded text: a call with 3 is passed on as
  // "SetSignalStatusA(3)".
  HRESULT SetSignalStatusA(INT value) override { return Record("SetSignalStatusA(" + std::to_string(value) + ")"); }
  HRESULT SetSignalStatusB(INT value) override { return Record("SetSignalStatusB(" + std::to_string(value) + ")"); }
  HRESULT SignalReserved0() override { return E_NOTIMPL; }
  HRESULT SignalReserved1() override { return E_NOTIMPL; }
  HRESULT SignalCheck() override { return Record("SignalCheck"); }
  HRESULT SignalReset() override { return Record("SignalReset"); }

  // The extension calls made so far (they have no backing).
  std::vector<std::string> Trace() const;

 private:
  HRESULT Record(const std::string& call);
  // Mutable so that Trace(), which is const, can take the lock as well.
  mutable std::mutex lock_;
  bool initialised_ = false;
  ZelkMasks masks_;
  std::vector<std::string> trace_;
};

class CLatencyTimer : public ComObject<ILatencyTimer> {
 public:
  HRESULT LatencyReserved0() override { return E_NOTIMPL; }
  HRESULT LatencyReserved1() override { return E_NOTIMPL; }
  HRESULT LatencyReserved2() override { return E_NOTIMPL; }
  HRESULT LatencyReserved3() override { return E_NOTIMPL; }
  HRESULT SetLatency(INT value) override;
  HRESULT IsSupported() override { return device_.empty() ? E_FAIL : S_OK; }
  HRESULT GetLatency(INT* value) override;
  HRESULT OpenDevice(const WCHAR* displayName) override;
  HRESULT CloseDevice() override;

 private:
  // Doubles as the open/closed state: empty means no device is open, which is what IsSupported
  // tests.
  std::u16string device_;
};

// Makes the three classes creatable in this process (once; later calls do nothing).
HRESULT RegisterGraphMasterClasses();

CORVEXA_EXPORT_END
