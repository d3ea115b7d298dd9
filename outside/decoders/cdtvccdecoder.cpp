/*
 * Turns caption data triplets into line-21 byte pairs for the CLine21Decoder base, which receives
 * everything shown here. Receive feeds each triplet to the digital caption decoder and, depending
 * on the mode, passes on either the field 1 pairs found in the sample or the digital service's
 * text re-encoded as a pop-on caption. The graph selects mode, channel and service through
 * numbered properties; these are guarded by m_propertyLock, and ApplyMode turns them into base
 * class settings after every accepted change. RegisterDtvccDecoder makes the class creatable in
 * this process.
 */
#include "outside/decoders/cdtvccdecoder.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/win32/debug.h"

namespace {

// The display attributes 1 to 10 the graphs set by number; kept as set.
bool IsAttribute(LONG number) {
  // The numbers form two runs: 0x60000008 and 0x60000009 fall between them and are not attributes.
  switch (number) {
    case 0x60000002: case 0x60000003: case 0x60000004: case 0x60000005: case 0x60000006:
    case 0x60000007: case 0x6000000A: case 0x6000000B: case 0x6000000C: case 0x6000000D:
      return true;
    default:
      return false;
  }
}

}  // namespace

CDtvccDecoder::CDtvccDecoder(IUnknown* pUnk, HRESULT* phr) : CLine21Decoder(CLSID_CorvexaDTVCCDecoder, pUnk, phr) {
  m_properties[kDtvccCaptionMode] = kDtvccModeOff;
  m_properties[kDtvccAnalogChannel] = 0;
  m_properties[kDtvccDigitalService] = 1;
  std::lock_guard guard(m_propertyLock);
  ApplyMode();
}

CUnknown* CDtvccDecoder::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new (std::nothrow) CDtvccDecoder(pUnk, phr);
}

HRESULT CDtvccDecoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDTVCCDecoder) return GetInterface(static_cast<IDTVCCDecoder*>(this), ppv);
  return CLine21Decoder::NonDelegatingQueryInterface(riid, ppv);
}

// The caller must hold m_propertyLock. Analog channels 2 and 3 pass SetProperty but leave the
// service state off, as does the off mode.
void CDtvccDecoder::ApplyMode() {
  LONG mode = m_properties[kDtvccCaptionMode];
  LONG channel = m_properties[kDtvccAnalogChannel];
  bool analog = mode == kDtvccModeAnalog && (channel == 0 || channel == 1);
  // A digital service is drawn through channel 1 of the line-21 page.
  bool digital = mode == kDtvccModeDigital;
  // Only the number is recorded here; Receive hands it to m_digital, so that object is switched
  // between samples and not during one.
  m_digitalService = static_cast<int>(m_properties[kDtvccDigitalService]);
  SetCurrentService(analog && channel == 1 ? AM_L21_CCSERVICE_Caption2 : AM_L21_CCSERVICE_Caption1);
  SetServiceState(analog || digital ? AM_L21_CCSTATE_On : AM_L21_CCSTATE_Off);
}

HRESULT CDtvccDecoder::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() == MEDIATYPE_AUXLine21Data && *mtIn->Subtype() == MEDIASUBTYPE_CcDataTriplets) return S_OK;
  return CLine21Decoder::CheckInputType(mtIn);
}

HRESULT CDtvccDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (CheckInputType(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  // The base class is asked about a copy relabelled as byte pairs, because that is the form in
  // which triplets reach it.
  CMediaType pairs(*mtIn);
  pairs.SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
  return CLine21Decoder::CheckTransform(&pairs, mtOut);
}

HRESULT CDtvccDecoder::Receive(IMediaSample* pSample) {
  if (!m_pInput || *m_pInput->CurrentMediaType().Subtype() != MEDIASUBTYPE_CcDataTriplets)
    return CLine21Decoder::Receive(pSample);
  BYTE* data = nullptr;
  LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&data)) || !data || length < 3) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = pSample->GetTime(&start, &stop);
  // A sample without a stop time still has a usable start; with any other result the pairs go on
  // without a time.
  const REFERENCE_TIME* when = timed == S_OK || timed == VFW_S_NO_STOP_TIME ? &start : nullptr;
  bool digital;
  {
    std::lock_guard guard(m_propertyLock);
    digital = m_properties[kDtvccCaptionMode] == kDtvccModeDigital;
    if (m_digital.Service() != m_digitalService) m_digital.SetService(m_digitalService);
  }
  std::vector<BYTE> pairs;
  // An incomplete triplet at the end is ignored: 7 bytes give triplets at 0 and 3, and byte 6 is
  // left.
  for (LONG at = 0; at + 2 < length; at += 3) {
    // Fed in every mode, so the digital decoder has followed the stream when the graph switches to
    // it.
    m_digital.Feed(data[at], data[at + 1], data[at + 2]);
    if ((data[at] & 0x07) == 0x04) pairs.insert(pairs.end(), {data[at + 1], data[at + 2]});  // valid, field 1
  }
  if (!digital) return pairs.empty() ? S_OK : DecodePairs(pairs.data(), pairs.size(), when);
  std::string text = m_digital.Text();
  // Text that has not changed since the last digital caption is not sent again.
  if (text == m_shownText) return S_OK;
  m_shownText = text;
  std::vector<BYTE> caption = PopOnPairs(text);
  return DecodePairs(caption.data(), caption.size(), when);
}

