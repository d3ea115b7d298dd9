// The transport-stream chain: tee, dump filter, optional TS time-shift filter, demultiplexer,
// the demultiplexer's outputs and their PID maps, and the section filters behind them.
#include <cstring>
#include <string>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbasegraph.h"
#include "interfaces/ts_dump_interfaces.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

// The maker's demultiplexer; Microsoft's stands in when it cannot be created.
constexpr GUID kCorvexaDemultiplexer{0x09765C19, 0x2052, 0x4025, {0xB0, 0xCB, 0xFE, 0x22, 0x8E, 0x43, 0x50, 0x2B}};
constexpr GUID kSubtypeDvbSI{0xE9DD31A3, 0x221D, 0x4ADB, {0x85, 0x32, 0x9A, 0xF3, 0x09, 0xC1, 0xA4, 0x08}};
constexpr GUID kSubtypeAtscSI{0xB3C7397C, 0xD303, 0x414D, {0xB3, 0x3C, 0x4E, 0xD2, 0xC9, 0xD2, 0x97, 0x33}};
constexpr GUID kSubtypeSubtitle{0x59101A98, 0x209C, 0x4CCF, {0xB6, 0xE1, 0x2C, 0x30, 0x03, 0xF5, 0xAB, 0x85}};
constexpr GUID kSubtypeAudio3{0xAACE71A1, 0x8259, 0x4250, {0x85, 0x83, 0x49, 0x61, 0x3A, 0xF3, 0x1C, 0x93}};

// Chooses the format block that MakeDemuxOutputType attaches; with None it sets no format.
enum class Block { None, Video, MpegAudio, Aac };

// One demultiplexer output: the types it is looked for by and the media type it is made with. The
// pointers refer to constants, so rows can be handed out by reference.
struct OutputRow {
  DemuxOutput kind;
  const char16_t* name;  // null: the caller names it
  const GUID* major;
  const GUID* subtype;
  // When false the type is set to variable size and sampleSize is not read.
  bool fixedSize;
  ULONG sampleSize;
  bool temporal;
  Block block;
};

// Rows are found by their kind, not by position, but the first one is also RowOf's fallback. A new
// DemuxOutput value needs a row here, or it would be treated as the TIF output.
const OutputRow kOutputs[] = {
    {DemuxOutput::TIF, u"TIF", &MEDIATYPE_MPEG2_SECTIONS, &kSubtypeDvbSI, true, 1, false, Block::None},
    {DemuxOutput::Sections, u"Sections and tables", &MEDIATYPE_MPEG2_SECTIONS, &MEDIASUBTYPE_MPEG2DATA, true, 1, false, Block::None},
    {DemuxOutput::Teletext, u"Teletext", &MEDIATYPE_Stream, &KSDATAFORMAT_SUBTYPE_TELETEXT, true, 1, false, Block::None},
    {DemuxOutput::DSMCC, u"DSMCC", &MEDIATYPE_MPEG2_SECTIONS, &GUID_NULL, true, 1, false, Block::None},
    {DemuxOutput::PSI, u"PSI", &MEDIATYPE_MPEG2_SECTIONS, &GUID_NULL, true, 1, false, Block::None},
    {DemuxOutput::Subtitle, u"Subtitle", &MEDIATYPE_Stream, &kSubtypeSubtitle, true, 1, false, Block::None},
    {DemuxOutput::Video, nullptr, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, true, 65536, false, Block::Video},
    {DemuxOutput::H264, nullptr, &MEDIATYPE_Video, &MEDIASUBTYPE_DTV_H264, false, 0, true, Block::Video},
    {DemuxOutput::MpegAudio, nullptr, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO, true, 65536, false, Block::MpegAudio},
    {DemuxOutput::AAC, nullptr, &MEDIATYPE_Audio, &MEDIASUBTYPE_RAW_AAC1, true, 1, false, Block::Aac},
    {DemuxOutput::Audio3, nullptr, &MEDIATYPE_Audio, &kSubtypeAudio3, true, 1, false, Block::Aac},
};

const OutputRow& RowOf(DemuxOutput kind) {
  for (const OutputRow& row : kOutputs)
    if (row.kind == kind) return row;
  return kOutputs[0];
}


