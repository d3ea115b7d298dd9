// The catalogue's operations on the TimeShift, FileWrite and Stream Count filters.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "graph/core/cbasegraph.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_call.h"
#include "platform/com/combase.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

// A fresh private folder under the temporary folder, where a writer being let go can put
// whatever it still writes; empty when none can be made.
std::string makeScratchFolder() {
  // GetTempPathW returns the length without the terminator, 0 on failure, or the size it needs
  // when the buffer is too small. Only 1 to 259 therefore means usable text; otherwise /tmp/ is
  // taken.
  WCHAR temp[260] = {};
  DWORD length = GetTempPathW(260, temp);
  std::string base = length > 0 && length < 260 ? Utf16ToUtf8(std::u16string_view(temp, length)) : "/tmp/";
  // Without the separator the folder's name would be glued to the last part of the path.
  if (base.empty() || base.back() != '/') base += '/';
  // mkdtemp replaces the six X characters in place and creates the folder with access for its
  // owner only, so the pattern must be writable and holds the real path afterwards.
  std::string pattern = base + "corvexa-writer-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

// ---- TimeShift filter ----

HRESULT CCorvexaFilters::TimeShiftMethod3(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f) {
  // Like the other forwards here, this names the interface, the catalogue row and the call to
  // make. The lambda captures the parameters by reference, so it must not outlive this method.
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method3(a, b, c, d, e, f); });
}
HRESULT CCorvexaFilters::TimeShiftMethod4(LONG* value) {
  // The output pointer is tested before the row's reference is looked at, so a null pointer gives
  // E_POINTER whether or not a filter exists. The other TimeShift getters keep the same order.
  if (!value) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method4(value); });
}
HRESULT CCorvexaFilters::GetTimeShiftStatus(LONG* status) {
  if (!status) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->GetStatus(status); });
}
HRESULT CCorvexaFilters::TimeShiftMethod6(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method6(value); });
}
HRESULT CCorvexaFilters::SetTimeShiftPosition(LONG low, LONG high, LONG flag) {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->SetPosition(low, high, flag); });
}
HRESULT CCorvexaFilters::PauseTimeShift() {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [](ITimeShiftFilter* t) { return t->Pause(); });
}
HRESULT CCorvexaFilters::ResumeTimeShift() {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [](ITimeShiftFilter* t) { return t->Resume(); });
}
HRESULT CCorvexaFilters::TimeShiftMethod10() {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [](ITimeShiftFilter* t) { return t->Method10(); });
}
HRESULT CCorvexaFilters::TimeShiftMethod11(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method11(value); });
}
HRESULT CCorvexaFilters::TimeShiftMethod12(LONG* pointer, LONG value) {
  // Only the pointer is checked; the value goes to the filter as it is.
  if (!pointer) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method12(pointer, value); });
}
HRESULT CCorvexaFilters::TimeShiftMethod13() {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [](ITimeShiftFilter* t) { return t->Method13(); });
}
HRESULT CCorvexaFilters::TimeShiftMethod14() {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [](ITimeShiftFilter* t) { return t->Method14(); });
}
HRESULT CCorvexaFilters::SetTimeShiftBufferUnit(LONG value) {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->SetBufferUnit(value); });
}
HRESULT CCorvexaFilters::TimeShiftMethod16(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method16(value); });
}
HRESULT CCorvexaFilters::SetTimeShiftPacketCount(LONG value) {
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->SetPacketCount(value); });
}
HRESULT CCorvexaFilters::TimeShiftMethod18(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<ITimeShiftFilter>(Reference(kTimeShiftRow), [&](ITimeShiftFilter* t) { return t->Method18(value); });
}
// The path is handed on as given, null included: the filter decides.
HRESULT CCorvexaFilters::SetTimeShiftFile(LPCWSTR path, LONG a, LONG b, LONG c, LONG d, LONG e) {
  // The file operations use ITimeShiftFile, a different interface from ITimeShiftFilter, on the
  // same filter.
  return CallMaker<ITimeShiftFile>(Reference(kTimeShiftRow), [&](ITimeShiftFile* t) { return t->SetFile(path, a, b, c, d, e); });
}
// No length goes with the buffer, so the caller alone must make it large enough for the name the
// filter writes.
HRESULT CCorvexaFilters::GetTimeShiftFileName(LPWSTR buffer) {
  if (!buffer) return E_POINTER;
  return CallMaker<ITimeShiftFile>(Reference(kTimeShiftRow), [&](ITimeShiftFile* t) { return t->GetFileName(buffer); });
}
HRESULT CCorvexaFilters::TimeShiftMethod22(LONG* pointer, LONG value) {
  if (!pointer) return E_POINTER;
  return CallMaker<ITimeShiftFile>(Reference(kTimeShiftRow), [&](ITimeShiftFile* t) { return t->Method22(pointer, value); });
}
// Both retune calls go through a third interface of the filter, ITimeShiftRetune.
HRESULT CCorvexaFilters::AfterTimeShiftRetune() {
  return CallMaker<ITimeShiftRetune>(Reference(kTimeShiftRow), [](ITimeShiftRetune* t) { return t->AfterRetune(); });
}
HRESULT CCorvexaFilters::BeforeTimeShiftRetune() {
  return CallMaker<ITimeShiftRetune>(Reference(kTimeShiftRow), [](ITimeShiftRetune* t) { return t->BeforeRetune(); });
}