namespace {

BYTE WithParity(BYTE c) {
  c &= 0x7F;
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) ones += (c >> bit) & 1;
  return static_cast<BYTE>(ones % 2 ? c : c | 0x80);
}

}  // namespace

std::vector<BYTE> CDtvccDecoder::PopOnPairs(const std::string& text) {
  // Preamble codes of rows 12 to 15 (channel 1, white).
  static const BYTE kRows[4][2] = {{0x13, 0x40}, {0x13, 0x60}, {0x14, 0x40}, {0x14, 0x60}};
  std::vector<std::string> rows;
  size_t from = 0;
  // The test allows from to equal the size, so empty text or a trailing newline yields one empty
  // row, which is dropped.
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    std::string row = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!row.empty()) rows.push_back(row.substr(0, 32));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  if (rows.size() > 4) rows.erase(rows.begin(), rows.end() - 4);  // the last rows stay on screen
  std::vector<BYTE> pairs;
  auto code = [&](BYTE a, BYTE b) { pairs.insert(pairs.end(), {WithParity(a), WithParity(b)}); };
  if (rows.empty()) {
    code(0x14, 0x2C);  // erase what is shown
    return pairs;
  }
  code(0x14, 0x20);  // load a caption off screen
  code(0x14, 0x2E);  // erase it there first
  for (size_t r = 0; r < rows.size(); ++r) {
    // Rows are aligned to the bottom: with two of them the index starts at 4 - 2 + 0 = 2, giving
    // rows 14 and 15.
    const BYTE* row = kRows[4 - rows.size() + r];
    code(row[0], row[1]);
    const std::string& line = rows[r];
    for (size_t i = 0; i < line.size(); i += 2) {
      // Characters outside the basic set show as a space.
      auto basic = [](char c) { return c >= 0x20 && c < 0x7F ? static_cast<BYTE>(c) : BYTE{0x20}; };
      // Characters travel in twos, and an odd last one is paired with a null: "Hi!" becomes C8 E9,
      // then A1 80 with parity.
      code(basic(line[i]), i + 1 < line.size() ? basic(line[i + 1]) : BYTE{0x00});
    }
  }
  code(0x14, 0x2F);  // and show it
  return pairs;
}

// The value is checked before anything is stored, so a refused call leaves the properties and the
// current service as they were.
HRESULT CDtvccDecoder::SetProperty(LONG number, LONG* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_propertyLock);
  if (number == kDtvccCaptionMode) {
    if (*value != kDtvccModeOff && *value != kDtvccModeAnalog && *value != kDtvccModeDigital) return E_INVALIDARG;
  } else if (number == kDtvccAnalogChannel) {
    if (*value < 0 || *value > 3) return E_INVALIDARG;  // CC1 to CC4; CC3 and CC4 (field 2) show nothing
  } else if (number == kDtvccDigitalService) {
    if (*value < 1 || *value > 63) return E_INVALIDARG;
  } else if (!IsAttribute(number)) {
    return E_INVALIDARG;
  }
  m_properties[number] = *value;
  // The trace shows what the graph asked of the decoder, in its order.
  char line[64];
  std::snprintf(line, sizeof(line), "DTVCC decoder: property 0x%08lX = %ld\n", static_cast<unsigned long>(number),
                static_cast<long>(*value));
  OutputDebugStringA(line);
  ApplyMode();
  return S_OK;
}

HRESULT CDtvccDecoder::GetProperty(LONG number, LONG* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_propertyLock);
  // A lookup with find does not add an entry for a number that was never set.
  auto it = m_properties.find(number);
  if (it != m_properties.end()) {
    *value = it->second;
    return S_OK;
  }
  if (!IsAttribute(number)) return E_INVALIDARG;
  *value = 0;  // an attribute never set
  return S_OK;
}

namespace {
const CFactoryTemplate kDtvccTemplate = {kDTVCCDecoderName, &CLSID_CorvexaDTVCCDecoder, CDtvccDecoder::CreateInstance,
                                         nullptr, nullptr};
}  // namespace

// The first call registers and later ones return its stored result, even a failure; concurrent
// callers wait for it to finish.
HRESULT RegisterDtvccDecoder() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    auto* factory = new (std::nothrow) CClassFactory(&kDtvccTemplate);
    if (!factory) {
      result = E_OUTOFMEMORY;
      return;
    }
    // This reference keeps the factory alive during registration, whatever the runtime does with
    // its own.
    factory->AddRef();
    DWORD cookie = 0;
    result =
        CoRegisterClassObject(CLSID_CorvexaDTVCCDecoder, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();  // the runtime keeps its own reference
  });
  return result;
}
