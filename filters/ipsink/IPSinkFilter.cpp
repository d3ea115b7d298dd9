/*
 * Takes Ethernet frames from a DirectShow stream, counts their bytes per destination MAC address
 * and sends them to the adapter. Receive runs on the streaming thread and passes each accepted
 * frame through CountFrame and SendFrame, while property pages reach the same entry table through
 * the filter's interface methods. The receive lock guards the table, the parameters and the
 * device; the filter lock guards run state and the end-of-stream flags. Where both are held, the
 * receive lock is taken first, as EndOfStream does.
 */
#include "filters/ipsink/IPSinkFilter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "filters/ipsink/IPSinkMessage.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/codes.h"
#include "platform/win32/module.h"
#include "platform/win32/utf.h"

namespace {

const BYTE kZeroMac[6] = {};

std::string Trim(const std::string& text) {
  // The carriage return is trimmed too: the file is read in binary mode, so getline leaves it on
  // lines ending in CR LF.
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because tolower is undefined for negative char values other than
           // EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "Config.ini" beside the program hosting the filter.
std::string HostConfigPath() {
  WCHAR path[4096] = {};
  // A null module means the host program's executable, not the module containing this filter.
  DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  std::string file = Utf16ToUtf8(std::u16string_view(path, length));
  size_t slash = file.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "Config.ini";
}

}  // namespace

// Scans line by line and returns at the first matching key, so later duplicates have no effect.
// Section and key names ignore case and surrounding blanks: "[ filtering ]" followed by "parameter
// = -12x" gives -12. A key that is present without digits gives 0, not the fallback.
INT ReadFilteringParameter(const std::string& iniText, INT fallback) {
  std::istringstream lines(iniText);
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      inSection = line.back() == ']' && EqualNoCase(Trim(line.substr(1, line.size() - 2)), "FILTERING");
      continue;
    }
    size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos || !EqualNoCase(Trim(line.substr(0, equals)), "Parameter")) continue;
    // As the profile call reads it: leading digits with an optional sign, else 0.
    std::string value = Trim(line.substr(equals + 1));
    long long result = 0;
    size_t at = 0;
    bool negative = at < value.size() && value[at] == '-';
    if (at < value.size() && (value[at] == '-' || value[at] == '+')) ++at;
    for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
      // Clamping at each step keeps long digit strings from overflowing. 4294967300 stops at
      // 0xFFFFFFFF, which the final casts turn into -1.
      result = std::min<long long>(result * 10 + (value[at] - '0'), 0xFFFFFFFFLL);
    }
    return static_cast<INT>(static_cast<DWORD>(negative ? -result : result));
  }
  return fallback;
}

// ---- input pin ----

CIPSinkInputPin::CIPSinkInputPin(CIPSinkFilter* pFilter, CCritSec* pLock, CCritSec* pReceiveLock, HRESULT* phr)
    : CBaseInputPin("CIPSinkInputPin", pFilter, pLock, phr, u"Input"),
      m_pIPSinkFilter(pFilter),
      m_pReceiveLock(pReceiveLock) {
  m_device.Open(kZelkEthDevice);  // a missing adapter leaves the filter working, sending nothing
}

HRESULT CIPSinkInputPin::CheckMediaType(const CMediaType* pmt) { return pmt ? S_OK : E_POINTER; }

// Holds the receive lock for the whole frame, so table edits wait until it is counted and sent. A
// failed send still returns S_OK, which keeps the stream running without an adapter.
HRESULT CIPSinkInputPin::Receive(IMediaSample* pSample) {
  CAutoLock lock(m_pReceiveLock);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data)) || !data) return S_OK;
  LONG length = pSample->GetActualDataLength();
  if (CountFrame(data, length, m_nParameter)) SendFrame(data, length);
  return S_OK;
}

HRESULT CIPSinkInputPin::EndOfStream() {
  CAutoLock lock(m_pReceiveLock);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // The sink ends the graph's stream as a renderer does, so the graph can report completion.
  m_pIPSinkFilter->EndOfStreamReached();
  return CBaseInputPin::EndOfStream();
}

// Compares the frame's first six bytes, the destination MAC, with the table and adds the whole
// frame length to the first entry in use that matches. An entry with an all-zero MAC ends the
// search, so entries after it are not reached. The result depends on length alone: 18 bytes are
// refused, 19 accepted, whether or not an entry matches.
bool CIPSinkInputPin::CountFrame(const BYTE* data, LONG length, INT /*parameter*/) {
  if (!data || length <= kMinFrameBytes) return false;
  for (IPSinkEntry& entry : m_entries) {
    if (std::memcmp(entry.mac, kZeroMac, 6) == 0) break;
    if (!entry.inUse) continue;
    if (std::memcmp(entry.mac, data, 6) == 0) {
      entry.byteCounter += static_cast<DWORD>(length);
      break;
    }
  }
  return true;
}