// ---- FileWrite filter ----

HRESULT CCorvexaFilters::CreateFileWriteW(LPCWSTR fileName) {
  // The old writer is let go before a new one is made, so a failed creation leaves the catalogue
  // without a writer and not with the earlier one.
  ReleaseFileWrite();
  HRESULT hr = createInto(Reference(kFileWriteRow), CLSID_CorvexaFileWrite);
  if (FAILED(hr)) return hr;
  // The name is checked only here: a null name gives E_POINTER after the old writer is gone and
  // the new one already sits in the row.
  return SetFileWriteFileNameW(fileName);
}

HRESULT CCorvexaFilters::CreateFileWrite(LPCSTR folder) {
  ReleaseFileWrite();
  HRESULT hr = createInto(Reference(kFileWriteRow), CLSID_CorvexaFileWrite);
  if (FAILED(hr)) return hr;
  // The folder has to be accepted before the mode is set; on failure the new writer stays in the
  // row without the mode and split size below.
  hr = SetFileWriteFolder(folder);
  if (FAILED(hr)) return hr;
  // Mode 0, with 0x400000 (4194304) as the low half of the split size and 0 as the high half.
  return SetFileWriteMode(0, 0x400000, 0);
}

// The writer is pointed at a private scratch folder before it is let go, so whatever it still
// writes lands nowhere that matters; the folder goes with it.
void CCorvexaFilters::ReleaseFileWrite() {
  // With no writer there is nothing to redirect, so a first creation makes no scratch folder and a
  // second release does nothing.
  if (!Reference(kFileWriteRow)) return;
  std::string scratch = makeScratchFolder();
  // The result is ignored on purpose of the release: the writer is let go even if it refuses the
  // folder or no folder could be made.
  if (!scratch.empty()) SetFileWriteFolder(scratch.c_str());
  // This must come after the redirect and before the removal, since the writer may still write
  // into the scratch folder while it is being let go.
  EmptyReference(Reference(kFileWriteRow));
  if (!scratch.empty()) {
    std::error_code ignored;
    // The overload with an error code reports file system errors there instead of throwing, so a
    // folder that cannot be removed does not disturb the release.
    std::filesystem::remove_all(scratch, ignored);
  }
}

HRESULT CCorvexaFilters::SetFileWriteFolder(LPCSTR path) {
  if (!path) return E_POINTER;
  return CallMaker<IFileWriteControl>(Reference(kFileWriteRow), [&](IFileWriteControl* w) { return w->SetFolder(path, 0); });
}