// Gives null for a null filter, a failed enumeration or when no pin of that direction is free. Any
// answer from ConnectedTo other than S_OK counts as free.
ComPtr<IPin> FirstUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    ComPtr<IPin> other;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted && pin->ConnectedTo(&other) != S_OK)
      return pin;
  }
  return nullptr;
}

bool IsConnected(IPin* pin) {
  ComPtr<IPin> other;
  return pin->ConnectedTo(&other) == S_OK;
}

}  // namespace

const BYTE kMpegAudioFormatBlock[kMpegAudioFormatBlockSize] = {
    0x50, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x7D, 0x00, 0x04, 0x00,
    0x10, 0x00, 0x16, 0x00, 0x02, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const BYTE kAacFormatBlock[kAacFormatBlockSize] = {0xFF, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0xCE, 0x3E,
                                                   0x00, 0x00, 0xAE, 0x02, 0x00, 0x00, 0x02, 0x00, 0x11, 0x90};

// The block is the MPEG2VIDEOINFO structure up to dwSequenceHeader, 132 bytes, followed by a
// 12-byte sequence header: 144 in all. It is built as bytes because the structure itself declares
// room for only one DWORD of that header.
void FillVideoFormatBlock(BYTE (&block)[kVideoFormatBlockSize], LONG width, LONG height, LONG aspectX, LONG aspectY,
                          BYTE aspectFrameRate) {
  std::memset(block, 0, sizeof(block));
  MPEG2VIDEOINFO info{};
  info.hdr.rcSource = RECT{0, 0, width, height};
  info.hdr.AvgTimePerFrame = 333667;
  info.hdr.dwPictAspectRatioX = static_cast<DWORD>(aspectX);
  info.hdr.dwPictAspectRatioY = static_cast<DWORD>(aspectY);
  info.hdr.bmiHeader.biSize = 40;
  info.hdr.bmiHeader.biWidth = width;
  info.hdr.bmiHeader.biHeight = height;
  info.cbSequenceHeader = 12;
  info.dwProfile = 2;
  info.dwLevel = 2;
  std::memcpy(block, &info, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  // Width and height are packed as 12 bits each into three bytes. 720 x 480 is 0x2D0 x 0x1E0: the
  // first byte is 0x2D, the second joins the width's low digit 0 with the height's high digit 1 to
  // 0x01, and the third is 0xE0. Both values must stay below 4096 to fit.
  const BYTE sequence[12] = {0x00,
                             0x00,
                             0x01,
                             0xB3,
                             static_cast<BYTE>(width >> 4),
                             static_cast<BYTE>(((width << 4) + (height >> 8)) & 0xFF),
                             static_cast<BYTE>(height & 0xFF),
                             aspectFrameRate,
                             0x13,
                             0x88,
                             0x23,
                             0x80};
  std::memcpy(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), sequence, sizeof(sequence));
}

// Builds the type from the output's row plus the graph's stored state: the video size, aspect and
// rate byte, and the audio subtype. Those members must be up to date before the call, as a pin
// made earlier does not follow later changes by itself.
HRESULT CDTVBaseGraph::MakeDemuxOutputType(DemuxOutput kind, CMediaType* type) const {
  if (!type) return E_POINTER;
  const OutputRow& row = RowOf(kind);
  type->InitMediaType();
  type->SetType(row.major);
  // Only the MPEG audio output follows m_pAudioSubtype, and only in its subtype; its format type
  // and block stay the same.
  type->SetSubtype(kind == DemuxOutput::MpegAudio && m_pAudioSubtype ? m_pAudioSubtype : row.subtype);
  if (row.fixedSize)
    type->SetSampleSize(row.sampleSize);
  else
    type->SetVariableSize();
  type->SetTemporalCompression(row.temporal);
  switch (row.block) {
    case Block::None:
      break;
    case Block::Video: {
      BYTE block[kVideoFormatBlockSize];
      FillVideoFormatBlock(block, m_nVideoWidth, m_nVideoHeight, m_nAspectX, m_nAspectY, m_byAspectFrameRate);
      type->SetFormatType(&FORMAT_MPEG2Video);
      if (!type->SetFormat(block, sizeof(block))) return E_OUTOFMEMORY;
      break;
    }
    case Block::MpegAudio:
      type->SetFormatType(&FORMAT_WaveFormatEx);
      if (!type->SetFormat(kMpegAudioFormatBlock, sizeof(kMpegAudioFormatBlock))) return E_OUTOFMEMORY;
      break;
    case Block::Aac:
      type->SetFormatType(&FORMAT_WaveFormatEx);
      if (!type->SetFormat(kAacFormatBlock, sizeof(kAacFormatBlock))) return E_OUTOFMEMORY;
      break;
  }
  return S_OK;
}

HRESULT CDTVBaseGraph::SetAudioOutputSubtype(const GUID& subtype) {
  // Stores the address of a global constant, not of the argument, so the pointer outlives the
  // caller's GUID. A subtype other than these two falls back to null, which means MPEG audio.
  m_pAudioSubtype = subtype == MEDIASUBTYPE_DOLBY_AC3      ? &MEDIASUBTYPE_DOLBY_AC3
                    : subtype == MEDIASUBTYPE_DOLBY_DDPLUS ? &MEDIASUBTYPE_DOLBY_DDPLUS
                                                           : nullptr;
  ComPtr<IPin> pin;
  // Not made yet: it is made with the type when the program or the chain needs it.
  if (!m_spDemux || FAILED(m_spDemux->FindPin(u"Audio", &pin)) || !pin) return S_OK;
  ComPtr<IMpeg2Demultiplexer> demux;
  HRESULT hr = m_spDemux.QueryInterface(&demux);
  if (FAILED(hr)) return hr;
  CMediaType type;
  // Reads the m_pAudioSubtype stored above, so that assignment has to come first.
  if (FAILED(hr = MakeDemuxOutputType(DemuxOutput::MpegAudio, &type))) return hr;
  // A local string, because the demultiplexer's interface takes the pin name as a writable
  // pointer.
  std::u16string name = u"Audio";
  if (FAILED(hr = demux->SetOutputPinMediaType(name.data(), &type))) return hr;
  ComPtr<IPin> decoder;
  // With no decoder behind the pin there is nothing to reconnect, and the new type alone is
  // enough.
  if (pin->ConnectedTo(&decoder) != S_OK || !decoder || !m_pGraphBuilder) return S_OK;
  // The graph's Disconnect breaks only the side it is given, so both pins need a call before they
  // can be joined again.
  m_pGraphBuilder->Disconnect(decoder.Get());
  m_pGraphBuilder->Disconnect(pin.Get());
  // No type is forced, so the two pins agree on one from what the output now offers. If this
  // fails, both pins stay unconnected while the new subtype remains stored.
  hr = m_pGraphBuilder->ConnectDirect(pin.Get(), decoder.Get(), nullptr);
  if (FAILED(hr))
    LogMessage(0, "[DTV][SetAudioOutputSubtype][ERROR]: the audio decoder refuses the new type, 0x%X",
               static_cast<unsigned>(hr));
  return hr;
}

// Takes one of three ways. TIF and Sections are searched by type and then by name; the other rows
// with a name go by that name alone; the remaining kinds go by the caller's name, or by type if
// none is given. Only the ways that end with a name can make a missing pin.
HRESULT CDTVBaseGraph::GetDemuxPin(DemuxOutput kind, IPin** pin, LPCWSTR name, BOOL unconnectedOnly) {
  if (!pin || !m_spDemux) return E_POINTER;
  *pin = nullptr;
  const OutputRow& row = RowOf(kind);
  if (kind == DemuxOutput::TIF || kind == DemuxOutput::Sections) {
    // Found by type (the TIF also as ATSC SI), made by name.
    for (const GUID* subtype : {row.subtype, kind == DemuxOutput::TIF ? &kSubtypeAtscSI : nullptr}) {
      // Sections has no second subtype, so its null entry is passed over.
      if (subtype && SUCCEEDED(CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, row.major, subtype,
                                                             unconnectedOnly, pin)))
        return S_OK;
    }
    name = row.name;
  } else if (row.name) {
    // The row's name replaces one given by the caller. DSMCC and PSI have the same major type and
    // a null subtype, so only the name tells them apart.
    name = row.name;
  } else if (!name) {
    // The MPEG audio output is found by the type its program gave it (AC-3, E-AC-3).
    const GUID* subtype = kind == DemuxOutput::MpegAudio && m_pAudioSubtype ? m_pAudioSubtype : row.subtype;
    // This way makes nothing: without a name for a new pin, a missing one is a failure.
    return CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, row.major, subtype, unconnectedOnly, pin) ==
                   S_OK
               ? S_OK
               : E_FAIL;
  }
  // The name can't be null here, since the branches above either set it or returned. An empty one
  // is refused before it reaches FindPin or CreateOutputPin.
  if (!name[0]) return E_FAIL;
  ComPtr<IPin> found;
  if (SUCCEEDED(m_spDemux->FindPin(name, &found)) && found) {
    // A pin of this name that is already connected is a failure; it does not lead to a second pin
    // under the same name.
    if (unconnectedOnly && IsConnected(found.Get())) return E_FAIL;
    *pin = found.Detach();
    return S_OK;
  }
  ComPtr<IMpeg2Demultiplexer> demux;
  HRESULT hr = m_spDemux.QueryInterface(&demux);
  if (FAILED(hr)) return hr;
  CMediaType type;
  if (FAILED(hr = MakeDemuxOutputType(kind, &type))) return hr;
  // CreateOutputPin takes a writable name, so it gets a copy and not the caller's constant string.
  std::u16string pinName(name);
  hr = demux->CreateOutputPin(&type, pinName.data(), pin);
  // Success without a pin is turned into a failure, so callers may use the pin after any success
  // code.
  if (SUCCEEDED(hr) && !*pin) return E_FAIL;
  return hr;
}

