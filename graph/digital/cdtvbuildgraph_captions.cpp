// Closed captions: the line-21 decoder or the maker's caption decoder (analog line-21 channels
// and DTVCC services), the caption mode chosen from the program's caption service signalling,
// and the caption dump filter. Slots 3 to 16 go to the playback object while it exists.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "graph/core/graph_log.h"
#include "graph/digital/dtv_feature_faces.h"
#include "graph/psi/guide/atsc_guide.h"
#include "graph/psi/guide/dtv_guide.h"
#include "graph/psi/program_control.h"
#include "graph/psi/psi_parse.h"
#include "platform/mpegts/section_reader.h"

namespace {

// The caption_service_descriptor tag of ATSC A/65, searched for in the program's PMT.
constexpr BYTE kCaptionServiceDescriptor = 0x86;
// Counts array elements, despite the name: the char buffer below has 260 bytes, the wide one 260
// characters.
constexpr size_t kCCNameBytes = 260;

// One entry's flags byte: bit 7 digital; the service number (low 6 bits) or the line-21 field
// (bit 0, plus 1). Zero ends the list.
bool CaptionServiceFromFlags(BYTE flags, CaptionServiceEntry* service) {
  if (flags == 0) return false;
  service->digital = (flags & 0x80) ? 1 : 0;
  // 0xC1 gives digital service 1, as 0xC1 & 0x3F is 1. 0x7F has bit 7 clear and bit 0 set, so it
  // is line-21 field 2. Analog and digital numbers overlap, so a number means something only
  // together with the digital flag.
  service->number = service->digital ? (flags & 0x3F) : (flags & 0x01) + 1;
  return true;
}

}  // namespace

// Expects the descriptor's body without its tag and length bytes. The result may be empty, which
// the caller treats as a valid answer.
std::vector<CaptionServiceEntry> CaptionServicesFromDescriptor(const BYTE* body, size_t length) {
  std::vector<CaptionServiceEntry> services;
  SectionReader reader(body, length);
  // The low 5 bits hold the number of services, so at most 31 entries are read. Each takes 6
  // bytes: a body of 7 bytes that promises two services yields one.
  int count = reader.u8() & 0x1F;
  // The loop ends with the descriptor even when number_of_services promises more.
  for (int i = 0; i < count && reader.canRead(6); ++i) {
    reader.skip(3);  // language
    BYTE flags = reader.u8();
    // The last two bytes of the entry are not used, but must be passed over for the next entry to
    // start at its language code.
    reader.skip(2);
    CaptionServiceEntry service{};
    // A zero flags byte ends the whole list, so entries after it are dropped as well.
    if (!CaptionServiceFromFlags(flags, &service)) break;
    services.push_back(service);
  }
  return services;
}

// Appends to the caller's list without clearing it. Fails when there is no parser filter, no
// guide, or no summary for the program at this time; LoadCaptionServices passes that failure on.
HRESULT CDTVBuildGraph::GuideCaptionServices(std::vector<CaptionServiceEntry>& services) {
  ComPtr<IPSIParserFilter> filter = PsiParserCtrl();
  if (!filter || !m_guide) return E_FAIL;
  // The event running now by the stream's own clock (the system time table), as the guide lists it.
  const LONG now = ReadSTTNow(filter.Get(), CPSIParse());
  ATSCCaptionSummary summary;
  HRESULT hr = m_guide->FindCaptionSummary(m_programs->mapping.ProgramNumber(), now, &summary);
  if (FAILED(hr)) return hr;
  // The announced count is checked against the size of the array too, so a larger count cannot
  // read past Codes.
  for (DWORD i = 0; i < summary.ServiceCount && i < std::size(summary.Codes); ++i) {
    CaptionServiceEntry service{};
    if (!CaptionServiceFromFlags(summary.Codes[i], &service)) break;
    services.push_back(service);
  }
  return S_OK;
}

// Hands out a copy made under the lock, so a caller can walk the list while another thread loads a
// new one.
std::vector<CaptionServiceEntry> CDTVBuildGraph::CaptionServices() {
  std::lock_guard<std::mutex> lock(m_featureLock);
  return m_captionServices;
}

