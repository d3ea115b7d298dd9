// Teletext on 625-line channels: the capture's VBI pin → VBI Codec (else the WST codec) → the
// maker Teletext Filter → the video renderer; ITeletextControl and the page family, each slot
// handed to the playback object while it exists, else to the filter's page interfaces.
#include <cstring>

#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "graph/core/teletext_country.h"
#include "interfaces/maker_filter_interfaces.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/uuids.h"

bool AnalogGraphHasRenderer(CMSFilters& filters);

namespace {

// Queries object for iid and runs call on the result while the reference is held. A failed query's
// code comes back unchanged, and success without a pointer becomes E_NOINTERFACE. The object
// itself must not be null, which is why callers test the playback member first.
template <class I, class Call>
HRESULT OnObject(IUnknown* object, REFIID iid, Call call) {
  ComPtr<I> face;
  HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  if (!face) return E_NOINTERFACE;
  return call(face.Get());
}

// The standards that carry no World System Teletext (the 525-line ones and PAL-M/N).
bool WithoutTeletext(LONG standard) {
  // The values are DirectShow's AnalogVideoStandard constants, compared whole and not as a mask:
  // 0x10 (PAL-B) falls to the default and may carry teletext, 0x200 (PAL-M) may not. Zero is
  // listed because IsSupportTeletext uses it for a standard it could not read.
  switch (standard) {
    case 0: case 1: case 2: case 4: case 0x200: case 0x400: case 0x800: case 0x100000: return true;
    default: return false;
  }
}

}  // namespace

// ---- building blocks ----

HRESULT CATVCtrl::ConnectWSTCodec(IPin* vbi, IPin** teletext) {
  if (!vbi || !teletext) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateWSTCodec())) return E_FAIL;
  ComPtr<IBaseFilter> codec = m_MSFilters.GetWSTCodec();
  m_pGraphBuilder->AddFilter(codec.Get(), m_MSFilters.GetWSTCodecName());
  ComPtr<IPin> input;
  // Success hands the codec's first output to the caller and leaves the codec in the graph. If the
  // input is missing or refuses the VBI pin, the lines below undo both the AddFilter and the
  // creation, so a later attempt starts fresh.
  if (SUCCEEDED(GetPin(codec.Get(), PINDIR_INPUT, 0, &input)) && input &&
      SUCCEEDED(m_pGraphBuilder->ConnectDirect(vbi, input.Get(), nullptr)))
    return GetPin(codec.Get(), PINDIR_OUTPUT, 0, teletext);
  m_pGraphBuilder->RemoveFilter(codec.Get());
  m_MSFilters.ReleaseWSTCodec();
  return E_FAIL;
}

HRESULT CATVCtrl::ConnectTeletextFilter(IPin* teletext) {
  if (!teletext) return E_POINTER;
  // The filter's pictures are laid over the video, so a renderer has to be in place before the
  // teletext filter is created.
  if (!AnalogGraphHasRenderer(m_MSFilters) || !m_pGraphBuilder) return E_FAIL;
  if (FAILED(m_ZelkFilters.CreateTeletext())) return E_FAIL;
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetTeletext();
  m_pGraphBuilder->AddFilter(filter.Get(), CCorvexaFilters::GetTeletextName());
  ComPtr<IPin> input, output;
  if (SUCCEEDED(GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) && input &&
      SUCCEEDED(m_pGraphBuilder->ConnectDirect(teletext, input.Get(), nullptr)) &&
      SUCCEEDED(GetPinByMediaType(filter.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &output)) && output) {
    // The filter stays even when the renderer refuses its pictures.
    return ConnectOverlayStream(output.Get());
  }
  // Reached when the input cannot be joined or there is no output pin. The filter is taken out of
  // the graph and the holder, so IsTeletextNull, which the other methods use as the on/off state,
  // reports it as absent again.
  m_pGraphBuilder->RemoveFilter(filter.Get());
  m_ZelkFilters.ReleaseTeletext();
  return E_FAIL;
}