// Leaves the pin with just this PID unless it is already the first one mapped. With 0x100 and
// 0x101 mapped, asking for 0x100 changes nothing, 0x101 included; asking for 0x200 unmaps both and
// then maps 0x200. In the unchanged case the content argument has no effect either.
HRESULT CDTVBaseGraph::MapPidOnPin(IPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content) {
  ComPtr<IMPEG2PIDMap> map;
  HRESULT hr = ComPtr<IPin>(pin).QueryInterface(&map);
  if (FAILED(hr)) return hr;
  // The PIDs are collected first, so the map is not changed while it is being enumerated. If
  // enumeration fails the list stays empty and the PID is simply mapped.
  std::vector<ULONG> mapped;
  ComPtr<IEnumPIDMap> list;
  if (SUCCEEDED(map->EnumPIDMap(&list)) && list) {
    PID_MAP entry{};
    while (list->Next(1, &entry, nullptr) == S_OK) mapped.push_back(entry.ulPID);
  }
  // Remapping the same PID would flush the pin and cost a picture.
  if (!mapped.empty() && mapped.front() == pid) return S_OK;
  if (!mapped.empty()) map->UnmapPID(static_cast<ULONG>(mapped.size()), mapped.data());
  // PID 0 leaves the pin without PIDs (mapping it would send the PAT's packets down the pin).
  if (pid == 0) return S_OK;
  return map->MapPID(1, &pid, content);
}

