/*
 * Registers three COM classes: the graph broker, the hardware-interface object and the latency
 * timer. The broker's factory picks an object by the interface asked for, with the device list as
 * the fallback. A caller counts the devices, reads their names and fetches a device's filters by
 * number; the hand-out also records the card's names, which the graph objects look up when given
 * the same block. The hardware-interface object finds a device by its path and then serves that
 * device's masks, and the latency timer keeps one registry value per device name.
 */
#include "outside/graphmaster/graph_master.h"

#include <cstring>

#include "outside/graphmaster/broker_graphs.h"
#include "outside/graphmaster/dvd_graph.h"
#include "outside/graphmaster/playback_graph.h"

#include "platform/com/combase.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/win32/registry.h"
#include "platform/win32/text.h"

namespace {

// A text into a caller's buffer; refused when it does not fit whole.
bool PutText(const std::string& text, char* buffer, INT size) {
  // The terminating null counts too: "Tuner" needs a size of 6, and with 5 the buffer is left
  // untouched and false is returned.
  if (!buffer || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

// The list is taken once, so device numbers keep their meaning while this object lives.
CGraphMaster::CGraphMaster() : devices_(ListBrokerDevices()) {}

const BrokerDevice* CGraphMaster::Device(INT number) const {
  // Numbers start at 1. With three devices, 1 to 3 map to indexes 0 to 2, while 0 and 4 give null.
  if (number < 1 || static_cast<size_t>(number) > devices_.size()) return nullptr;
  return &devices_[static_cast<size_t>(number - 1)];
}

HRESULT CGraphMaster::GetVideoDeviceCount(INT* count) {
  if (!count) return E_POINTER;
  *count = static_cast<INT>(devices_.size());
  return S_OK;
}

HRESULT CGraphMaster::GetVideoDeviceName(INT number, char* name, INT size) {
  const BrokerDevice* d = Device(number);
  if (!d) return E_INVALIDARG;
  return PutText(d->name, name, size) ? S_OK : E_INVALIDARG;
}

HRESULT CGraphMaster::GetVideoDeviceNameEx(INT number, char* name, INT nameSize, char* displayName, INT displaySize,
                                           char* deviceName, INT deviceSize) {
  const BrokerDevice* d = Device(number);
  if (!d) return E_INVALIDARG;
  // The texts are written in turn, so on failure the earlier buffers may already be filled.
  if (!PutText(d->name, name, nameSize) || !PutText(d->displayName, displayName, displaySize) ||
      !PutText(d->deviceName, deviceName, deviceSize))
    return E_INVALIDARG;
  return S_OK;
}

HRESULT CGraphMaster::GetVideoDeviceFilters(INT number, IBaseFilter** f1, IBaseFilter** f2, IBaseFilter** f3,
                                            IBaseFilter** f4, IBaseFilter** f5, char* path, INT pathSize) {
  // The display name is dropped, but it still has to fit: up to 127 characters and the null.
  char display[128];
  return GetVideoDeviceFiltersEx(number, f1, f2, f3, f4, f5, path, pathSize, display, sizeof display, 0, 0);
}

HRESULT CGraphMaster::GetVideoDeviceFiltersEx(INT number, IBaseFilter** f1, IBaseFilter** f2, IBaseFilter** f3,
                                              IBaseFilter** f4, IBaseFilter** f5, char* devicePath, INT pathSize,
                                              char* displayName, INT displaySize, INT, INT) {
  const BrokerDevice* d = Device(number);
  IBaseFilter** out[5] = {f1, f2, f3, f4, f5};
  // All five slots are checked before any is cleared, and from then on a failing call leaves them
  // null.
  for (IBaseFilter** slot : out)
    if (!slot) return E_POINTER;
  for (IBaseFilter** slot : out) *slot = nullptr;
  if (!d || !d->makeFilters) return E_INVALIDARG;
  // The texts go before the filters are made, so a buffer that is too small leaves no filters to
  // release.
  if (!PutText(d->devicePath, devicePath, pathSize) || !PutText(d->displayName, displayName, displaySize))
    return E_INVALIDARG;
  IBaseFilter* filters[5] = {};
  const HRESULT hr = d->makeFilters(filters);
  if (hr < 0) {
    // A maker may fail halfway, so whatever it did put in the array is released here.
    for (IBaseFilter* f : filters)
      if (f) f->Release();
    return hr;
  }
  // The maker's references pass to the caller, who has to release them.
  for (int i = 0; i < 5; ++i) *out[i] = filters[i];
  // The graph objects find the card's names again by the block's first filter.
  RememberBrokerBlock(filters[0], {d->name, d->identifyPath.empty() ? d->devicePath : d->identifyPath});
  return S_OK;
}

// ---- ZelkAPI ----

HRESULT CZelkAPI::HWInitEx(const char* devicePath, const char* displayName, IBaseFilter*, IBaseFilter*, IBaseFilter*,
                           IBaseFilter*, IBaseFilter*) {
  if (!devicePath || !displayName) return E_POINTER;
  // The devices are listed afresh, and the path has to match exactly. The display name is only
  // checked for null and the filters are ignored. If nothing matches, an earlier initialisation
  // stays in force.
  for (const BrokerDevice& d : ListBrokerDevices()) {
    if (d.devicePath == devicePath) {
      std::lock_guard hold(lock_);
      masks_ = MasksOf(d);
      initialised_ = true;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CZelkAPI::HWUninit() {
  std::lock_guard hold(lock_);
  // The masks stay stored, but GetCardCaps refuses them while the flag is off.
  initialised_ = false;
  return S_OK;
}

HRESULT CZelkAPI::GetCardCaps(DWORD* reply) {
  if (!reply) return E_POINTER;
  std::lock_guard hold(lock_);
  if (!initialised_) return E_FAIL;
  // The caller's buffer has to hold seven DWORDs: the mask goes into the first and the other six
  // are zero.
  for (int i = 0; i < 7; ++i) reply[i] = 0;
  reply[0] = masks_.mask;
  return S_OK;
}

HRESULT CZelkAPI::GetCardCapsEx(DWORD* reply, DWORD* mask2, DWORD* mask3) {
  if (!mask2 || !mask3) return E_POINTER;
  const HRESULT hr = GetCardCaps(reply);
  if (hr < 0) return hr;
  // Locked only after GetCardCaps has released lock_; taking it earlier would lock it twice on one
  // thread.
  std::lock_guard hold(lock_);
  *mask2 = masks_.mask2;
  *mask3 = masks_.mask3;
  return S_OK;
}

HRESULT CZelkAPI::Record(const std::string& call) {
  std::lock_guard hold(lock_);
  trace_.push_back(call);
  return S_OK;
}

std::vector<std::string> CZelkAPI::Trace() const {
  std::lock_guard hold(lock_);
  // Returns a copy made under the lock, so later calls to Record do not disturb the caller's list.
  return trace_;
}

// ---- latency timer ----

namespace {
constexpr const char16_t* kLatencyKey = u"Software\\Corvexa\\LatencyTimer";
}

HRESULT CLatencyTimer::OpenDevice(const WCHAR* displayName) {
  // An empty name is refused because an empty device_ means that no device is open.
  if (!displayName || !*displayName) return E_INVALIDARG;
  device_ = displayName;
  return S_OK;
}

HRESULT CLatencyTimer::CloseDevice() {
  device_.clear();
  return S_OK;
}

HRESULT CLatencyTimer::SetLatency(INT value) {
  if (device_.empty()) return E_FAIL;
  HKEY key = nullptr;
  // Opens the key or creates it on first use. The device's name becomes the value's name, so
  // devices do not overwrite each other.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kLatencyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return E_FAIL;
  // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, and GetLatency casts it back to -1.
  const DWORD stored = static_cast<DWORD>(value);
  const LONG rc = RegSetValueExW(key, device_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                                 sizeof stored);
  RegCloseKey(key);
  return rc == 0 ? S_OK : E_FAIL;
}

HRESULT CLatencyTimer::GetLatency(INT* value) {
  if (!value) return E_POINTER;
  if (device_.empty()) return E_FAIL;
  HKEY key = nullptr;
  // Opened without creating, so a read leaves no key behind when no latency was ever stored.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kLatencyKey, 0, KEY_READ, &key) != 0) return E_FAIL;
  DWORD stored = 0, type = 0, size = sizeof stored;
  // size goes in as the four bytes available; longer data makes the query fail, and the type check
  // below rejects other kinds of value.
  const LONG rc = RegQueryValueExW(key, device_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
  RegCloseKey(key);
  if (rc != 0 || type != REG_DWORD) return E_FAIL;  // never set for this device
  *value = static_cast<INT>(stored);
  return S_OK;
}

namespace {

// A wrapper of the graph library's object, handed out only when the library made one.
template <class T>
HRESULT HandOutWrapper(REFIID iid, void** out) {
  ComPtr<T> object = MakeComObject<T>();
  // Checked before the object is handed out because its methods rely on the library object being
  // there. On failure the local pointer frees the wrapper.
  if (FAILED(object->Created())) return object->Created();
  return object->QueryInterface(iid, out);
}

// The broker's class hands out the object of the interface asked for: the device list, the
// analog, digital, playback or DVD object.
class GraphMasterFactory : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Only these four exact ids select a graph object. Any other id, IUnknown included, goes to
    // the device list, whose QueryInterface accepts or refuses it.
    if (iid == IID_IGraphMasterAnalogGraph) return HandOutWrapper<CGraphMasterAnalog>(iid, out);
    if (iid == IID_IGraphMasterDigitalGraph) return HandOutWrapper<CGraphMasterDigital>(iid, out);
    if (iid == IID_IGraphMasterPlaybackGraph) return MakeComObject<CPlaybackGraph>()->QueryInterface(iid, out);
    if (iid == IID_IGraphMasterDvdGraph) return MakeComObject<CDvdGraph>()->QueryInterface(iid, out);
    return MakeComObject<CGraphMaster>()->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

HRESULT RegisterGraphMasterClasses() {
  // The static initialiser runs once, even with several threads calling. Later callers get the
  // same result, a failure included, and nothing is registered twice.
  static const HRESULT result = [] {
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(CLSID_CorvexaGraphMaster, MakeComObject<GraphMasterFactory>().Get(),
                                       CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // Each registration needs the one before it to have succeeded, so the result is the first
    // failing code.
    if (hr >= 0)
      hr = CoRegisterClassObject(CLSID_ZelkAPI, MakeComObject<ComClassFactory<CZelkAPI>>().Get(), CLSCTX_INPROC_SERVER,
                                 REGCLS_MULTIPLEUSE, &cookie);
    if (hr >= 0)
      hr = CoRegisterClassObject(CLSID_LatencyTimer, MakeComObject<ComClassFactory<CLatencyTimer>>().Get(),
                                 CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    return hr;
  }();
  return result;
}