// The full name goes through IFileWriteName as wide text, while the folder goes through
// IFileWriteControl as narrow text.
HRESULT CCorvexaFilters::SetFileWriteFileNameW(LPCWSTR path) {
  if (!path) return E_POINTER;
  return CallMaker<IFileWriteName>(Reference(kFileWriteRow), [&](IFileWriteName* w) { return w->SetFileName(path, 0); });
}

HRESULT CCorvexaFilters::GetFileWriteFolder(LPSTR buffer, LONG byteCount) {
  if (!buffer) return E_POINTER;
  // Clearing first means a failed call leaves an empty string and not old content. The count
  // governs only this clearing and is not passed to the filter, so the buffer must hold whatever
  // GetFolder writes. A count of 0 or less clears nothing; cast to size_t, a negative one would
  // become huge.
  if (byteCount > 0) std::memset(buffer, 0, static_cast<size_t>(byteCount));
  return CallMaker<IFileWriteControl>(Reference(kFileWriteRow), [&](IFileWriteControl* w) { return w->GetFolder(buffer, 0); });
}

HRESULT CCorvexaFilters::GetFileWriteFileName(LPWSTR buffer, LONG byteCount) {
  if (!buffer) return E_POINTER;
  // The count is in bytes, not characters: a buffer of 260 WCHARs needs 520 here to be cleared
  // completely.
  if (byteCount > 0) std::memset(buffer, 0, static_cast<size_t>(byteCount));
  return CallMaker<IFileWriteName>(Reference(kFileWriteRow), [&](IFileWriteName* w) { return w->GetFileName(buffer, 0); });
}

HRESULT CCorvexaFilters::SetFileWriteMode(LONG mode, DWORD splitLow, DWORD splitHigh) {
  return CallMaker<IFileWriteControl>(Reference(kFileWriteRow), [&](IFileWriteControl* w) {
    // The result of SetMode is dropped; the caller sees only whether the split size was accepted.
    w->SetMode(mode, 0);
    // Gives SetSplitSize somewhere to write; the value is not used afterwards.
    LONGLONG previous = 0;
    return w->SetSplitSize(splitLow, splitHigh, &previous);
  });
}

HRESULT CCorvexaFilters::FileWriteMethod5(LONG value) {
  return CallMaker<IFileWriteControl>(Reference(kFileWriteRow), [&](IFileWriteControl* w) { return w->Method5(value); });
}

HRESULT CCorvexaFilters::SetFileWriteCallback(MakerEventCallback callback, void* context) {
  // Callback and context go on unchecked, a null callback included.
  return CallMaker<IFileWriteCallback>(Reference(kFileWriteRow),
                                       [&](IFileWriteCallback* w) { return w->SetCallback(callback, context); });
}

HRESULT CCorvexaFilters::GetFileWriteSize(LONGLONG* size, LONGLONG* other) {
  // Both outputs are required, even if the caller wants only the size.
  if (!size || !other) return E_POINTER;
  return CallMaker<IFileWriteControl>(Reference(kFileWriteRow), [&](IFileWriteControl* w) { return w->GetSize(size, other); });
}

// ---- Stream Count filters ----