HRESULT CDTVBaseGraph::MapPidByMediaType(const GUID& majorType, const GUID& subtype, ULONG pid,
                                         MEDIA_SAMPLE_CONTENT content) {
  if (!m_spDemux) return E_POINTER;
  ComPtr<IPin> pin;
  // FALSE lets connected pins match too, so a running output can be given another PID. A missing
  // pin is not made here, unlike in GetDemuxPin.
  if (FAILED(CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &majorType, &subtype, FALSE, &pin)) || !pin)
    return E_FAIL;
  return MapPidOnPin(pin.Get(), pid, content);
}

HRESULT CDTVBaseGraph::MapPidByPinName(LPCWSTR pinName, ULONG pid, MEDIA_SAMPLE_CONTENT content) {
  if (!m_spDemux || !pinName) return E_POINTER;
  ComPtr<IPin> pin;
  if (FAILED(m_spDemux->FindPin(pinName, &pin)) || !pin) return E_FAIL;
  return MapPidOnPin(pin.Get(), pid, content);
}

// Needs the graph manager, which callers check or build first. The result pointer may be null when
// the caller treats the filter as optional. A filter the graph refuses is released when the local
// pointer goes.
ComPtr<IBaseFilter> CDTVBaseGraph::AddFilterByClass(REFCLSID clsid, LPCWSTR name, HRESULT* result) {
  ComPtr<IBaseFilter> filter;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  if (SUCCEEDED(hr)) hr = m_pGraphBuilder->AddFilter(filter.Get(), name);
  if (result) *result = hr;
  return SUCCEEDED(hr) ? filter : nullptr;
}

