// The catalogue's life cycle and the family operations of its rows.
#include "graph/core/maker/ccorvexafilters.h"

#include "graph/core/maker/maker_call.h"
#include "platform/com/combase.h"

CCorvexaFilters::CCorvexaFilters() = default;

CCorvexaFilters::~CCorvexaFilters() {
  // Goes row by row through each row's own release rule; the steps after it sweep the members
  // directly, the filters from last row to first.
  ReleaseAll();
  EmptyReference(m_presenter);
  EmptyReference(m_secondCounter);
  for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) EmptyReference(*it);
}

void CCorvexaFilters::ReleaseAll() {
  // ReleaseRow finds the row again by number - 1, so the table's numbers must match its order.
  for (const MakerFilterRow& row : kMakerFilterRows) ReleaseRow(row.row);
}

HRESULT CCorvexaFilters::createInto(ComPtr<IBaseFilter>& reference, const CLSID& clsid) {
  // The old filter goes before the new one is made, so a failed creation leaves the slot empty
  // rather than keeping the old filter.
  EmptyReference(reference);
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                          reinterpret_cast<void**>(reference.ReleaseAndGetAddressOf()));
}

HRESULT CCorvexaFilters::CreateRow(int number) {
  if (number < 1 || number > 42) return E_INVALIDARG;
  const MakerFilterRow& row = kMakerFilterRows[number - 1];
  ComPtr<IBaseFilter>& reference = Reference(number);
  switch (row.creation) {
    case MakerCreation::Presenter: {
      // The presenter is asked for by a different interface and so has its own member; the row's
      // slot in the array is not used.
      EmptyReference(m_presenter);
      return CoCreateInstance(*row.clsid, nullptr, CLSCTX_ALL, IID_IMFVideoPresenter,
                              reinterpret_cast<void**>(m_presenter.ReleaseAndGetAddressOf()));
    }
    case MakerCreation::PauseVideo: {
      HRESULT hr = createInto(reference, *row.clsid);
      if (hr == S_OK) return S_OK;
      // Anything but S_OK is a failure here, and a failure leaves nothing held.
      EmptyReference(reference);
      return E_FAIL;
    }
    case MakerCreation::NoiseFallback:
    case MakerCreation::Fallback: {
      HRESULT hr = createInto(reference, *row.clsid);
      if (SUCCEEDED(hr)) return hr;
      hr = createInto(reference, *row.fallback);
      // Cleared once the first class has failed, whether or not the fallback could be created.
      if (row.creation == MakerCreation::NoiseFallback) m_preferredNoiseReduction = 0;
      return hr;
    }
    case MakerCreation::Plain:
    case MakerCreation::WithPath:
      break;
  }
  return createInto(reference, *row.clsid);
}

// Shares the slot of the audio decoder row, so creating either class drops the other, and that
// row's release and presence test cover both.
HRESULT CCorvexaFilters::CreateAudioDecoderNonAC3() {
  return createInto(Reference(kAudioDecoderRow), CLSID_CorvexaAudioDecoderNonAC3);
}

void CCorvexaFilters::ReleaseRow(int number) {
  if (number < 1 || number > 42) return;
  const MakerFilterRow& row = kMakerFilterRows[number - 1];
  switch (row.release) {
    case MakerRelease::RedirectFirst:
      // Release by number leads to the row's own operation, so ReleaseAll goes through it as well.
      ReleaseFileWrite();
      return;
    case MakerRelease::BothCounters:
      EmptyReference(Reference(number));
      EmptyReference(m_secondCounter);
      return;
    case MakerRelease::Plain:
      break;
  }
  if (row.creation == MakerCreation::Presenter)
    EmptyReference(m_presenter);
  else
    EmptyReference(Reference(number));
}

ComPtr<IBaseFilter> CCorvexaFilters::GetRow(int number) const {
  if (number < 1 || number > 42) return {};
  // The copy adds a reference, so the filter outlives a later ReleaseRow for as long as the caller
  // holds it.
  return Reference(number);
}

BOOL CCorvexaFilters::IsRowNull(int number) const {
  // A number outside the table reads as null, in line with the empty result of GetRow.
  if (number < 1 || number > 42) return 1;
  if (kMakerFilterRows[number - 1].creation == MakerCreation::Presenter) return m_presenter ? 0 : 1;
  return Reference(number) ? 0 : 1;
}