bool CIPSinkInputPin::SendFrame(const BYTE* data, LONG length) {
  // The adapter takes a batch's size in 16 bits: a record that would not fit is refused whole.
  if (static_cast<DWORD>(length) + 4 > CIPSinkDevice::kMaxBatchBytes) {
    std::fprintf(stderr, "ZelkIPSink: a frame of %d bytes is too long for the adapter; dropped\n", length);
    return false;
  }
  // The four extra bytes are the record's length prefix, so the longest frame that gets here is
  // 65531 bytes.
  if (!m_queue.Add(data, static_cast<DWORD>(length))) return false;
  bool sent = m_device.SendFrames(m_queue.Data(), m_queue.Size());
  // Cleared after failure as well, so the queue holds one record at a time and a failed frame is
  // not sent again with the next.
  m_queue.Clear();
  return sent;
}

bool CIPSinkInputPin::AddEntry(const IPSinkEntry& entry) {
  try {
    m_entries.push_back(entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CIPSinkInputPin::UpdateEntry(INT index, const IPSinkEntry& entry) {
  if (index < 0 || index >= GetEntryCount()) return false;
  *std::next(m_entries.begin(), index) = entry;
  return true;
}

bool CIPSinkInputPin::RemoveEntry(INT index) {
  if (index < 0 || index >= GetEntryCount()) return false;
  // Later entries move down one index.
  m_entries.erase(std::next(m_entries.begin(), index));
  return true;
}

bool CIPSinkInputPin::GetEntry(INT index, IPSinkEntry* entry) const {
  if (!entry || index < 0 || index >= GetEntryCount()) return false;
  *entry = *std::next(m_entries.begin(), index);
  return true;
}

// Makes the table match the reported list while entries already present keep their counters and
// samples. Entries whose MAC is not in the list are dropped, including those added by hand, and a
// count of 0 empties the table. `addresses` holds six bytes per address, back to back.
void CIPSinkInputPin::ReplaceWithMulticast(const BYTE* addresses, INT count) {
  m_entries.remove_if([&](const IPSinkEntry& entry) {
    for (INT i = 0; i < count; ++i) {
      if (std::memcmp(entry.mac, addresses + 6 * i, 6) == 0) return false;
    }
    return true;
  });
  for (INT i = 0; i < count; ++i) AddMulticastEntry(addresses + 6 * i);
}

void CIPSinkInputPin::AddMulticastEntry(const BYTE* mac) {
  for (const IPSinkEntry& entry : m_entries) {
    // Skipping known addresses preserves the surviving entries and folds repeated addresses into
    // one.
    if (std::memcmp(entry.mac, mac, 6) == 0) return;
  }
  IPSinkEntry entry{};
  std::memcpy(entry.mac, mac, 6);
  entry.inUse = 1;
  AddEntry(entry);
}

// Moves the history one slot down, dropping the oldest value, and stores the current counter in
// slot 9. The counter is a running total, so slot 9 minus slot 8 is the bytes counted between the
// last two calls.
void CIPSinkInputPin::ShiftCounterSamples() {
  for (IPSinkEntry& entry : m_entries) {
    std::memmove(entry.samples, entry.samples + 1, sizeof(entry.samples) - sizeof(DWORD));
    entry.samples[9] = entry.byteCounter;
  }
}

// ---- filter ----

CUnknown* CIPSinkFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CIPSinkFilter(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CIPSinkFilter::CIPSinkFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CIPSinkFilter", pUnkOuter, this, CLSID_IPSink, phr) {
  m_pInputPin.reset(new (std::nothrow) CIPSinkInputPin(this, this, &m_ReceiveLock, phr));
  if (!m_pInputPin && phr) *phr = E_OUTOFMEMORY;
}

// Members are destroyed in reverse order of declaration, so the pin goes before the receive lock
// it points to.
CIPSinkFilter::~CIPSinkFilter() = default;

HRESULT CIPSinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IIPSinkEntryTable) return GetInterface(static_cast<IIPSinkEntryTable*>(this), ppv);
  if (riid == IID_IIPSinkMulticast) return GetInterface(static_cast<IIPSinkMulticast*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CIPSinkFilter::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->cElems = 2;
  // COM's task allocator is required because the caller frees the array with CoTaskMemFree.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
  if (!pPages->pElems) {
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pPages->pElems[0] = CLSID_IPSinkStatsPage;
  pPages->pElems[1] = CLSID_IPFilterPage;
  return S_OK;
}

CBasePin* CIPSinkFilter::GetPin(int n) { return n == 0 ? m_pInputPin.get() : nullptr; }

// The configuration is read again at each Run, and a file that cannot be opened gives parameter 1.
// The receive lock is released before the filter lock is taken: nesting them in this order could
// deadlock with EndOfStream, which takes them the other way round.
HRESULT CIPSinkFilter::Run(REFERENCE_TIME tStart) {
  std::ifstream file(HostConfigPath(), std::ios::binary);
  std::string text;
  if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  {
    CAutoLock lock(&m_ReceiveLock);
    m_pInputPin->m_nParameter = ReadFilteringParameter(text, 1);
  }
  CAutoLock lock(this);
  HRESULT hr = CBaseFilter::Run(tStart);
  // The stream may have ended while the filter was paused; its completion is sent now.
  if (SUCCEEDED(hr)) SendCompleteIfDue();
  return hr;
}

HRESULT CIPSinkFilter::Stop() {
  CAutoLock lock(this);
  // Both flags are reset so that the next run can report completion again.
  m_bEndOfStream = m_bCompleteSent = false;
  return CBaseFilter::Stop();
}

void CIPSinkFilter::EndOfStreamReached() {
  CAutoLock lock(this);
  m_bEndOfStream = true;
  SendCompleteIfDue();
}

// Called with the filter lock held, from Run and from EndOfStreamReached, whichever comes last.
// The sent flag limits EC_COMPLETE to one per run.
void CIPSinkFilter::SendCompleteIfDue() {
  if (m_bEndOfStream && !m_bCompleteSent && m_State == State_Running) {
    m_bCompleteSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
}

INT CIPSinkFilter::AddEntry(IPSinkEntry entry) {
  CAutoLock lock(&m_ReceiveLock);
  return m_pInputPin->AddEntry(entry) ? 1 : 0;
}

INT CIPSinkFilter::UpdateEntry(INT index, IPSinkEntry entry) {
  CAutoLock lock(&m_ReceiveLock);
  return m_pInputPin->UpdateEntry(index, entry) ? 1 : 0;
}

INT CIPSinkFilter::RemoveEntry(INT index) {
  CAutoLock lock(&m_ReceiveLock);
  return m_pInputPin->RemoveEntry(index) ? 1 : 0;
}

// One lock spans all removals, so other callers never see a half-emptied table.
INT CIPSinkFilter::RemoveAllEntries() {
  CAutoLock lock(&m_ReceiveLock);
  while (m_pInputPin->GetEntryCount() > 0) m_pInputPin->RemoveEntry(0);
  return 1;
}

// Reads take the lock too: the streaming thread changes counters while a page reads.
INT CIPSinkFilter::GetEntry(INT index, IPSinkEntry* entry) {
  CAutoLock lock(&m_ReceiveLock);
  return m_pInputPin->GetEntry(index, entry) ? 1 : 0;
}

INT CIPSinkFilter::GetEntryCount() {
  CAutoLock lock(&m_ReceiveLock);
  return m_pInputPin->GetEntryCount();
}

INT CIPSinkFilter::SetAdapterOption(DWORD value) {
  CAutoLock lock(&m_ReceiveLock);
  m_pInputPin->m_device.SetOidValue(&value);
  return 1;
}

INT CIPSinkFilter::SetFilterMode(INT mode) {
  CAutoLock lock(&m_ReceiveLock);
  m_pInputPin->m_nFilterMode = mode;
  return 1;
}

INT CIPSinkFilter::GetFilterMode() {
  CAutoLock lock(&m_ReceiveLock);
  return m_pInputPin->m_nFilterMode;
}

// On entry *count is the capacity of `entries`; on success it becomes the number filled. A
// capacity that is too small returns 0 before the table changes. For example, 18 bytes give n = 3;
// if two of those addresses are equal and the table was empty, held is 2 and the box shows "3,2".
INT CIPSinkFilter::SyncMulticastList(INT* count, IPSinkEntry* entries) {
  if (!count || (*count > 0 && !entries)) return 0;
  INT n = 0, held = 0;
  {
    CAutoLock lock(&m_ReceiveLock);
    BYTE addresses[kMulticastListBytes] = {};
    DWORD bytes = sizeof(addresses);
    if (!m_pInputPin->m_device.QueryMulticastList(addresses, &bytes)) return 0;
    n = static_cast<INT>(bytes / 6);
    if (*count < n) return 0;
    m_pInputPin->ReplaceWithMulticast(addresses, n);
    m_pInputPin->ShiftCounterSamples();
    // An address reported twice leaves fewer entries than addresses: copy those that exist.
    held = std::min(n, m_pInputPin->GetEntryCount());
    for (INT i = 0; i < held; ++i) m_pInputPin->GetEntry(i, &entries[i]);
    *count = held;
  }
  // Shown after the lock is released, so the stream does not wait for the box.
  if (held != n) ShowIPSinkMessage(nullptr, std::to_string(n) + "," + std::to_string(held), "!=");
  return 1;
}