// Refills the list from the PMT's caption descriptor, or from the guide when the PMT has none. The
// lock is held just for the clear and the final assignment, not while tables are fetched or
// parsed. After a failure the list is left empty, so services of an earlier program do not linger.
HRESULT CDTVBuildGraph::LoadCaptionServices() {
  {
    std::lock_guard<std::mutex> lock(m_featureLock);
    m_captionServices.clear();
  }
  PMTInfo pmt;
  // The PMT at hand is tried first, then a fetch and a second try. If that fails too, the
  // descriptors are cleared, the loop below finds nothing and the guide is asked.
  if (!m_programs->mapping.CurrentPMT(pmt)) {
    m_programs->mapping.FetchCurrentPMT(m_programs->mapping.PmtPid(), m_programs->mapping.ProgramNumber());
    if (!m_programs->mapping.CurrentPMT(pmt)) pmt.Descriptors.clear();
  }
  for (const RawDescriptor& descriptor : pmt.Descriptors) {
    // An empty body is skipped because its count byte would be missing; a later descriptor with
    // the same tag can still be used.
    if (descriptor.Tag != kCaptionServiceDescriptor || descriptor.Body.empty()) continue;
    std::vector<CaptionServiceEntry> services = CaptionServicesFromDescriptor(descriptor.Body.data(), descriptor.Body.size());
    std::lock_guard<std::mutex> lock(m_featureLock);
    m_captionServices = std::move(services);
    // The first usable descriptor decides, even if it lists no service; the guide is then not
    // consulted.
    return S_OK;
  }
  if (!PsiParserCtrl()) return E_FAIL;
  // The guide's current event of the program (its lists change under the guide's own lock).
  std::vector<CaptionServiceEntry> services;
  HRESULT hr = GuideCaptionServices(services);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(m_featureLock);
  m_captionServices = std::move(services);
  return S_OK;
}

namespace {

// Mode 1 analog on the CC service type, 2 digital on the DTVCC service, 0 chosen from the
// program's signalling (digital when it announces the wanted service), others refused.
HRESULT ApplyCaptionMode(CDTVBuildGraph& g, CCorvexaFilters& filters, LONG mode, LONG ccType, LONG dtvccService) {
  // The mode here is the user's choice, where 0 means automatic. The decoder property has its own
  // numbering, in which 0 means off, 1 analog and 2 digital.
  switch (mode) {
    case 1:
      return filters.SetDTVCCDecoderProperty(1, ccType);
    case 2:
      return filters.SetDTVCCDecoderProperty(2, dtvccService);
    case 0:
      // The services are loaded again on each automatic choice, so the decision follows the
      // program now selected. If loading fails, the analog service is used.
      if (SUCCEEDED(g.LoadCaptionServices())) {
        for (const CaptionServiceEntry& service : g.CaptionServices()) {
          // With dtvccService 1, a line-21 entry numbered 1 is passed over and a digital entry
          // numbered 1 matches.
          if (!service.digital || service.number != dtvccService) continue;
          HRESULT hr = filters.SetDTVCCDecoderProperty(2, dtvccService);
          // If the decoder refuses the digital service, the loop goes on and the analog setting
          // after it serves as the fallback.
          if (SUCCEEDED(hr)) return hr;
        }
      }
      return filters.SetDTVCCDecoderProperty(1, ccType);
    default:
      return E_FAIL;
  }
}

// True when the caption decoder reads back a source other than off.
bool CaptionsOn(CCorvexaFilters& filters, bool* readable = nullptr) {
  // A failed read and a source of 0 both give false; a caller that must tell them apart passes
  // readable.
  LONG mode = 0, value = 0;
  HRESULT hr = filters.GetDTVCCDecoderProperty(&mode, &value);
  if (readable) *readable = SUCCEEDED(hr);
  return SUCCEEDED(hr) && mode != 0;
}

}  // namespace

using CF = CDTVBuildGraph::CaptionFace;

HRESULT CF::IsClosedCaptionSupported(LONG* supported) {
  // Either decoder is enough. The methods below ask for the line-21 decoder first, so it has
  // precedence when both exist.
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, IsClosedCaptionSupported(supported))
  if (!supported) return E_POINTER;
  *supported = (!g_.m_MSFilters.IsLine21DecoderNull() || !g_.m_ZelkFilters.IsDTVCCDecoderNull()) ? 1 : 0;
  return S_OK;
}

HRESULT CF::IsClosedCaptionEnable(LONG* enabled) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, IsClosedCaptionEnable(enabled))
  if (!enabled) return E_POINTER;
  *enabled = 0;
  if (!g_.m_MSFilters.IsLine21DecoderNull()) {
    // The flags start as FALSE, so a state call that fails without writing them reports captions
    // off, together with its error code.
    BOOL on = FALSE, transparent = FALSE, redraw = FALSE;
    HRESULT hr = g_.m_MSFilters.GetLine21State(&on, &transparent, &redraw);
    *enabled = on ? 1 : 0;
    LogMessage(1, "[CDTVBuildGraph][IsClosedCaptionEnable][DEBUG] bEnable = %d", *enabled);
    return hr;
  }
  // Reading back the decoder's source is the test; a read that fails counts as off and still
  // returns S_OK.
  if (!g_.m_ZelkFilters.IsDTVCCDecoderNull()) *enabled = CaptionsOn(g_.m_ZelkFilters) ? 1 : 0;
  LogMessage(1, "[CDTVBuildGraph][IsClosedCaptionEnable][DEBUG] bEnable = %d", *enabled);
  return S_OK;
}