void CATVCtrl::RemoveTeletextFilters() {
  // The filter is passed as a counted reference, so it lives through the removal even though the
  // holder releases its own right after. Filters that were not created are skipped, which lets
  // this run on a half-built chain.
  auto remove = [&](ComPtr<IBaseFilter> filter) {
    if (filter && m_pGraphBuilder) m_pGraphBuilder->RemoveFilter(filter.Get());
  };
  // Whichever codec the chain was built with, both kinds are cleared here, together with the WST
  // decoder and the teletext filter; the caller need not know which route RenderTeletext took.
  remove(m_MSFilters.GetWSTCodec());
  m_MSFilters.ReleaseWSTCodec();
  remove(m_MSFilters.GetWSTDecoder());
  m_MSFilters.ReleaseWSTDecoder();
  remove(m_MSFilters.GetVBICodec());
  m_MSFilters.ReleaseVBICodec();
  remove(m_ZelkFilters.GetTeletext());
  m_ZelkFilters.ReleaseTeletext();
}

HRESULT CATVCtrl::RenderTeletext() {
  LogMessage(1, "[ATV][RenderTeletext][ENTRY]");
  if (!AnalogGraphHasRenderer(m_MSFilters) || !m_spCaptureBuilder || !m_spCaptureFilter) return E_FAIL;
  ComPtr<IPin> pin;
  m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, TRUE, 0, &pin);
  // Some capture devices offer their VBI data under the closed-caption category, so that one is
  // tried second. Both searches ask for an unconnected pin, hence a VBI pin already in use is not
  // found.
  if (!pin) m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, &pin);
  if (!pin) return E_FAIL;
  ComPtr<IPin> teletext;
  // The VBI codec is asked for its teletext output alone; the two other outputs are declined with
  // null.
  HRESULT hr = ConnectVBICodec(pin.Get(), &teletext, nullptr, nullptr);
  if (FAILED(hr)) {
    // Cleared before it is used as an output again, so a pin left by the first attempt is neither
    // leaked nor mistaken for the WST codec's.
    teletext.Reset();
    hr = ConnectWSTCodec(pin.Get(), &teletext);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][RenderTeletext][ERROR]: Connect WST Codec fail, 0x%X", hr);
      return hr;
    }
  }
  // A failure here leaves the codec in the graph; EnableTeletext reacts to the returned code by
  // calling RemoveTeletextFilters.
  hr = ConnectTeletextFilter(teletext.Get());
  if (FAILED(hr)) LogMessage(0, "[ATV][RenderTeletext][ERROR]: Connect Teletext filter fail, 0x%X", hr);
  return hr;
}

// ---- ITeletextControl ----

HRESULT CATVCtrl::IsSupportTeletext(LONG* supported) {
  if (!supported) return E_POINTER;
  *supported = 0;
  // With no graph built the answer is 0 with S_OK: not supported is a normal result here, not an
  // error.
  if (m_nGraphMode == kAnalogModeNone) return S_OK;
  if (!m_ZelkFilters.IsTeletextNull()) {
    *supported = 1;
    return S_OK;
  }
  LONG standard = 0;
  // An unreadable standard becomes 0, which WithoutTeletext counts as one without teletext, so
  // doubt leads to not supported.
  if (FAILED(GetDecoderTVFormat(&standard))) standard = 0;
  // The start value matters when there is no media control: the graph then counts as stopped.
  OAFilterState state = State_Stopped;
  if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
  // Filters are added to a stopped graph, or to a preview, which EnableTeletext can stop and start
  // again. A running graph in another mode gets 0, so turning teletext on there is refused instead
  // of interrupting it.
  if (!WithoutTeletext(standard)) *supported = state == State_Stopped || m_nGraphMode == kAnalogModePreview ? 1 : 0;
  return S_OK;
}

HRESULT CATVCtrl::IsTeletextEnable(LONG* enabled) {
  if (m_spTimeshiftPlayback)
    return OnObject<ITeletextControl>(m_spTimeshiftPlayback.Get(), IID_ITeletextControl,
                                      [&](ITeletextControl* t) { return t->IsTeletextEnable(enabled); });
  // Without a playback object, teletext is on exactly while the teletext filter exists; no
  // separate flag is kept.
  if (!enabled) return E_POINTER;
  *enabled = m_ZelkFilters.IsTeletextNull() ? 0 : 1;
  return S_OK;
}

