/*
 * Draws a list of overlay items onto each video sample in place. The numbered OsdOperation calls
 * edit or query that list in m_mixer, and Transform hands the same m_mixer the sample's buffer to
 * blend into. Their LONG_PTR arguments carry plain numbers in some calls and addresses in others,
 * so each method casts them its own way.
 */
#include "outside/makerfilters/image_mixer_filter.h"

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"

CImageMixerFilter::CImageMixerFilter(HRESULT* phr)
    : CTransInPlaceFilter("CImageMixerFilter", nullptr, CLSID_CorvexaImageMixer, phr),
      m_interfaces(CLSID_CorvexaImageMixer) {
  m_interfaces.AddForwarder<IImageMixer>(GetOwner(), this);
}

HRESULT CImageMixerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CImageMixerFilter::CheckInputType(const CMediaType* type) {
  VideoPicture picture;
  return ReadVideoPicture(*type, &picture) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CImageMixerFilter::Transform(IMediaSample* sample) {
  BYTE* data = nullptr;
  // Failures here return S_OK, so the frame goes on without its overlay instead of stopping the
  // stream.
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  VideoPicture picture;
  // Read from the pin's type for each sample, so Blend works with the layout now in force.
  if (!ReadVideoPicture(m_pInput->CurrentMediaType(), &picture)) return S_OK;
  // A short sample is passed as it is rather than written past its end.
  if (sample->GetActualDataLength() < static_cast<LONG>(picture.imageSize)) return S_OK;
  m_mixer.Blend(picture, data);
  return S_OK;
}

HRESULT CImageMixerFilter::OsdOperation3(LONG_PTR a) {
  auto* count = reinterpret_cast<int32_t*>(a);
  if (count == nullptr) return E_POINTER;
  *count = m_mixer.Count();
  return S_OK;
}

HRESULT CImageMixerFilter::OsdOperation4(LONG_PTR a, LONG_PTR b) {
  // The index comes by value in a, whereas OsdOperation8 takes its address; b is the address of
  // the RECT to fill.
  return m_mixer.GetPlace(static_cast<int32_t>(a), reinterpret_cast<RECT*>(b)) ? S_OK : E_INVALIDARG;
}

// The player never inserts; an insert changes nothing.
HRESULT CImageMixerFilter::OsdOperation5(LONG_PTR, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CImageMixerFilter::OsdOperation6(LONG_PTR a, LONG_PTR b) {
  const auto* record = reinterpret_cast<const OsdItemRecord*>(a);
  if (record == nullptr) return E_POINTER;
  // b is passed on as the address of an int32_t, null included; a refused record gives
  // E_INVALIDARG.
  return m_mixer.Append(*record, reinterpret_cast<int32_t*>(b)) ? S_OK : E_INVALIDARG;
}

// Accepted without effect: the caller sees success and the items stay as they are.
HRESULT CImageMixerFilter::OsdOperation7(LONG_PTR, LONG_PTR) { return S_OK; }

// The devices hand the item's index by address, as they do for an insert.
HRESULT CImageMixerFilter::OsdOperation8(LONG_PTR a, LONG_PTR b, LONG_PTR c) {
  const auto* index = reinterpret_cast<const int32_t*>(a);
  if (index == nullptr) return E_POINTER;
  // b and c are both addresses, the second of a RECT; an index that Update refuses comes back as
  // E_INVALIDARG.
  return m_mixer.Update(*index, reinterpret_cast<void*>(b), reinterpret_cast<const RECT*>(c)) ? S_OK : E_INVALIDARG;
}

// Showing or hiding an item the mixer does not hold changes nothing.
HRESULT CImageMixerFilter::OsdOperation9(LONG_PTR a, LONG_PTR b) {
  m_mixer.Show(static_cast<int32_t>(a), b != 0);
  return S_OK;
}

HRESULT CImageMixerFilter::OsdOperation10(LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CImageMixerFilter::OsdOperation11(LONG_PTR a, LONG_PTR b) {
  // Both numbers come by value and keep only their low 32 bits, while OsdOperation12 takes two
  // addresses to write them to.
  m_mixer.SetDesignSize(static_cast<int32_t>(a), static_cast<int32_t>(b));
  return S_OK;
}

HRESULT CImageMixerFilter::OsdOperation12(LONG_PTR a, LONG_PTR b) {
  return m_mixer.GetDesignSize(reinterpret_cast<int32_t*>(a), reinterpret_cast<int32_t*>(b)) ? S_OK : E_FAIL;
}

HRESULT CImageMixerFilter::OsdOperation13(LONG_PTR a) {
  return m_mixer.Clear(static_cast<int32_t>(a)) ? S_OK : E_INVALIDARG;
}

HRESULT CImageMixerFilter::OsdOperation14() {
  m_mixer.ClearAll();
  return S_OK;
}

HRESULT CImageMixerFilter::GetAspectMode(LONG* mode) {
  if (mode == nullptr) return E_POINTER;
  *mode = m_aspectMode.load();
  return S_OK;
}

HRESULT CImageMixerFilter::SetAspectMode(LONG mode) {
  // Kept for GetAspectMode to return, with any value accepted; Transform does not read it, so it
  // does not alter the blending.
  m_aspectMode = mode;
  return S_OK;
}