// Switches whichever decoder the graph has. The line-21 decoder takes a plain on or off, while the
// maker's decoder is switched by choosing its source, for which the stored mode and service
// numbers are used.
HRESULT CF::EnableClosedCaption(LONG on) {
  LogMessage(1, "[CDTVBuildGraph][EnableClosedCaption][ENTRY]bEnable = %d", on);
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, EnableClosedCaption(on))
  if (!g_.m_MSFilters.IsLine21DecoderNull()) return g_.m_MSFilters.SetLine21ServiceState(on ? TRUE : FALSE);
  if (g_.m_ZelkFilters.IsDTVCCDecoderNull()) return E_FAIL;
  // Source 0 is the value CaptionsOn recognises as off. The stored mode and services stay as they
  // are, so switching on again restores the previous choice.
  if (!on) return g_.m_ZelkFilters.SetDTVCCDecoderProperty(0, 0);
  return ApplyCaptionMode(g_, g_.m_ZelkFilters, g_.m_lCCMode, g_.m_lCCServiceType, g_.m_lDTVCCServiceNumber);
}

// A missing dump filter is reported as E_POINTER, just like a null name, in this and the other
// dump methods.
HRESULT CF::SetCCFileName(const char* name, LONG value1, LONG value2) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, SetCCFileName(name, value1, value2))
  if (g_.m_ZelkFilters.IsCCDumpNull() || !name) return E_POINTER;
  return g_.m_ZelkFilters.SetCCFileName(name, value1, value2);
}

HRESULT CF::GetCCFileName(char* buffer, LONG size, LONG* value1, LONG* value2) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, GetCCFileName(buffer, size, value1, value2))
  if (g_.m_ZelkFilters.IsCCDumpNull() || !buffer || !value1 || !value2) return E_POINTER;
  char name[kCCNameBytes] = {};
  HRESULT hr = g_.m_ZelkFilters.GetCCFileName(name, kCCNameBytes, value1, value2);
  // The copy includes the zero padding after the name, so the caller's buffer must really hold
  // size bytes, up to 260. A size of 0 or less copies nothing and still returns the filter's
  // result.
  if (SUCCEEDED(hr) && size > 0) std::memcpy(buffer, name, std::min<size_t>(static_cast<size_t>(size), kCCNameBytes));
  return hr;
}

HRESULT CF::SetCCDumpState(LONG state) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, SetCCDumpState(state))
  if (g_.m_ZelkFilters.IsCCDumpNull()) return E_POINTER;
  return g_.m_ZelkFilters.SetCCDumpState(state);
}

HRESULT CF::GetCCDumpState(LONG* state) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, GetCCDumpState(state))
  if (g_.m_ZelkFilters.IsCCDumpNull() || !state) return E_POINTER;
  return g_.m_ZelkFilters.CCDumpMethod6(state);
}

HRESULT CF::GetCCDumpInfo(void* info) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl, GetCCDumpInfo(info))
  if (g_.m_ZelkFilters.IsCCDumpNull() || !info) return E_POINTER;
  return g_.m_ZelkFilters.CCDumpMethod4(static_cast<LONG*>(info));
}

HRESULT CF::SetCCFileNameW(LPCWSTR name, LONG value1, LONG value2) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl2, SetCCFileNameW(name, value1, value2))
  if (g_.m_ZelkFilters.IsCCDumpNull() || !name) return E_POINTER;
  return g_.m_ZelkFilters.SetCCFileNameW(name, value1, value2);
}

HRESULT CF::GetCCFileNameW(WCHAR* buffer, LONG count, LONG* value1, LONG* value2) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl2, GetCCFileNameW(buffer, count, value1, value2))
  if (g_.m_ZelkFilters.IsCCDumpNull() || !buffer || !value1 || !value2) return E_POINTER;
  WCHAR name[kCCNameBytes] = {};
  // The filter is given the size in bytes, 520 for 260 two-byte characters. The caller's count is
  // in characters, hence the multiplication in the copy: a count of 100 copies 200 bytes.
  HRESULT hr = g_.m_ZelkFilters.GetCCFileNameW(name, static_cast<LONG>(sizeof(name)), value1, value2);
  if (SUCCEEDED(hr) && count > 0)
    std::memcpy(buffer, name, std::min<size_t>(static_cast<size_t>(count), kCCNameBytes) * sizeof(WCHAR));
  return hr;
}

