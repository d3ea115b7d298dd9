// The graph utilities of CBaseGraph: pins, chains, the running object table, registered filters
// by name, frame seeking and the duration text.
#include <unistd.h>

#include "graph/core/cbasegraph.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "platform/dshow/graph/graph_persistence.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/oleauto.h"
#include "platform/com/rot.h"
#include "platform/dshow/core/collection_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/format.h"
#include "platform/win32/utf.h"

namespace {

bool PinIsConnected(IPin* pin) {
  ComPtr<IPin> other;
  return SUCCEEDED(pin->ConnectedTo(&other)) && other;
}

// The pin's first media type, when it has one.
bool FirstMediaType(IPin* pin, AM_MEDIA_TYPE** type) {
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return false;
  ULONG fetched = 0;
  return types->Next(1, type, &fetched) == S_OK && fetched == 1 && *type;
}

}  // namespace

// The index counts from 0 over pins of the wanted direction only: with pins in, out, out, output
// index 1 is the third pin. The pin returned carries its own reference, which the caller releases.
// Too high an index gives E_FAIL.
HRESULT CBaseGraph::GetPin(IBaseFilter* filter, PIN_DIRECTION direction, int index, IPin** pin) {
  if (!filter || !pin) return E_POINTER;
  *pin = nullptr;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> candidate;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    // The index must stay last in this test: it may go down only for a pin whose direction already
    // matched.
    if (SUCCEEDED(candidate->QueryDirection(&dir)) && dir == direction && index-- == 0)
      return candidate.QueryInterface(pin);
  }
  return E_FAIL;
}

// Returns the first pin that passes every given filter. A null majorType or subtype accepts any
// value; with both null no media type is read, so even a pin that offers none can match.
HRESULT CBaseGraph::GetPinByMediaType(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* majorType,
                                      const GUID* subtype, BOOL unconnectedOnly, IPin** pin) {
  if (!filter || !pin) return E_POINTER;
  *pin = nullptr;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> candidate;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (FAILED(candidate->QueryDirection(&dir)) || dir != direction) continue;
    if (unconnectedOnly && PinIsConnected(candidate.Get())) continue;
    if (!majorType && !subtype) return candidate.QueryInterface(pin);
    AM_MEDIA_TYPE* type = nullptr;
    if (!FirstMediaType(candidate.Get(), &type)) continue;  // later types are never looked at
    bool matches = (!majorType || type->majortype == *majorType) && (!subtype || type->subtype == *subtype);
    // The enumerator allocated this type for the caller, so it is freed before either outcome,
    // match or next pin.
    DeleteMediaType(type);
    if (matches) return candidate.QueryInterface(pin);
  }
  return E_FAIL;
}

// The result is borrowed: the reference taken by GetPin is dropped on return. A caller must not
// release it, and must add its own reference to keep the pin beyond the filter's life. Null covers
// every failure of GetPin.
IPin* CBaseGraph::GetOutPin(IBaseFilter* filter, int index) {
  ComPtr<IPin> pin;
  if (FAILED(GetPin(filter, PINDIR_OUTPUT, index, &pin))) return nullptr;
  return pin.Get();  // the filter keeps its pins alive
}

IPin* CBaseGraph::GetInPin(IBaseFilter* filter, int index) {
  ComPtr<IPin> pin;
  if (FAILED(GetPin(filter, PINDIR_INPUT, index, &pin))) return nullptr;
  return pin.Get();
}

// Each enumerated pin adds to exactly one count, so the two together give the number of pins. Both
// are zeroed before the enumeration and stay 0 when it cannot start.
HRESULT CBaseGraph::CountFilterPins(IBaseFilter* filter, ULONG* inputs, ULONG* outputs) {
  if (!filter) return E_POINTER;
  if (!inputs || !outputs) return E_POINTER;
  *inputs = *outputs = 0;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT)
      ++*inputs;
    else
      ++*outputs;
  }
  return S_OK;
}