HRESULT CATVCtrl::EnableTeletext(LONG on) {
  OAFilterState state = State_Stopped;
  if (on) {
    // Turning it on twice is harmless: the existing chain is kept and the preview is not
    // interrupted.
    if (!m_ZelkFilters.IsTeletextNull()) return S_OK;
    LONG supported = 0;
    if (FAILED(IsSupportTeletext(&supported)) || !supported) return E_FAIL;
    if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
    // A running preview has to be stopped while filters are added and connected. The state is
    // noted first, so a preview that was stopped or paused is not started by this call.
    const bool restart = m_nGraphMode == kAnalogModePreview && state == State_Running;
    if (restart) Stop();
    HRESULT hr = RenderTeletext();
    // Clears what a failed build left behind before the graph runs again, so the preview comes
    // back without half a chain in it and the next attempt starts from nothing.
    if (FAILED(hr)) RemoveTeletextFilters();
    if (restart) Run();
    return hr;
  }
  if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
  // Turning off mirrors turning on: a running preview is stopped, changed and started again, and a
  // graph that is not running is changed directly. A graph running in another mode is left as it
  // is, still with S_OK.
  if (state == State_Running && m_nGraphMode == kAnalogModePreview) {
    Stop();
    RemoveTeletextFilters();
    Run();
  } else if (state != State_Running) {
    RemoveTeletextFilters();
  }
  return S_OK;
}

HRESULT CATVCtrl::PassTeletextValues(LONG value1, LONG value2, LONG value3) {
  if (m_spTimeshiftPlayback)
    return OnObject<ITeletextControl>(m_spTimeshiftPlayback.Get(), IID_ITeletextControl,
                                      [&](ITeletextControl* t) { return t->PassTeletextValues(value1, value2, value3); });
  // When no playback object exists and teletext was not enabled, there is no filter to take the
  // values and the caller gets E_POINTER.
  if (m_ZelkFilters.IsTeletextNull()) return E_POINTER;
  return m_ZelkFilters.TeletextMethod3(value1, value2, value3);
}

HRESULT CATVCtrl::PassTeletextValue(LONG value) {
  if (m_spTimeshiftPlayback)
    return OnObject<ITeletextControl>(m_spTimeshiftPlayback.Get(), IID_ITeletextControl,
                                      [&](ITeletextControl* t) { return t->PassTeletextValue(value); });
  // The same E_POINTER as in PassTeletextValues, and the same precondition: EnableTeletext must
  // have built the chain.
  if (m_ZelkFilters.IsTeletextNull()) return E_POINTER;
  return m_ZelkFilters.TeletextMethod4(value);
}

// ---- ITeletextPageControl3: slot → the playback object's interface of the slot's version, or
// the teletext filter's page interface (the maker table's) ----

