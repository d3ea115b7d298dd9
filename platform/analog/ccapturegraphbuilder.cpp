/*
 * Finds pins and interfaces on capture filters, wires them into a filter graph, and makes three
 * analogue classes creatable. PinMatches is the shared test of direction, category, major type and
 * connection state; FindPin applies it by index, and RenderStream uses FindPin to gather its
 * source pins and the intermediate's output. SetFiltergraph has to come before RenderStream, and
 * before ControlStream when that is given no filter, because both then work on graph_.
 * RegisterAnalogClassObjects stands apart from the builder and does its work once per process.
 */
#include "platform/analog/ccapturegraphbuilder.h"

#include <deque>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "platform/analog/analog_devices.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/devices/device_enum.h"

namespace {

// A null filter or a failed enumeration gives an empty list, so callers loop over nothing instead
// of handling an error. The list holds its own references, so callers can connect pins while they
// walk it.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> e;
  if (!filter || FAILED(filter->EnumPins(&e))) return pins;
  ComPtr<IPin> pin;
  while (e->Next(1, &pin, nullptr) == S_OK) pins.push_back(std::move(pin));
  return pins;
}

// A pin without IKsPropertySet counts as having no category, so it fails any category that is
// asked for.
bool HasCategory(IPin* pin, const GUID& category) {
  ComPtr<IKsPropertySet> ks;
  if (FAILED(pin->QueryInterface(IID_PPV_ARGS(&ks)))) return false;
  GUID got{};
  DWORD returned = 0;
  return ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, sizeof got, &returned) == S_OK && got == category;
}

// On a connected pin the type in use decides alone; on an unconnected one any type it enumerates
// may match. A pin that offers video and audio but is connected with video therefore does not
// match audio.
bool HasMajorType(IPin* pin, const GUID& type) {
  AM_MEDIA_TYPE connected{};
  if (pin->ConnectionMediaType(&connected) == S_OK) {
    const bool same = connected.majortype == type;
    // FreeMediaType releases just the format block, as the struct itself is on the stack; the
    // enumerated types below are allocated whole and need DeleteMediaType.
    FreeMediaType(connected);
    return same;
  }
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types))) return false;
  AM_MEDIA_TYPE* mt = nullptr;
  bool found = false;
  while (!found && types->Next(1, &mt, nullptr) == S_OK) {
    found = mt->majortype == type;
    DeleteMediaType(mt);
  }
  return found;
}

bool IsConnected(IPin* pin) {
  ComPtr<IPin> peer;
  return pin->ConnectedTo(&peer) == S_OK && peer;
}

// A null pointer or GUID_NULL for category or type means no restriction. With `unconnected` false,
// pins in either state pass, not just connected ones.
bool PinMatches(IPin* pin, PIN_DIRECTION direction, const GUID* category, const GUID* type, BOOL unconnected) {
  PIN_DIRECTION d;
  if (FAILED(pin->QueryDirection(&d)) || d != direction) return false;
  if (unconnected && IsConnected(pin)) return false;
  if (category && *category != GUID_NULL && !HasCategory(pin, *category)) return false;
  if (type && *type != GUID_NULL && !HasMajorType(pin, *type)) return false;
  return true;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  ComPtr<IBaseFilter> owner;
  // QueryPinInfo hands out pFilter with a reference already added, so Attach takes that one over;
  // a plain assignment would add another and leak it.
  owner.Attach(info.pFilter);
  return owner;
}

const CFactoryTemplate kAnalogTemplates[] = {
    {u"Capture Graph Builder 2", &CLSID_CaptureGraphBuilder2, CCaptureGraphBuilder::CreateInstance, nullptr, nullptr},
    {u"Smart Tee", &CLSID_SmartTee, CSmartTee::CreateInstance, nullptr, nullptr},
    {u"VBI Codec", &CLSID_VBICodec, CVbiCodec::CreateInstance, nullptr, nullptr},
};

}  // namespace

CCaptureGraphBuilder::CCaptureGraphBuilder(IUnknown* pUnk, HRESULT*) : CUnknown("CCaptureGraphBuilder", pUnk) {}

CUnknown* CCaptureGraphBuilder::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CCaptureGraphBuilder(pUnk, phr); }

HRESULT CCaptureGraphBuilder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICaptureGraphBuilder2) return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A second call fails even with the same graph, so the graph cannot change under a builder that is
// in use.
HRESULT CCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pfg) {
  if (!pfg) return E_POINTER;
  if (graph_) return E_UNEXPECTED;  // bound once
  graph_ = pfg;
  return S_OK;
}

