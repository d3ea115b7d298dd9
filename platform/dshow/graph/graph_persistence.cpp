/*
 * Turns a filter graph into a byte stream and back. The stream holds a signature, a version, the
 * filters (class id and name) and then the connections, which refer to filters by their position
 * in the stream. Saving walks the graph and lists each connection from its output pin. Loading
 * parses and checks the whole stream, then creates the filters in order, then connects them. The
 * Put and Read helpers mirror each other, so a change to one side's field order or width needs the
 * same change on the other.
 */
#include "platform/dshow/graph/graph_persistence.h"

#include <cstring>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/codes.h"
#include "platform/mpegts/section_reader.h"
#include "platform/win32/utf.h"

namespace {

constexpr char kMagic[4] = {'C', 'V', 'G', 'F'};
constexpr WORD kVersion = 1;

// High byte first, matching u16be in the reader: 0x0102 is stored as 01 02.
void PutU16(std::vector<BYTE>* out, WORD v) {
  out->push_back(static_cast<BYTE>(v >> 8));
  out->push_back(static_cast<BYTE>(v));
}
void PutU32(std::vector<BYTE>* out, DWORD v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<BYTE>(v >> shift));
}
void PutGuid(std::vector<BYTE>* out, const GUID& g) {
  PutU32(out, g.Data1);
  PutU16(out, g.Data2);
  PutU16(out, g.Data3);
  out->insert(out->end(), g.Data4, g.Data4 + 8);
}
void PutText(std::vector<BYTE>* out, const std::u16string& text) {
  const std::string utf8 = Utf16ToUtf8(text);
  // The length field has 16 bits, so both it and the copied bytes stop at 65535; they must agree
  // or every later field would be read from the wrong place.
  PutU16(out, static_cast<WORD>(std::min<size_t>(utf8.size(), 0xFFFF)));
  out->insert(out->end(), utf8.begin(), utf8.begin() + std::min<size_t>(utf8.size(), 0xFFFF));
}
GUID ReadGuid(SectionReader& r) {
  GUID g{};
  g.Data1 = r.u32be();
  g.Data2 = r.u16be();
  g.Data3 = r.u16be();
  if (const BYTE* d = r.bytes(8)) std::memcpy(g.Data4, d, 8);
  return g;
}
std::u16string ReadText(SectionReader& r) {
  const WORD length = r.u16be();
  const BYTE* d = r.bytes(length);
  // The length counts UTF-8 bytes, not characters. If the stream is too short the text is empty,
  // and callers find out through r.error().
  return d ? Utf8ToUtf16(std::string(reinterpret_cast<const char*>(d), length)) : std::u16string();
}

std::u16string PinId(IPin* pin) {
  LPWSTR id = nullptr;
  if (FAILED(pin->QueryId(&id)) || !id) return {};
  std::u16string text(id);
  // QueryId allocates the string for the caller, so it is copied and then freed.
  CoTaskMemFree(id);
  return text;
}

// The from and to members are positions in the filter list, not pointers, so a connection can be
// parsed before any filter exists.
struct SavedConnection {
  WORD from = 0;
  std::u16string fromPin;
  WORD to = 0;
  std::u16string toPin;
  CMediaType type;
};

}  // namespace

HRESULT SaveFilterGraph(IFilterGraph* graph, std::vector<BYTE>* bytes) {
  if (!graph || !bytes) return E_POINTER;
  std::vector<ComPtr<IBaseFilter>> filters;
  ComPtr<IEnumFilters> list;
  HRESULT hr = graph->EnumFilters(&list);
  if (FAILED(hr)) return hr;
  for (IBaseFilter* f = nullptr; list->Next(1, &f, nullptr) == S_OK;) {
    ComPtr<IBaseFilter> held;
    // Next has already added a reference; Attach takes it over without adding another.
    held.Attach(f);
    filters.push_back(held);
  }
  // Keeps the count, and every index cast to WORD below, within 16 bits.
  if (filters.size() > 0xFFFF) return E_FAIL;
  std::vector<BYTE> out(kMagic, kMagic + 4);
  PutU16(&out, kVersion);
  PutU16(&out, static_cast<WORD>(filters.size()));
  std::vector<SavedConnection> connections;
  for (size_t index = 0; index < filters.size(); ++index) {
    IBaseFilter* filter = filters[index].Get();
    CLSID clsid{};
    if (FAILED(hr = filter->GetClassID(&clsid))) return hr;
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    PutGuid(&out, clsid);
    PutText(&out, info.achName);
    // Each connection once, from its output side.
    ComPtr<IEnumPins> pins;
    // The filter's id and name are already written, so a filter whose pins cannot be listed is
    // still saved, just without connections from its outputs.
    if (FAILED(filter->EnumPins(&pins))) continue;
    for (IPin* p = nullptr; pins->Next(1, &p, nullptr) == S_OK;) {
      ComPtr<IPin> pin;
      pin.Attach(p);
      PIN_DIRECTION dir;
      ComPtr<IPin> peer;
      if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT || pin->ConnectedTo(&peer) != S_OK) continue;
      PIN_INFO peerInfo{};
      if (FAILED(peer->QueryPinInfo(&peerInfo)) || !peerInfo.pFilter) continue;
      ComPtr<IBaseFilter> peerFilter;
      // QueryPinInfo returns the filter with a reference, which Attach takes over.
      peerFilter.Attach(peerInfo.pFilter);
      size_t to = 0;
      while (to < filters.size() && filters[to].Get() != peerFilter.Get()) ++to;
      if (to == filters.size()) continue;  // a peer outside the graph is not saved
      SavedConnection c;
      c.from = static_cast<WORD>(index);
      c.fromPin = PinId(pin.Get());
      c.to = static_cast<WORD>(to);
      c.toPin = PinId(peer.Get());
      AM_MEDIA_TYPE mt{};
      // On failure the type keeps its empty major type, which loading treats as no type given.
      if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
        c.type = mt;
        FreeMediaType(mt);
      }
      connections.push_back(std::move(c));
    }
  }
  PutU16(&out, static_cast<WORD>(connections.size()));
  for (const SavedConnection& c : connections) {
    PutU16(&out, c.from);
    PutText(&out, c.fromPin);
    PutU16(&out, c.to);
    PutText(&out, c.toPin);
    PutGuid(&out, c.type.majortype);
    PutGuid(&out, c.type.subtype);
    PutGuid(&out, c.type.formattype);
    // Loading rejects a format block above this limit, so a larger one is written with length 0,
    // keeping the stream loadable.
    const DWORD length = c.type.cbFormat <= kGraphFileMaxFormatBytes ? c.type.cbFormat : 0;
    PutU32(&out, length);
    if (length) out.insert(out.end(), c.type.pbFormat, c.type.pbFormat + length);
  }
  *bytes = std::move(out);
  return S_OK;
}

