/*
 * Wraps two objects of the class CLSID_Q410Graph, one analog and one digital, and turns a block of
 * filter slots into their initialisation arguments. A process-wide table links a block's first
 * filter to the card's names, so the names need not travel with the filters. The constructors
 * fetch the library object, initialisation looks up the names and prepares the card's extras, and
 * the mode calls then forward to the library. GetInterface decides per interface whether an extra
 * or the library answers. Check `Created()` first: the forwarding methods use graph_ without
 * testing it.
 */
#include "outside/graphmaster/broker_graphs.h"

#include <cstring>
#include <map>

#include "outside/graphmaster/record_support_ex.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/win32/utf.h"

namespace {

std::mutex g_blockLock;
// The filter's address serves purely as a key: the map takes no reference and never calls through
// it.
std::map<IBaseFilter*, BrokerBlockNames> g_blocks;

// The library's record blocks have the broker's layout byte for byte.
template <class To, class From>
To SameBytes(const From& from) {
  // The build stops if the two types differ in size. Equal size does not prove equal field order,
  // so a layout change has to be made in both. Copying into a real To object avoids the aliasing
  // trouble of a pointer cast.
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

HRESULT Query(IUnknown* graph, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return graph->QueryInterface(iid, out);
}

}  // namespace

void RememberBrokerBlock(IBaseFilter* first, const BrokerBlockNames& names) {
  if (!first) return;
  std::lock_guard hold(g_blockLock);
  // Overwrites an earlier entry, so the names of the latest hand-out for this address win.
  g_blocks[first] = names;
}

BrokerBlockNames BrokerBlockNamesOf(IBaseFilter* first) {
  {
    // The lock ends with this scope, so the filter call below does not run under it.
    std::lock_guard hold(g_blockLock);
    auto it = g_blocks.find(first);
    if (it != g_blocks.end()) return it->second;
  }
  // A block the broker did not hand out: the filter's own name for both.
  BrokerBlockNames names;
  // With a null filter, or one that refuses the query, both names stay empty.
  FILTER_INFO info{};
  if (first && SUCCEEDED(first->QueryFilterInfo(&info))) {
    names.name = names.path = Utf16ToUtf8(info.achName);
    // QueryFilterInfo returns the graph pointer with a reference, which has to be given back here.
    if (info.pGraph) info.pGraph->Release();
  }
  return names;
}

// ---- analog ----

CGraphMasterAnalog::CGraphMasterAnalog() {
  ComPtr<IUnknown> object;
  // The object is fetched by its ISubAnalogGraph2 interface and then asked for ISubAnalogGraph4,
  // the one kept. created_ holds the first failing code of the two steps.
  created_ = CoCreateInstance(CLSID_Q410Graph, nullptr, CLSCTX_INPROC_SERVER, IID_ISubAnalogGraph2,
                              reinterpret_cast<void**>(&object));
  if (SUCCEEDED(created_)) created_ = Query(object.Get(), IID_ISubAnalogGraph4, reinterpret_cast<void**>(&graph_));
}

HRESULT CGraphMasterAnalog::Initialize(IBaseFilter** filters, bool strict) {
  if (!filters || !filters[0]) return E_POINTER;
  // Our block: capture, crossbar, TV tuner, TV audio.
  const BrokerBlockNames names = BrokerBlockNamesOf(filters[0]);
  // The block has the tuner in slot 2 and TV audio in slot 3, while the library takes TV audio
  // before the tuner. Only the capture filter is required; the other slots are passed on even when
  // null.
  IBaseFilter *capture = filters[0], *crossbar = filters[1], *tuner = filters[2], *tvAudio = filters[3];
  // A second initialisation stops the previous tuner's RDS before its control is replaced.
  if (rds_) rds_->Stop();
  rds_ = CRdsControl::Over(tuner);
  return strict ? graph_->InitializeEx2(capture, crossbar, tvAudio, tuner, names.name.c_str(), names.path.c_str())
                : graph_->InitializeEx(capture, crossbar, tvAudio, tuner, names.name.c_str(), names.path.c_str());
}

HRESULT CGraphMasterAnalog::RecordMode(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, INT splitSize,
                                       GraphNarrowRecordBlock block, INT zero) {
  return graph_->RecordModeA(audioInput, inputType, is525Line, graphAudio, splitSize,
                             SameBytes<RecordFormatParamsA>(block), zero);
}

HRESULT CGraphMasterAnalog::RecordModeEx(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio,
                                         INT splitSize, RecordFormatParams block, INT zero) {
  return graph_->RecordMode(audioInput, inputType, is525Line, graphAudio, splitSize,
                            SameBytes<RecordFormatParams>(block), zero);
}

HRESULT CGraphMasterAnalog::TimeshiftMode(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio,
                                          GraphNarrowRecordBlock block, GraphTimeShiftSettings settings) {
  // The library takes the four settings as separate arguments, in array order.
  const INT* v = settings.values;
  return graph_->TimeshiftModeA(audioInput, inputType, is525Line, graphAudio, SameBytes<RecordFormatParamsA>(block),
                                v[0], v[1], v[2], v[3]);
}

HRESULT CGraphMasterAnalog::TimeshiftModeEx(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio,
                                            RecordFormatParams block, GraphTimeShiftSettings settings) {
  const INT* v = settings.values;
  return graph_->TimeshiftMode(audioInput, inputType, is525Line, graphAudio, SameBytes<RecordFormatParams>(block),
                               v[0], v[1], v[2], v[3]);
}

// The library's object refuses the source-aware capability forms; the broker answers them from
// the library's plain answers for the card.
HRESULT CGraphMasterAnalog::UnInitialize() {
  // RDS works on the card's tuner, so it stops before the library lets the graph go.
  if (rds_) rds_->Stop();
  return graph_->UnInitialize();
}

HRESULT CGraphMasterAnalog::GetInterface(REFIID iid, void** out) {
  // The library's object has no RDS; the card's tuner may.
  if (iid == IID_IRdsControl && rds_) {
    if (!out) return E_POINTER;
    return rds_->QueryInterface(iid, out);
  }
  if (iid == IID_IRecordSupportFormatEx || iid == IID_IH264RecordSupportFormatEx) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A fresh object is made per request, and the reference handed out by its QueryInterface keeps
    // it alive after this scope. No object means the interface is not offered.
    ComPtr<CRecordSupportEx> ex = CRecordSupportEx::Over(graph_.Get());
    return ex ? ex->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  return Query(graph_.Get(), iid, out);
}

// ---- digital ----

CGraphMasterDigital::CGraphMasterDigital() {
  ComPtr<IUnknown> object;
  // Same two steps as the analog constructor: ISubDigitalGraph2 first, then ISubDigitalGraph3 is
  // kept in graph_.
  created_ = CoCreateInstance(CLSID_Q410Graph, nullptr, CLSCTX_INPROC_SERVER, IID_ISubDigitalGraph2,
                              reinterpret_cast<void**>(&object));
  if (SUCCEEDED(created_)) created_ = Query(object.Get(), IID_ISubDigitalGraph3, reinterpret_cast<void**>(&graph_));
}

HRESULT CGraphMasterDigital::InitializeEx(IBaseFilter** filters) {
  if (!filters || !filters[0]) return E_POINTER;
  // Our block: the card's BDA device filter first; it is also the filter for the card's own
  // hardware set-up. A hybrid board's block starts with its analog filters and carries the BDA
  // device filter in the fifth slot.
  IBaseFilter* device = filters[4] ? filters[4] : filters[0];
  const BrokerBlockNames names = BrokerBlockNamesOf(device);
  // The card's name selects the virtual CAM and the cable scan, so the names have to be looked up
  // before these lines.
  cam_ = CVirtualCamSlots::ForCard(names.name);
  if (cam_) camControl_ = MakeComObject<CVirtualCamControl>(device);
  cableScan_ = CVirtualCableScan::ForCard(names.name);
  return graph_->InitializeEx(device, device, names.name.c_str(), names.path.c_str());
}

// The record entries take the block, the split size and the reserved value as the broker got them.
HRESULT CGraphMasterDigital::RecordMode(GraphNarrowRecordBlock block, INT splitSize, INT zero) {
  // The library takes the block first, and its size and reserved arguments are unsigned, so a
  // negative value would arrive as a very large one.
  return graph_->RecordModeA(SameBytes<RecordFormatParamsA>(block), static_cast<ULONG>(splitSize),
                             static_cast<ULONG>(zero));
}
HRESULT CGraphMasterDigital::RecordModeEx(RecordFormatParams block, INT splitSize, INT zero) {
  return graph_->RecordMode(SameBytes<RecordFormatParams>(block), static_cast<ULONG>(splitSize),
                            static_cast<ULONG>(zero));
}

// The time-shift settings are save-to-disk, linear buffer, buffer time and size, in that order.
HRESULT CGraphMasterDigital::TimeshiftMode(GraphTimeShiftSettings settings, const char* path) {
  const INT* v = settings.values;
  return graph_->TimeshiftModeA(static_cast<ULONG>(v[0]), static_cast<ULONG>(v[1]), static_cast<ULONG>(v[2]),
                                static_cast<ULONG>(v[3]), path);
}
HRESULT CGraphMasterDigital::TimeshiftModeEx(GraphTimeShiftSettings settings, const WCHAR* path) {
  const INT* v = settings.values;
  return graph_->TimeshiftMode(static_cast<ULONG>(v[0]), static_cast<ULONG>(v[1]), static_cast<ULONG>(v[2]),
                               static_cast<ULONG>(v[3]), path);
}

HRESULT CGraphMasterDigital::GetInterface(REFIID iid, void** out) {
  // The virtual CAM is asked before the library, but only for the interface it says it answers;
  // otherwise the request goes on to the library below.
  if (cam_ && ((iid == IID_ISnakeCaCtrl && cam_->AnswersPlain()) || (iid == IID_IDualCamSetting && cam_->AnswersDual())))
  {
    if (!out) return E_POINTER;
    return cam_->QueryInterface(iid, out);
  }
  if (cableScan_ && (iid == IID_IDvbcBlindScan2 || iid == IID_IDvbcBlindScan)) {
    if (!out) return E_POINTER;
    return cableScan_->QueryInterface(iid, out);
  }
  const HRESULT hr = Query(graph_.Get(), iid, out);
  // For this interface the library has priority: the CAM control steps in only after the library
  // has refused.
  if (FAILED(hr) && camControl_ && iid == IID_IZelkCaCtrl) return camControl_->QueryInterface(iid, out);
  return hr;
}