// With a line-21 decoder the service goes straight to it and is not stored in the graph;
// GetCCSeviceType reads it back from the same place.
HRESULT CF::SetCCSeviceType(LONG service) {
  LogMessage(1, "[CDTVBuildGraph][SetCCSeviceType][ENTRY] lCCType = %d", service);
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl3, SetCCSeviceType(service))
  if (!g_.m_MSFilters.IsLine21DecoderNull()) return g_.m_MSFilters.SetLine21CurrentService(service);
  g_.m_lCCServiceType = service;
  // The decoder is touched only while captions are on, since ApplyCaptionMode would otherwise
  // switch them on. When they are off, the stored value waits for EnableClosedCaption.
  if (!g_.m_ZelkFilters.IsDTVCCDecoderNull() && CaptionsOn(g_.m_ZelkFilters))
    return ApplyCaptionMode(g_, g_.m_ZelkFilters, g_.m_lCCMode, g_.m_lCCServiceType, g_.m_lDTVCCServiceNumber);
  return S_OK;
}

HRESULT CF::GetCCSeviceType(LONG* service) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl3, GetCCSeviceType(service))
  if (!service) return E_POINTER;
  if (!g_.m_MSFilters.IsLine21DecoderNull()) {
    // The decoder's call writes an int32_t, so the value passes through a local before it goes
    // into the caller's LONG.
    int32_t current = 0;
    HRESULT hr = g_.m_MSFilters.GetLine21CurrentService(&current);
    *service = current;
    return hr;
  }
  *service = g_.m_lCCServiceType;
  return S_OK;
}

// Stores the wanted DTVCC service in any case. It reaches the decoder in mode 2, and in mode 0
// when the program announces that service.
HRESULT CF::SetDTVCCSeviceType(LONG service) {
  LogMessage(1, "[CDTVBuildGraph][SetDTVCCSeviceType][ENTRY] lCCType = %d", service);
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl3, SetDTVCCSeviceType(service))
  g_.m_lDTVCCServiceNumber = service;
  if (!g_.m_ZelkFilters.IsDTVCCDecoderNull() && CaptionsOn(g_.m_ZelkFilters))
    return ApplyCaptionMode(g_, g_.m_ZelkFilters, g_.m_lCCMode, g_.m_lCCServiceType, g_.m_lDTVCCServiceNumber);
  return S_OK;
}

HRESULT CF::GetDTVCCSeviceType(LONG* service) {
  DTV_FORWARD_TO_PLAYBACK(IClosedCaptionControl3, GetDTVCCSeviceType(service))
  if (!service) return E_POINTER;
  *service = g_.m_lDTVCCServiceNumber;
  return S_OK;
}

HRESULT CF::SetDTVCCAttribute(LONG attribute, LONG value) {
  LogMessage(1, "[CDTVBuildGraph][SetDTVCCAttribute][ENTRY] lAttributeType = %d, lParam = %d", attribute, value);
  // Attributes are numbered from 1 and stored from index 0: attribute 10 goes to element 9. The
  // check must come before the store, as anything outside 1 to 10 would miss the array.
  if (attribute < 1 || attribute > 10) return E_INVALIDARG;
  // The value is kept even without a decoder, and GetDTVCCAttribute answers from this array rather
  // than from the filter.
  g_.m_lDTVCCAttributes[attribute - 1] = value;
  if (!g_.m_ZelkFilters.IsDTVCCDecoderNull()) g_.m_ZelkFilters.SetDTVCCAttribute(attribute, value);
  return S_OK;
}

// The declared slot takes the type by value; the type is read as given.
HRESULT CF::GetDTVCCAttribute(LONG attribute, LONG* value) {
  if (!value) return E_POINTER;
  if (attribute < 1 || attribute > 10) return E_INVALIDARG;
  *value = g_.m_lDTVCCAttributes[attribute - 1];
  return S_OK;
}

HRESULT CF::SetCCUsedMode(LONG mode) {
  LogMessage(1, "[CDTVBuildGraph][SetCCUsedMode][ENTRY] lMode = %d", mode);
  // The mode is stored before the decoder is looked for, so it is kept for later even when this
  // call returns E_FAIL.
  g_.m_lCCMode = mode;
  if (g_.m_ZelkFilters.IsDTVCCDecoderNull()) return E_FAIL;
  bool readable = false;
  // Captions that are off stay off; the new mode is used when they are next enabled.
  if (!CaptionsOn(g_.m_ZelkFilters, &readable)) return S_OK;
  return ApplyCaptionMode(g_, g_.m_ZelkFilters, g_.m_lCCMode, g_.m_lCCServiceType, g_.m_lDTVCCServiceNumber);
}

HRESULT CF::GetCCUsedMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = g_.m_lCCMode;
  return S_OK;
}