HRESULT CCaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppfg) {
  if (!ppfg) return E_POINTER;
  *ppfg = graph_.Get();
  // The caller's pointer has already been set to null at this point when no graph is bound.
  if (!graph_) return E_UNEXPECTED;
  graph_->AddRef();
  return S_OK;
}

// `num` counts from 0 among the matching pins alone. With num 1 and matches at the filter's pins 0
// and 2, pin 0 raises seen to 1, pin 1 is skipped uncounted and pin 2 is returned.
HRESULT CCaptureGraphBuilder::FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                                      BOOL fUnconnected, int32_t num, IPin** ppPin) {
  if (!pSource || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  ComPtr<IPin> asPin;
  if (SUCCEEDED(pSource->QueryInterface(IID_PPV_ARGS(&asPin)))) {
    // A source that is itself a pin acts as a list of one, so index 0 alone can succeed;
    // RenderStream's gathering loop ends on index 1 because of this.
    if (num != 0 || !PinMatches(asPin.Get(), pindir, pCategory, pType, fUnconnected)) return E_FAIL;
    *ppPin = asPin.Detach();
    return S_OK;
  }
  ComPtr<IBaseFilter> filter;
  if (FAILED(pSource->QueryInterface(IID_PPV_ARGS(&filter)))) return E_NOINTERFACE;
  int32_t seen = 0;
  for (auto& pin : PinsOf(filter.Get())) {
    if (!PinMatches(pin.Get(), pindir, pCategory, pType, fUnconnected)) continue;
    if (seen++ == num) {
      *ppPin = pin.Detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CCaptureGraphBuilder::FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                                            void** ppint) {
  if (!pf || !ppint) return E_POINTER;
  *ppint = nullptr;
  const bool upOnly = pCategory && *pCategory == LOOK_UPSTREAM_ONLY;
  const bool downOnly = pCategory && *pCategory == LOOK_DOWNSTREAM_ONLY;
  // The filter itself, then its pins (of the category and type asked), then its neighbours
  // breadth first through connected pins.
  if (!upOnly && !downOnly && SUCCEEDED(pf->QueryInterface(riid, ppint))) return S_OK;
  // The two LOOK_ values choose a direction for the search and are no pin categories, so they must
  // not reach PinMatches, which would compare them with the category each pin reports.
  const GUID* pinCategory = upOnly || downOnly ? nullptr : pCategory;
  for (auto& pin : PinsOf(pf)) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    // The pin's own direction is passed back in, so inputs and outputs both pass that test, and
    // category and type do the filtering.
    if (PinMatches(pin.Get(), d, pinCategory, pType, FALSE) && SUCCEEDED(pin->QueryInterface(riid, ppint))) return S_OK;
  }
  // A filter enters seen when it is first reached, so one that two paths lead to is searched once
  // and a loop of connections cannot keep the search going.
  std::set<IBaseFilter*> seen = {pf};
  std::deque<ComPtr<IBaseFilter>> queue = {ComPtr<IBaseFilter>(pf)};
  while (!queue.empty()) {
    ComPtr<IBaseFilter> current = queue.front();
    queue.pop_front();
    for (auto& pin : PinsOf(current.Get())) {
      PIN_DIRECTION d;
      pin->QueryDirection(&d);
      // The direction holds at every filter reached, so an upstream search does not turn back down
      // a side branch of a splitter.
      if ((upOnly && d != PINDIR_INPUT) || (downOnly && d != PINDIR_OUTPUT)) continue;
      ComPtr<IPin> peer;
      if (pin->ConnectedTo(&peer) != S_OK || !peer) continue;
      // Beyond the starting filter, category and type no longer apply: the peer pin is asked
      // first, then the filter that owns it.
      if (SUCCEEDED(peer->QueryInterface(riid, ppint))) return S_OK;
      ComPtr<IBaseFilter> next = OwnerOf(peer.Get());
      if (!next || !seen.insert(next.Get()).second) continue;
      if (SUCCEEDED(next->QueryInterface(riid, ppint))) return S_OK;
      queue.push_back(next);
    }
  }
  return E_NOINTERFACE;
}

HRESULT CCaptureGraphBuilder::RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                           IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) {
  if (!pSource) return E_POINTER;
  if (!graph_) return E_UNEXPECTED;
  std::vector<ComPtr<IPin>> sources;
  // The pins are gathered before anything is connected. FindPin counts unconnected pins here, so a
  // connection made halfway would shift the indexes and skip a pin.
  for (int32_t i = 0;; ++i) {
    ComPtr<IPin> pin;
    if (FAILED(FindPin(pSource, PINDIR_OUTPUT, pCategory, pType, TRUE, i, &pin))) break;
    sources.push_back(pin);
  }
  if (sources.empty()) return E_FAIL;
  // Two passes over the target's free inputs: a direct connection is tried on all of them before
  // the graph's Connect, which may insert filters in between, is tried on any. The input that took
  // the connection is returned, or null.
  auto connectTo = [&](IPin* out, IBaseFilter* target) -> ComPtr<IPin> {
    for (auto& in : PinsOf(target)) {
      if (!PinMatches(in.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE)) continue;
      if (SUCCEEDED(graph_->ConnectDirect(out, in.Get(), nullptr))) return in;
    }
    for (auto& in : PinsOf(target)) {
      if (!PinMatches(in.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE)) continue;
      if (SUCCEEDED(graph_->Connect(out, in.Get()))) return in;
    }
    return nullptr;
  };
  for (auto& source : sources) {
    ComPtr<IPin> out = source;
    if (pfCompressor) {
      // An intermediate that refused this source is still free, so the next source gets its turn.
      if (!connectTo(out.Get(), pfCompressor)) continue;
      ComPtr<IPin> next;
      if (FAILED(FindPin(pfCompressor, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &next))) return E_FAIL;
      out = next;
    }
    // Without a sink, the first source to get this far is rendered and its result is final; later
    // sources are not tried.
    if (!pfRenderer) return graph_->Render(out.Get());
    if (connectTo(out.Get(), pfRenderer)) return S_OK;
    if (pfCompressor) return E_FAIL;  // the intermediate is taken; a second source cannot reach it
  }
  return E_FAIL;
}

HRESULT CCaptureGraphBuilder::ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                                            REFERENCE_TIME* pstart, REFERENCE_TIME* pstop, WORD wStartCookie,
                                            WORD wStopCookie) {
  std::vector<ComPtr<IBaseFilter>> filters;
  if (pFilter) {
    filters.emplace_back(pFilter);
  } else {
    if (!graph_) return E_UNEXPECTED;
    ComPtr<IEnumFilters> all;
    if (FAILED(graph_->EnumFilters(&all))) return E_FAIL;
    IBaseFilter* next = nullptr;
    while (all->Next(1, &next, nullptr) == S_OK) {
      ComPtr<IBaseFilter> held;
      held.Attach(next);
      filters.push_back(held);
    }
  }
  bool controlled = false;
  for (auto& filter : filters)
    for (auto& pin : PinsOf(filter.Get())) {
      if (!PinMatches(pin.Get(), PINDIR_OUTPUT, pCategory, pType, FALSE)) continue;
      ComPtr<IAMStreamControl> control;
      if (FAILED(pin->QueryInterface(IID_PPV_ARGS(&control)))) continue;
      // Pins without IAMStreamControl were passed over above. The first failure ends the call, and
      // pins handled before it keep the times they were given.
      HRESULT hr = control->StartAt(pstart, wStartCookie);
      if (SUCCEEDED(hr)) hr = control->StopAt(pstop, FALSE, wStopCookie);
      if (FAILED(hr)) return hr;
      controlled = true;
    }
  return controlled ? S_OK : E_FAIL;
}