HRESULT CDTVBaseGraph::BuildFrontEnd(IUnknown* deviceFilter, const char* deviceName) {
  if (!deviceFilter || !deviceName) return E_POINTER;
  // Comes first because the manager it builds is needed by AddFilter below.
  HRESULT hr = BuildGraph();
  if (FAILED(hr)) return hr;
  std::u16string name = Utf8ToUtf16(deviceName);
  if (name.size() > 127) name.resize(127);
  // Stored in the member before it is added to the graph. If adding fails, the member keeps the
  // filter until TearDownFrontEnd.
  if (FAILED(hr = deviceFilter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_spDeviceFilter))))
    return hr;
  return m_pGraphBuilder->AddFilter(m_spDeviceFilter.Get(), name.c_str());
}

// Links the filters from the device downward, each step using the free pin left by the one before.
// A failure returns at once and leaves what was built in the graph and the members, for
// TearDownFrontEnd to clear.
HRESULT CDTVBaseGraph::BuildTransportChain(IPin* devicePin) {
  if (!m_pGraphBuilder || !devicePin) return E_POINTER;
  HRESULT hr = S_OK;
  m_spSplitter = AddFilterByClass(CLSID_InfTee, u"Transport Stream Splitter", &hr);
  if (!m_spSplitter) return hr;
  // The temporary pointer from FirstUnconnectedPin lives until the whole call ends, so the raw pin
  // passed from it stays valid during ConnectDirect.
  if (FAILED(hr = m_pGraphBuilder->ConnectDirect(devicePin, FirstUnconnectedPin(m_spSplitter.Get(), PINDIR_INPUT).Get(),
                                                 nullptr)))
    return hr;
  m_spDumpFilter = AddFilterByClass(CLSID_CorvexaTSDumpFilter, kTSDumpFilterName, &hr);
  if (!m_spDumpFilter) return hr;
  if (FAILED(hr = m_pGraphBuilder->ConnectDirect(FirstUnconnectedPin(m_spSplitter.Get(), PINDIR_OUTPUT).Get(),
                                                 FirstUnconnectedPin(m_spDumpFilter.Get(), PINDIR_INPUT).Get(), nullptr)))
    return hr;
  // Searched again only after the dump filter has taken an output, so this is a further one. The
  // tee offers a new free output each time its last one is connected.
  ComPtr<IPin> source = FirstUnconnectedPin(m_spSplitter.Get(), PINDIR_OUTPUT);
  if (!source) return E_FAIL;
  // The TS time-shift filter is optional: without it the tee feeds the demultiplexer.
  m_spTSTimeShift = AddFilterByClass(CLSID_AVTimeShiftFilter, u"TS Timeshift filter", nullptr);
  if (m_spTSTimeShift) {
    if (FAILED(m_pGraphBuilder->ConnectDirect(source.Get(), FirstUnconnectedPin(m_spTSTimeShift.Get(), PINDIR_INPUT).Get(),
                                              nullptr))) {
      // If the time-shift filter can't be joined it is taken out again. `source` has not been
      // changed, so the demultiplexer is then fed by the tee.
      m_pGraphBuilder->RemoveFilter(m_spTSTimeShift.Get());
      m_spTSTimeShift.Reset();
    } else {
      // Once the time-shift filter is connected it is part of the path, so having no free output
      // ends the build and does not bypass it.
      source = FirstUnconnectedPin(m_spTSTimeShift.Get(), PINDIR_OUTPUT);
      if (!source) return E_FAIL;
    }
  }
  // No result is asked for, as a failure here only leads to the second demultiplexer; that one's
  // failure is the one reported.
  m_spDemux = AddFilterByClass(kCorvexaDemultiplexer, u"Corvexa MPEG-2 TS Demultiplexer", nullptr);
  // Set before the fallback fills m_spDemux, so it is 1 only when the first demultiplexer is in
  // use.
  m_bZelkDemux = m_spDemux ? 1 : 0;
  if (!m_spDemux) {
    m_spDemux = AddFilterByClass(CLSID_MPEG2Demultiplexer, u"MPEG-2 Transport Stream Demultiplexer", &hr);
    if (!m_spDemux) return hr;
  }
  return m_pGraphBuilder->ConnectDirect(source.Get(), FirstUnconnectedPin(m_spDemux.Get(), PINDIR_INPUT).Get(), nullptr);
}