BOOL CBaseGraph::IsFilterConnected(IBaseFilter* filter) {
  if (!filter) return FALSE;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return FALSE;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK)
    if (PinIsConnected(pin.Get())) return TRUE;
  return FALSE;
}

// Takes apart everything downstream of the filter, deepest connection first; the filter itself
// stays in the graph. For A to B to C, a call on A recurses to C, breaks B-C and removes C, then
// breaks A-B and removes B. With removeFilters false only the connections go.
void CBaseGraph::RemoveFilterChain(IGraphBuilder* graph, IBaseFilter* filter, BOOL removeFilters) {
  if (!graph || !filter) return;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return;
  // Collected first: disconnecting while enumerating would upset the enumerator.
  std::vector<ComPtr<IPin>> own;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) own.push_back(pin);
  for (auto& mine : own) {
    ComPtr<IPin> other;
    if (FAILED(mine->ConnectedTo(&other)) || !other) continue;
    PIN_INFO info{};
    if (FAILED(other->QueryPinInfo(&info))) continue;
    ComPtr<IBaseFilter> downstream;
    // QueryPinInfo returns the filter with a reference; Attach takes it over without adding
    // another. This comes before the direction test so that a skipped pin releases it too.
    downstream.Attach(info.pFilter);
    if (info.dir != PINDIR_INPUT) continue;  // the upstream side stays
    RemoveFilterChain(graph, downstream.Get(), removeFilters);
    // Disconnect on the graph breaks one end only, so both pins of the connection need the call.
    graph->Disconnect(other.Get());
    graph->Disconnect(mine.Get());
    if (removeFilters) graph->RemoveFilter(downstream.Get());
  }
}

// Publishes the graph in the running object table so that tools such as GraphEdit can find it.
// m_dwRotRegister keeps the cookie that RemoveGraphFromRot needs, so a graph is taken out before
// it is added again.
HRESULT CBaseGraph::AddGraphToRot() {
  if (!m_pGraphBuilder) return E_POINTER;
  ComPtr<IRunningObjectTable> table;
  if (FAILED(GetRunningObjectTable(0, &table)) || !table) return E_FAIL;
  // The name holds the low 32 bits of the graph's address and the process id, both as eight hex
  // digits: process 4660 shows as 00001234.
  std::u16string name = FormatW(u"FilterGraph %08x pid %08x",
                                static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pGraphBuilder.Get())),
                                static_cast<unsigned>(::getpid()));
  ComPtr<IMoniker> moniker;
  HRESULT hr = CreateItemMoniker(u"!", name.c_str(), &moniker);
  if (FAILED(hr)) return hr;
  // Flag 0 makes a weak registration: the table entry does not keep the graph alive.
  return table->Register(0, m_pGraphBuilder.Get(), moniker.Get(), &m_dwRotRegister);
}

// Cookie 0 means not registered. It is cleared even when the table cannot be reached, so a second
// call does nothing.
void CBaseGraph::RemoveGraphFromRot() {
  if (m_dwRotRegister == 0) return;
  ComPtr<IRunningObjectTable> table;
  if (SUCCEEDED(GetRunningObjectTable(0, &table)) && table) table->Revoke(m_dwRotRegister);
  m_dwRotRegister = 0;
}