HRESULT LoadFilterGraph(IFilterGraph* graph, const std::vector<BYTE>& bytes) {
  if (!graph) return E_POINTER;
  // Read it all first: a damaged stream leaves the graph as it was.
  SectionReader r(bytes.data(), bytes.size());
  const BYTE* magic = r.bytes(4);
  // The tests run left to right: the signature must be present before it is compared, and the
  // version is read only after it matches.
  if (!magic || std::memcmp(magic, kMagic, 4) != 0 || r.u16be() != kVersion) return VFW_E_INVALID_FILE_FORMAT;
  struct SavedFilter {
    CLSID clsid;
    std::u16string name;
  };
  std::vector<SavedFilter> filters(r.u16be());
  for (SavedFilter& f : filters) {
    f.clsid = ReadGuid(r);
    f.name = ReadText(r);
    // Checking each record stops at the first one cut short instead of running through the rest of
    // the declared count.
    if (r.error()) return VFW_E_INVALID_FILE_FORMAT;
  }
  std::vector<SavedConnection> connections(r.u16be());
  for (SavedConnection& c : connections) {
    c.from = r.u16be();
    c.fromPin = ReadText(r);
    c.to = r.u16be();
    c.toPin = ReadText(r);
    // The three reads happen in the order written, which must match the order used when saving.
    GUID major = ReadGuid(r), sub = ReadGuid(r), format = ReadGuid(r);
    const DWORD length = r.u32be();
    if (length > kGraphFileMaxFormatBytes) return VFW_E_INVALID_FILE_FORMAT;
    const BYTE* data = r.bytes(length);
    // Both indexes are used unchecked on the created filters later, so they are bounded here: with
    // 3 filters, only 0 to 2 pass.
    if (r.error() || c.from >= filters.size() || c.to >= filters.size()) return VFW_E_INVALID_FILE_FORMAT;
    c.type.SetType(&major);
    c.type.SetSubtype(&sub);
    c.type.SetFormatType(&format);
    if (length) c.type.SetFormat(data, length);
  }
  // Leftover bytes also make the stream invalid, so the counts must account for all of it.
  if (r.error() || r.remaining() != 0) return VFW_E_INVALID_FILE_FORMAT;

  // Filled in stream order, so made[i] is the filter that index i of a connection means. From here
  // on the graph is changed, and a failure returns with the filters added so far still in it.
  std::vector<ComPtr<IBaseFilter>> made;
  for (const SavedFilter& f : filters) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&filter));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph->AddFilter(filter.Get(), f.name.c_str()))) return hr;
    made.push_back(filter);
  }
  // A filter may offer a pin only once its input is connected: connect in passes, upstream
  // first, until nothing more connects.
  std::vector<const SavedConnection*> pending;
  for (const SavedConnection& c : connections) pending.push_back(&c);
  HRESULT last = S_OK;
  while (!pending.empty()) {
    std::vector<const SavedConnection*> failed;
    for (const SavedConnection* c : pending) {
      ComPtr<IPin> out, in;
      HRESULT hr = made[c->from]->FindPin(c->fromPin.c_str(), &out);
      if (SUCCEEDED(hr)) hr = made[c->to]->FindPin(c->toPin.c_str(), &in);
      const bool typed = c->type.majortype != GUID_NULL;
      // A null type leaves the choice of media type to the pins; otherwise the saved type is
      // requested.
      if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out.Get(), in.Get(), typed ? &c->type : nullptr);
      if (FAILED(hr)) {
        last = hr;
        failed.push_back(c);
      }
    }
    // A pass that connects nothing ends the load with the latest error. Otherwise the list shrinks
    // each time, so n connections take at most n passes. For example, if B to C is listed before A
    // to B and B shows its output only once fed, pass one connects A to B and pass two connects B
    // to C.
    if (failed.size() == pending.size()) return last;
    pending = std::move(failed);
  }
  return S_OK;
}