HRESULT RegisterAnalogClassObjects() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Threads that arrive during the first call wait here until registration is done. The stored
  // result covers the class registration alone, not the device sources added after it.
  std::call_once(once, [] {
    result = RegisterInProcessClasses(kAnalogTemplates, static_cast<int>(std::size(kAnalogTemplates)));
    // The codec and the tee are found by category too: the VBI codec category is where a
    // caption path looks for a filter that takes VBI and gives line-21 pairs.
    auto listed = [](const char16_t* name, const std::u16string& path, const CLSID& clsid) {
      // The inner lambda keeps a reference to the CLSID, which works because the callers below
      // pass constants of namespace scope; a local or temporary one would dangle.
      return DeviceEntry{name, path, [&clsid](REFIID riid, void** ppv) {
                           return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
                         }};
    };
    RegisterDeviceSource(AM_KSCATEGORY_VBICODEC, [listed] {
      return std::vector<DeviceEntry>{listed(u"VBI Codec", AnalogDevicePath("root", "vbicodec", "0000", AM_KSCATEGORY_VBICODEC, u"global"), CLSID_VBICodec)};
    });
    RegisterDeviceSource(AM_KSCATEGORY_SPLITTER, [listed] {
      return std::vector<DeviceEntry>{listed(u"Smart Tee", AnalogDevicePath("root", "smarttee", "0000", AM_KSCATEGORY_SPLITTER, u"global"), CLSID_SmartTee)};
    });
    RegisterDeviceEnumClassObject();
  });
  return result;
}