// Makes a temporary filter graph just to reach its collection of registered filters, then walks
// that by name. Entries that cannot be read are skipped, but the first name match decides: if its
// filter cannot be made the answer is E_FAIL and no later entry is tried.
HRESULT CBaseGraph::CreateRegisteredFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  if (!name) return E_POINTER;
  ComPtr<IMediaControl> control;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&control));
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> collectionUnknown;
  if (FAILED(hr = control->get_RegFilterCollection(&collectionUnknown))) return hr;
  ComPtr<IAMCollection> collection;
  if (FAILED(hr = collectionUnknown.QueryInterface(&collection))) return hr;
  LONG count = 0;
  if (FAILED(hr = collection->get_Count(&count))) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> item;
    ComPtr<IRegFilterInfo> info;
    if (FAILED(collection->Item(i, &item)) || FAILED(item.QueryInterface(&info))) continue;
    BSTR itemName = nullptr;
    if (FAILED(info->get_Name(&itemName)) || !itemName) continue;
    bool equal = std::u16string_view(itemName) == std::u16string_view(name);  // case matters
    SysFreeString(itemName);
    if (!equal) continue;
    ComPtr<IUnknown> made;
    ComPtr<IFilterInfo> madeInfo;
    ComPtr<IUnknown> object;
    // The filter comes in three steps: the registration entry makes it in the temporary graph, the
    // resulting info object exposes it, and the query below gives the caller a reference that
    // outlives that graph.
    if (FAILED(info->Filter(&made)) || FAILED(made.QueryInterface(&madeInfo)) || FAILED(madeInfo->get_Filter(&object)) ||
        !object)
      return E_FAIL;
    return SUCCEEDED(object.QueryInterface(filter)) ? S_OK : E_FAIL;
  }
  return E_FAIL;
}

HRESULT CBaseGraph::CreateRegisteredFilterByNameA(const char* name, IBaseFilter** filter) {
  if (!name) return E_POINTER;
  std::u16string wide = Utf8ToUtf16(name);
  // Names are cut to 127 UTF-16 units before the comparison, so a registered name of 128 or more
  // can never match here.
  if (wide.size() > 127) wide.resize(127);
  return CreateRegisteredFilterByName(wide.c_str(), filter);
}

// Prefers seeking by frame number and falls back to time in 100 ns units, the one case that reads
// framesPerSecond, which must then be above zero. At 25 frames per second, frame 100 becomes
// 40000000 + 200000 = 40200000, the middle of a frame 400000 long.
HRESULT CBaseGraph::SeekToFrame(IMediaSeeking* seeking, double framesPerSecond, LONGLONG frame) {
  if (!seeking) return E_POINTER;
  LONGLONG position;
  if (SUCCEEDED(seeking->SetTimeFormat(&TIME_FORMAT_FRAME))) {
    // Positions in the frame format are one above the caller's count: frame 0 is sent as 1.
    position = frame + 1;
  } else {
    // Half a frame in, so rounding on the way back lands on the frame asked for.
    position = static_cast<LONGLONG>(frame * 10000000.0 / framesPerSecond) +
               static_cast<LONGLONG>(10000000.0 * 0.5 / framesPerSecond);
  }
  return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// The text is set to a placeholder before the first query, so a failure past the pointer check
// leaves something to show. The duration is read in media time, whatever format was active, and
// that format is put back before the result is tested.
HRESULT CBaseGraph::GetDurationString(IMediaSeeking* seeking, std::u16string* text) {
  if (!seeking || !text) return E_POINTER;
  *text = u"<00:00.000>";
  // An unsupported format is answered with S_FALSE, which is a success code, so the comparison is
  // with S_OK.
  if (seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) != S_OK) return E_NOINTERFACE;
  GUID previous = TIME_FORMAT_MEDIA_TIME;
  seeking->GetTimeFormat(&previous);
  seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  LONGLONG duration = 0;
  HRESULT hr = seeking->GetDuration(&duration);
  seeking->SetTimeFormat(&previous);
  if (FAILED(hr)) return hr;
  // 100 ns units to milliseconds: 7545670000 gives 754567, shown as "12m:34.567s". Minutes are not
  // split into hours, so an hour and a half reads "90m:00.000s".
  LONGLONG ms = duration / 10000;
  *text = FormatW(u"%02dm:%02d.%03ds", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
  return S_OK;
}

// S_FALSE means the profile was already locked and stubFile was not used. It passes SUCCEEDED, so
// a caller that must know whether this call did the locking compares with S_OK.
HRESULT CBaseGraph::RelockStreamBufferSink(IBaseFilter* sink, LPCWSTR stubFile) {
  if (!sink || !stubFile) return E_POINTER;
  ComPtr<IStreamBufferSink> buffer;
  HRESULT hr = sink->QueryInterface(IID_IStreamBufferSink, reinterpret_cast<void**>(&buffer));
  if (FAILED(hr)) return hr;
  if (buffer->IsProfileLocked() == S_OK) return S_FALSE;
  return buffer->LockProfile(stubFile);
}

namespace {

// Saving and loading both use this stream name; files saved under another name would not load.
constexpr const char* kGraphStream = "ActiveMovieGraph";
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);

void InitGsf() {
  // A function-local static is initialised once even with several threads calling, so gsf_init
  // runs a single time.
  static const bool done = [] {
    gsf_init();
    return true;
  }();
  (void)done;
}

}  // namespace

