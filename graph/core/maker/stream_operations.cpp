// The catalogue's operations on the DownScale, Noise Reduction, Pause Video and Audio, CC Dump,
// Teletext and Audio Mixer filters.
#include <algorithm>
#include <cstring>

#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_call.h"

namespace {

// Forwards settings and queries to filters held in the catalogue's rows, using CallMaker with the
// interface each operation needs. The last argument to CallMaker selects the kind of result: the
// pause operations ask for Query, the CC Dump ones leave the default, and the rest ask for
// HeldInterface. Caption file names are read into a local buffer of this many units and then cut
// to the caller's size by boundedCopy, because the filter's getters are given no size.
constexpr size_t kNameUnits = 260;

// The smaller of `size` and the local buffer's units: the text, then zeros to the end of that
// bound, and no terminator when the text fills it.
template <class Char>
void boundedCopy(Char* out, LONG size, const Char* local) {
  // Negative sizes become 0 before the cast, which would otherwise make them huge. So -5 gives 0,
  // 10 gives 10 and 300 gives 260, which also keeps reads inside the local buffer.
  size_t bound = std::min(static_cast<size_t>(std::max<LONG>(size, 0)), kNameUnits);
  size_t text = 0;
  while (text < bound && local[text] != 0) ++text;
  // With "abc" and a size of 10, three units are copied and seven zeros follow; with a size of 3
  // the text fills the bound and no zero is written.
  std::copy(local, local + text, out);
  std::fill(out + text, out + bound, Char{0});
}

}  // namespace

// ---- DownScale ----