// X(name, params, args, playback interface, filter interface, filter method)
#define ATV_TELETEXT_PAGE_SLOTS(X)                                                                                  \
  X(SetTeletextDisplayMode, (LONG a), (a), ITeletextPageControl, ITeletextPage, SetDisplayMode)                              \
  X(GetTeletextDisplayMode, (LONG * a), (a), ITeletextPageControl, ITeletextPage, GetDisplayMode)                            \
  X(SetTeletextCurrentPage, (LONG a, LONG b), (a, b), ITeletextPageControl, ITeletextPage, SetCurrentPage)                   \
  X(GetTeletextCurrentPage, (LONG * a, LONG * b), (a, b), ITeletextPageControl, ITeletextPage, GetCurrentPage)               \
  X(SetTeletextAnswerMode, (LONG a), (a), ITeletextPageControl, ITeletextPage, SetAnswerMode)                               \
  X(GetTeletextAnswerMode, (LONG * a), (a), ITeletextPageControl, ITeletextPage, GetAnswerMode)                             \
  X(SetTeletextHoldPage, (LONG a), (a), ITeletextPageControl, ITeletextPage, SetHoldPage)                                 \
  X(GetTeletextHoldPage, (LONG * a), (a), ITeletextPageControl, ITeletextPage, GetHoldPage)                               \
  X(SetTeletextCurrentLanguage, (LONG a), (a), ITeletextPageControl, ITeletextPage, SetCurrentLanguage)                          \
  X(GetTeletextCurrentLanguage, (LONG * a), (a), ITeletextPageControl, ITeletextPage, GetCurrentLanguage)                        \
  X(SetTeletextActionButton, (LONG a), (a), ITeletextPageControl, ITeletextPage, SetActionButton)                             \
  X(SetTeletextDrawBackgroundMode, (LONG a), (a), ITeletextPageControl, ITeletextPage, SetDrawBackgroundMode)                       \
  X(GetTeletextDrawBackgroundMode, (LONG * a), (a), ITeletextPageControl, ITeletextPage, GetDrawBackgroundMode)                     \
  X(SetTeletextAlphaMode, (float a), (a), ITeletextPageControl, ITeletextPage, SetAlphaMode)                               \
  X(GetTeletextAlphaMode, (float* a), (a), ITeletextPageControl, ITeletextPage, GetAlphaMode)                              \
  X(JumpTeletextPage, (LONG a), (a), ITeletextPageControl, ITeletextPage, JumpPage)                                    \
  X(SetNotifyTeletextPageEvent, (LONG a, LONG b), (a, b), ITeletextPageControl, ITeletextPage, SetNotifyPageEvent)               \
  X(SearchTeletextText, (const char* a, LONG b, LONG c), (a, b, c), ITeletextPageControl, ITeletextPage, SearchText)     \
  X(ActivateTeletextAtPosition, (LONG a, LONG b), (a, b), ITeletextPageControl, ITeletextPage, ActivateAtPosition)               \
  X(SelectTeletextAtPosition, (LONG a, LONG b), (a, b), ITeletextPageControl, ITeletextPage, SelectAtPosition)                 \
  X(PassTeletextPageValueA, (LONG a), (a), ITeletextPageControl, ITeletextPage, OptionA)                              \
  X(PassTeletextPageValueB, (LONG a), (a), ITeletextPageControl, ITeletextPage, OptionB)                              \
  X(SetTeletextSubtitlePage, (LONG a, LONG b, LONG c), (a, b, c), ITeletextPageControl, ITeletextPage, SetSubtitlePage)       \
  X(GetTeletextSubtitlePage, (LONG * a, LONG * b, LONG * c), (a, b, c), ITeletextPageControl, ITeletextPage, GetSubtitlePage) \
  X(GetTeletextPageType, (LONG a, LONG b, LONG c), (a, b, c), ITeletextPageControl, ITeletextPage, GetPageType)           \
  X(PassTeletextPageValueC, (LONG a), (a), ITeletextPageControl2, ITeletextPage2, OptionC)                            \
  X(PassTeletextPageValueD, (LONG a), (a), ITeletextPageControl2, ITeletextPage2, OptionD)

// Turns a table row into a method. For SetTeletextHoldPage the playback object gets the slot under
// that same name, while the filter gets SetHoldPage on ITeletextPage. The interface is queried on
// each call, so nothing goes stale when the filter is removed. E_POINTER means there is no filter,
// E_FAIL a filter without that interface.
#define ATV_TELETEXT_PAGE_SLOT(name, params, args, Playback, Filter, method)                                    \
  HRESULT CATVCtrl::name params {                                                                         \
    if (m_spTimeshiftPlayback)                                                                            \
      return OnObject<Playback>(m_spTimeshiftPlayback.Get(), IID_##Playback,                              \
                                [&](Playback* t) { return t->name args; });                               \
    ComPtr<IBaseFilter> filter = m_ZelkFilters.GetTeletext();                                             \
    if (!filter) return E_POINTER;                                                                        \
    ComPtr<Filter> page;                                                                                  \
    if (FAILED(filter->QueryInterface(IID_##Filter, reinterpret_cast<void**>(&page))) || !page) return E_FAIL; \
    return page->method args;                                                                             \
  }
// The table is expanded once with the macro above, so a new row yields a new method; its parameter
// list has to fit both the playback interface and the filter method named in the row.
ATV_TELETEXT_PAGE_SLOTS(ATV_TELETEXT_PAGE_SLOT)
#undef ATV_TELETEXT_PAGE_SLOT
#undef ATV_TELETEXT_PAGE_SLOTS

HRESULT CATVCtrl::SetTeletextCurrentCountry(LPCWSTR country) {
  // The country is turned into a character set and sent through the language slot, so it follows
  // the same route and gives the same errors as setting the language directly.
  return SetTeletextCurrentLanguage(TeletextCountryToCharset(country));
}