// The graph is turned into bytes before the output is opened, so one that cannot be saved leaves
// an existing file at the path untouched. The bytes go into one stream of a compound file, and a
// failure while writing or closing gives STG_E_WRITEFAULT.
HRESULT CBaseGraph::SaveGraphFile(IGraphBuilder* graph, LPCWSTR path) {
  if (!graph || !path) return E_POINTER;
  std::vector<BYTE> bytes;
  HRESULT hr = SaveFilterGraph(graph, &bytes);
  if (FAILED(hr)) return hr;
  InitGsf();
  GError* error = nullptr;
  GsfOutput* file = gsf_output_stdio_new(Utf16ToUtf8(path).c_str(), &error);
  if (!file) {
    if (error) g_error_free(error);
    return STG_E_ACCESSDENIED;
  }
  GsfOutfile* compound = gsf_outfile_msole_new(file);
  // The compound file holds its own reference to the output, so this one can go whether or not it
  // was made.
  g_object_unref(file);
  if (!compound) return E_FAIL;
  GsfOutput* stream = gsf_outfile_new_child(compound, kGraphStream, FALSE);
  bool written = stream && gsf_output_write(stream, bytes.size(), bytes.data());
  if (stream) {
    // The close stands first so that it runs after a failed write as well. The stream has to be
    // closed before its container, which completes the file on its own close.
    written = gsf_output_close(stream) && written;
    g_object_unref(stream);
  }
  written = gsf_output_close(GSF_OUTPUT(compound)) && written;
  g_object_unref(compound);
  return written ? S_OK : STG_E_WRITEFAULT;
}

// The error tells how far loading got: E_FAIL when the file does not open or is not a compound
// file, STG_E_FILENOTFOUND when the graph stream is absent, too large or not fully readable. Past
// that the result is LoadFilterGraph's.
HRESULT CBaseGraph::LoadGraphFile(IGraphBuilder* graph, LPCWSTR path) {
  if (!graph || !path) return E_POINTER;
  InitGsf();
  GError* error = nullptr;
  GsfInput* file = gsf_input_stdio_new(Utf16ToUtf8(path).c_str(), &error);
  if (!file) {
    if (error) g_error_free(error);
    return E_FAIL;
  }
  GsfInfile* compound = gsf_infile_msole_new(file, &error);
  g_object_unref(file);
  if (!compound) {
    if (error) g_error_free(error);
    return E_FAIL;  // not a compound file
  }
  GsfInput* stream = gsf_infile_child_by_name(compound, kGraphStream);
  std::vector<BYTE> bytes;
  bool read = false;
  if (stream) {
    const gsf_off_t size = gsf_input_size(stream);
    // The limit is 16 << 20 = 16777216 bytes, tested before the buffer is sized from a number the
    // file supplies.
    if (size >= 0 && size <= (16 << 20)) {
      bytes.resize(static_cast<size_t>(size));
      // An empty stream counts as read and reaches LoadFilterGraph as zero bytes, leaving the
      // verdict on it to that call.
      read = size == 0 || gsf_input_read(stream, static_cast<size_t>(size), bytes.data()) != nullptr;
    }
    g_object_unref(stream);
  }
  g_object_unref(compound);
  if (!read) return STG_E_FILENOTFOUND;
  return LoadFilterGraph(graph, bytes);
}