HRESULT CCorvexaFilters::SetDownScaleMode(LONG mode) {
  return CallMaker<IDownScaleMode>(Reference(kDownScaleRow), [&](IDownScaleMode* d) { return d->SetMode(mode); },
                                   MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::GetDownScaleMode(LONG* mode) {
  if (!mode) return E_POINTER;
  return CallMaker<IDownScaleMode>(Reference(kDownScaleRow), [&](IDownScaleMode* d) { return d->GetMode(mode); },
                                   MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::SetDownScaleSize(LONG width, LONG height) {
  return CallMaker<IDownScaleSize>(Reference(kDownScaleRow),
                                   [&](IDownScaleSize* d) { return d->SetSize(width, height); },
                                   MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::GetDownScaleSize(LONG* width, LONG* height) {
  // Both outputs are needed; there is no way to ask for the width or the height alone.
  if (!width || !height) return E_POINTER;
  return CallMaker<IDownScaleSize>(Reference(kDownScaleRow),
                                   [&](IDownScaleSize* d) { return d->GetSize(width, height); },
                                   MakerResult::HeldInterface);
}

// ---- Noise Reduction ----

// The fallback class takes a different first value (2) from the preferred one (32).
HRESULT CCorvexaFilters::EnableNoiseReduction() {
  LONG first = PreferredNoiseReduction() ? 32 : 2;
  // Only the first value depends on the class; the other three are the same for both.
  return CallMaker<INoiseReduction>(Reference(kNoiseReductionRow), [&](INoiseReduction* n) { return n->Set(first, 0, 0, 1); },
                                    MakerResult::HeldInterface);
}

// ---- Pause Video and Pause Audio: only whether the filter offers the interface counts ----

HRESULT CCorvexaFilters::SetPauseVideoPassThrough(BOOL pass) {
  // Because of MakerResult::Query, a success here does not show that the filter accepted the
  // setting.
  return CallMaker<IPauseVideo>(Reference(kPauseVideoRow), [&](IPauseVideo* p) { return p->SetPassThrough(pass); },
                                MakerResult::Query);
}
HRESULT CCorvexaFilters::PauseVideoMethod4() {
  return CallMaker<IPauseVideo>(Reference(kPauseVideoRow), [](IPauseVideo* p) { return p->Method4(); }, MakerResult::Query);
}
HRESULT CCorvexaFilters::PauseVideoMethod5() {
  return CallMaker<IPauseVideo>(Reference(kPauseVideoRow), [](IPauseVideo* p) { return p->Method5(); }, MakerResult::Query);
}
HRESULT CCorvexaFilters::QueryPauseAudioInterface() {
  // The lambda does nothing, so this is a pure probe for the interface and changes nothing in the
  // filter's settings.
  return CallMaker<IPauseAudio>(Reference(kPauseAudioRow), [](IPauseAudio*) { return S_OK; }, MakerResult::Query);
}
HRESULT CCorvexaFilters::QueryPauseAudioInterface2() {
  return CallMaker<IPauseAudio2>(Reference(kPauseAudioRow), [](IPauseAudio2*) { return S_OK; }, MakerResult::Query);
}

// ---- CC Dump ----

HRESULT CCorvexaFilters::SetCCFileName(LPCSTR name, LONG a, LONG b) {
  // A missing filter is reported before a null name: with both missing the caller gets E_FAIL.
  // GetCCFileName checks its pointers first instead.
  if (!Reference(kCCDumpRow)) return E_FAIL;
  if (!name) return E_POINTER;
  return CallMaker<ICCDump>(Reference(kCCDumpRow), [&](ICCDump* c) { return c->SetFileName(name, a, b); });
}
HRESULT CCorvexaFilters::GetCCFileName(LPSTR buffer, LONG size, LONG* p, LONG* q) {
  if (!buffer || !p || !q) return E_POINTER;
  return CallMaker<ICCDump>(Reference(kCCDumpRow), [&](ICCDump* c) {
    // Zeroed so that a getter that writes nothing yields an empty name. The filter gets no length,
    // so the name with its terminator has to fit these 260 units.
    char local[kNameUnits] = {};
    HRESULT hr = c->GetFileName(local, p, q);
    // Runs whatever the getter answered, so the caller's buffer is filled up to its size even when
    // a failure code is returned.
    boundedCopy(buffer, size, local);
    return hr;
  });
}
HRESULT CCorvexaFilters::CCDumpMethod4(LONG* value) {
  // Only the filter's presence is tested here; the pointer is handed on as given, whereas
  // CCDumpMethod6 refuses null itself.
  if (!Reference(kCCDumpRow)) return E_FAIL;
  return CallMaker<ICCDump>(Reference(kCCDumpRow), [&](ICCDump* c) { return c->Method4(value); });
}
HRESULT CCorvexaFilters::SetCCDumpState(LONG state) {
  return CallMaker<ICCDump>(Reference(kCCDumpRow), [&](ICCDump* c) { return c->SetDumpState(state); });
}
HRESULT CCorvexaFilters::CCDumpMethod6(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<ICCDump>(Reference(kCCDumpRow), [&](ICCDump* c) { return c->Method6(value); });
}
HRESULT CCorvexaFilters::SetCCFileNameW(LPCWSTR name, LONG a, LONG b) {
  if (!Reference(kCCDumpRow)) return E_FAIL;
  if (!name) return E_POINTER;
  // The wide names use ICCDumpW, a separate interface from the ICCDump of the narrow ones, on the
  // same filter.
  return CallMaker<ICCDumpW>(Reference(kCCDumpRow), [&](ICCDumpW* c) { return c->SetFileNameW(name, a, b); });
}
HRESULT CCorvexaFilters::GetCCFileNameW(LPWSTR buffer, LONG size, LONG* p, LONG* q) {
  if (!buffer || !p || !q) return E_POINTER;
  return CallMaker<ICCDumpW>(Reference(kCCDumpRow), [&](ICCDumpW* c) {
    WCHAR local[kNameUnits] = {};
    HRESULT hr = c->GetFileNameW(local, p, q);
    // The size counts WCHARs, not bytes: 20 allows 20 units. GetFileWriteFileName, by contrast,
    // takes its count in bytes.
    boundedCopy(buffer, size, local);
    return hr;
  });
}
HRESULT CCorvexaFilters::CCDumpMethod10(LONG* value) {
  if (!Reference(kCCDumpRow)) return E_FAIL;
  return CallMaker<ICCDumpW>(Reference(kCCDumpRow), [&](ICCDumpW* c) { return c->Method10(value); });
}

// ---- Teletext Filter ----

HRESULT CCorvexaFilters::TeletextMethod3(LONG a, LONG b, LONG c) {
  return CallMaker<ITeletextFilter>(Reference(kTeletextRow), [&](ITeletextFilter* t) { return t->SetPage(a, b, c); },
                                    MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::TeletextMethod4(LONG a) {
  return CallMaker<ITeletextFilter>(Reference(kTeletextRow), [&](ITeletextFilter* t) { return t->Enable(a); },
                                    MakerResult::HeldInterface);
}

// ---- Audio Mixer ----

HRESULT CCorvexaFilters::SetAudioMixerChannel(LONG code) {
  return CallMaker<IAudioMixer>(Reference(kAudioMixerRow), [&](IAudioMixer* m) { return m->SetChannel(code); },
                                MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::GetAudioMixerChannel(LONG* code) {
  if (!code) return E_POINTER;
  return CallMaker<IAudioMixer>(Reference(kAudioMixerRow), [&](IAudioMixer* m) { return m->GetChannel(code); },
                                MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::SetAudioMixerMute(BOOL mute) {
  // VARIANT_TRUE is -1, not 1, so the BOOL cannot be passed on directly; any nonzero value becomes
  // VARIANT_TRUE.
  VARIANT_BOOL value = mute ? VARIANT_TRUE : VARIANT_FALSE;
  return CallMaker<IAudioMixer>(Reference(kAudioMixerRow), [&](IAudioMixer* m) { return m->SetMute(value); },
                                MakerResult::HeldInterface);
}
HRESULT CCorvexaFilters::GetAudioMixerMute(BOOL* mute) {
  if (!mute) return E_POINTER;
  return CallMaker<IAudioMixer>(Reference(kAudioMixerRow), [&](IAudioMixer* m) {
    // Starts as false, so a getter that fails without writing reads as not muted.
    VARIANT_BOOL value = VARIANT_FALSE;
    HRESULT hr = m->GetMute(&value);
    *mute = value != 0 ? 1 : 0;
    // The flag above is normalised, so VARIANT_TRUE (-1) reaches the caller as 1. It is written
    // even when this code is a failure, so the result must be checked before the flag is used.
    return hr;
  }, MakerResult::HeldInterface);
}