namespace {

// One counter's count: E_FAIL for any query answer but S_OK with an interface.
HRESULT readCount(IBaseFilter* counter, LONGLONG* count) {
  ComPtr<IStreamCount> iface;
  // QueryInterface hands over a counted reference, which the ComPtr releases on every return path.
  HRESULT hr = counter->QueryInterface(IID_IStreamCount, reinterpret_cast<void**>(iface.ReleaseAndGetAddressOf()));
  if (hr != S_OK || !iface) return E_FAIL;
  *count = 0;
  // The count was set to 0 just before, so a call that writes nothing still leaves a defined
  // value; the filter's own code is returned.
  return iface->GetByteCount(count);
}

// Connects `upstream` to the counter's free input and gives its output pin.
HRESULT connectCounter(IFilterGraph* graph, IBaseFilter* counter, IPin* upstream, IPin** outPin) {
  ComPtr<IPin> input;
  HRESULT hr = CBaseGraph::GetPinByMediaType(counter, PINDIR_INPUT, nullptr, nullptr, TRUE, input.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !input) return E_FAIL;
  // Success codes other than S_OK are refused as well, so no output pin is given for a doubtful
  // connection.
  if (graph->ConnectDirect(upstream, input.Get(), nullptr) != S_OK) return E_FAIL;
  // This is the only place that writes outPin; after an earlier failure it still holds what the
  // caller put there.
  return CBaseGraph::GetPin(counter, PINDIR_OUTPUT, 0, outPin);
}

}  // namespace

HRESULT CCorvexaFilters::GetStreamByteCount(LONGLONG* total) {
  // A missing counter is reported before a null pointer, the reverse of GetFileWriteSize.
  if (!Reference(kStreamCountRow)) return E_FAIL;
  if (!total) return E_POINTER;
  LONGLONG first = 0;
  // Counts are read into locals, so total is written only once every counter needed has answered.
  HRESULT hr = readCount(Reference(kStreamCountRow).Get(), &first);
  if (FAILED(hr)) return hr;
  // The second counter exists only after InsertStreamCount had to make one. Counts of 1000 and 500
  // then give 1500; a failure of the second fails the whole call, although the first was read.
  if (m_secondCounter) {
    LONGLONG second = 0;
    HRESULT hr2 = readCount(m_secondCounter.Get(), &second);
    if (FAILED(hr2)) return hr2;
    *total = static_cast<LONGLONG>(static_cast<ULONGLONG>(first) + static_cast<ULONGLONG>(second));
    // The sum above is made unsigned because signed overflow would be undefined, while unsigned
    // arithmetic wraps.
    return hr2;
  }
  *total = first;
  return hr;
}

// Streams take the first counter's free input, then the second counter, which is created on
// demand. When neither has a free input left, connectCounter answers E_FAIL. The first counter
// must already be in the graph, because only the second is added here.
HRESULT CCorvexaFilters::InsertStreamCount(IFilterGraph* graph, IPin* upstream, IPin** outPin) {
  if (!graph || !upstream || !outPin) return E_POINTER;
  IBaseFilter* first = Reference(kStreamCountRow).Get();
  if (!first) return E_FAIL;
  ComPtr<IPin> freeInput;
  // The result is not looked at, since the pin itself tells whether the input is free;
  // connectCounter then looks it up again.
  CBaseGraph::GetPinByMediaType(first, PINDIR_INPUT, nullptr, nullptr, TRUE, freeInput.ReleaseAndGetAddressOf());
  if (freeInput) return connectCounter(graph, first, upstream, outPin);
  if (m_secondCounter) return connectCounter(graph, m_secondCounter.Get(), upstream, outPin);

  HRESULT hr = createInto(m_secondCounter, CLSID_CorvexaStreamCount);
  if (FAILED(hr)) return hr;
  // A filter has to be in the graph before its pins can be connected, so this precedes
  // ConnectDirect.
  hr = graph->AddFilter(m_secondCounter.Get(), GetStreamCountName());
  if (FAILED(hr)) return hr;
  ComPtr<IPin> input;
  // Nothing is connected to the new filter yet, so its input 0 can be taken without searching for
  // a free one.
  hr = CBaseGraph::GetPin(m_secondCounter.Get(), PINDIR_INPUT, 0, input.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // Failure codes from here go back as they are, whereas connectCounter reduces a failed
  // connection to E_FAIL.
  hr = graph->ConnectDirect(upstream, input.Get(), nullptr);
  if (FAILED(hr)) return hr;
  return CBaseGraph::GetPin(m_secondCounter.Get(), PINDIR_OUTPUT, 0, outPin);
}