HRESULT CDTVBaseGraph::ConnectTIF() {
  // The transport information filter and the sections-and-tables filter are system BDA filters
  // with no stand-in here: nothing in this system reads their output (the PSI parser carries
  // the tables), so both stay absent and the steps report it.
  if (!m_pGraphBuilder || !m_spDemux) return E_POINTER;
  // Adds and connects nothing; it only reports whether the filter member is set.
  return m_spTIF ? S_OK : E_FAIL;
}

HRESULT CDTVBaseGraph::ConnectSectionsTables() {
  if (!m_pGraphBuilder || !m_spDemux) return E_POINTER;
  return m_spSectionsTables ? S_OK : E_FAIL;
}

// Makes the "PSI" output if it is missing, then joins it to the parser filter. Needs the graph
// manager and the demultiplexer, so it comes after BuildTransportChain.
HRESULT CDTVBaseGraph::ConnectPSIParser() {
  if (!m_pGraphBuilder || !m_spDemux) return E_POINTER;
  ComPtr<IPin> pin;
  // Only an unconnected pin is accepted, so a call after a successful one gives E_FAIL and leaves
  // the existing connection alone.
  HRESULT hr = GetPSIPin(&pin, TRUE);
  if (FAILED(hr)) return hr;
  // A parser left from an earlier attempt is used again, so repeated calls don't add a second one
  // to the graph.
  if (!m_spPSIParser) {
    m_spPSIParser = AddFilterByClass(CLSID_CorvexaPSIParserFilter, u"Corvexa PSI Parser Filter", &hr);
    if (!m_spPSIParser) return hr;
  }
  if (FAILED(hr = m_spPSIParser.QueryInterface(&m_spPSIParserCtrl))) return hr;
  return m_pGraphBuilder->ConnectDirect(pin.Get(), FirstUnconnectedPin(m_spPSIParser.Get(), PINDIR_INPUT).Get(), nullptr);
}

// E_POINTER means the chain has no dump filter, E_FAIL that the filter lacks the interface. The
// file and values are handed over before StartDump, which takes no arguments of its own.
HRESULT CDTVBaseGraph::StartTSDump(const char* fileName, LONG value1, LONG value2) {
  if (!m_spDumpFilter) return E_POINTER;
  ComPtr<ITSDumpFilter> dump = m_spDumpFilter.As<ITSDumpFilter>();
  if (!dump) return E_FAIL;
  dump->SetDumpFile(fileName, value1, value2);
  return dump->StartDump();
}

HRESULT CDTVBaseGraph::StopTSDump() {
  if (!m_spDumpFilter) return E_POINTER;
  ComPtr<ITSDumpFilter> dump = m_spDumpFilter.As<ITSDumpFilter>();
  return dump ? dump->StopDump() : E_FAIL;
}

HRESULT CDTVBaseGraph::SetTSDumpParams(LONG value1, LONG value2) {
  if (!m_spDumpFilter) return E_POINTER;
  ComPtr<ITSDumpFilter> dump = m_spDumpFilter.As<ITSDumpFilter>();
  return dump ? dump->SetDumpParams(value1, value2) : E_FAIL;
}

// Works like StartTSDump but through ITSDumpFilter2, so a dump filter with only the first
// interface gives E_FAIL here.
HRESULT CDTVBaseGraph::StartTSDumpEx(const char* fileName, LONG value1, LONG value2) {
  if (!m_spDumpFilter) return E_POINTER;
  ComPtr<ITSDumpFilter2> dump = m_spDumpFilter.As<ITSDumpFilter2>();
  if (!dump) return E_FAIL;
  dump->SetDumpFileEx(fileName, value1, value2);
  return dump->StartDump();
}
