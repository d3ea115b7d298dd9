/*
 * Implements the tuning space behind all three kinds, with two tables doing the mapping. One ties
 * each kind to its class identifier, the other ties each stored number's name to its member, so
 * the registry store can save and load without knowing the fields. Locators are copied on the way
 * in and cloned on the way out, which keeps a caller's later edits from reaching the space. A
 * private interface identifier lets From recover the concrete object from an interface pointer.
 */
#include "platform/bda/ctuningspace.h"

#include "platform/bda/ctunerequest.h"

namespace {

struct SpaceField {
  const char16_t* name;
  LONG TuningSpaceValues::*member;
};

// These names become registry value names through SavedValues and LoadValue. Renaming one makes
// values already stored under the old name go unread, and the member then keeps its default.
constexpr SpaceField kSpaceFields[] = {
    {u"SystemType", &TuningSpaceValues::systemType},
    {u"NetworkID", &TuningSpaceValues::networkId},
    {u"LowOscillator", &TuningSpaceValues::lowOscillator},
    {u"HighOscillator", &TuningSpaceValues::highOscillator},
    {u"LNBSwitch", &TuningSpaceValues::lnbSwitch},
    {u"SpectralInversion", &TuningSpaceValues::spectralInversion},
    {u"MinMinorChannel", &TuningSpaceValues::minMinorChannel},
    {u"MaxMinorChannel", &TuningSpaceValues::maxMinorChannel},
    {u"MinPhysicalChannel", &TuningSpaceValues::minPhysicalChannel},
    {u"MaxPhysicalChannel", &TuningSpaceValues::maxPhysicalChannel},
};

struct KindClass {
  TuningSpaceKind kind;
  const CLSID* clsid;
};
constexpr KindClass kKinds[] = {
    {TuningSpaceKind::Dvb, &CLSID_DVBTuningSpace},
    {TuningSpaceKind::DvbS, &CLSID_DVBSTuningSpace},
    {TuningSpaceKind::Atsc, &CLSID_ATSCTuningSpace},
};

// Passes the length explicitly, so embedded nulls survive. The caller owns the result.
BSTR ToBstr(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// A private tag answered only by our own objects, so From can tell them from foreign ones.
DEFINE_GUID(IID_CTuningSpaceSelf, 0x3E0C75B1, 0x52D1, 0x4B8C, 0x9A, 0x0F, 0x61, 0x2C, 0xD4, 0x17, 0x88, 0x02);

}  // namespace

// Leaves *kind untouched when the class is unknown, so callers must test the result before using
// it.
bool CTuningSpace::KindOfClass(REFCLSID clsid, TuningSpaceKind* kind) {
  for (const auto& row : kKinds) {
    if (*row.clsid == clsid) {
      if (kind) *kind = row.kind;
      return true;
    }
  }
  return false;
}

const CLSID& CTuningSpace::ClassOf(TuningSpaceKind kind) {
  for (const auto& row : kKinds)
    if (row.kind == kind) return *row.clsid;
  return CLSID_DVBTuningSpace;
}

// Null and foreign spaces both give null. The result is valid only while the caller keeps its
// reference to the space.
CTuningSpace* CTuningSpace::From(ITuningSpace* space) {
  if (!space) return nullptr;
  void* self = nullptr;
  if (FAILED(space->QueryInterface(IID_CTuningSpaceSelf, &self))) return nullptr;
  return static_cast<CTuningSpace*>(self);  // not counted: the caller holds the space
}

HRESULT CTuningSpace::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The pointer is stored as a CTuningSpace*, which is the exact type From casts the void* back
  // to; storing an interface pointer here could shift the address. No reference is added, unlike
  // an ordinary query, so the tag must stay private to this file.
  if (riid == IID_CTuningSpaceSelf) {
    if (!ppv) return E_POINTER;
    *ppv = this;
    return S_OK;
  }
  // A DVB-S space counts as DVB as well: it answers IDVBTuningSpace, IDVBTuningSpace2 and
  // IDVBSTuningSpace, while a plain Dvb space refuses the last one.
  const bool dvb = kind_ != TuningSpaceKind::Atsc;
  const bool dvbInterface = riid == IID_IDVBTuningSpace || riid == IID_IDVBTuningSpace2;
  if ((dvbInterface && !dvb) || (riid == IID_IDVBSTuningSpace && kind_ != TuningSpaceKind::DvbS) ||
      (riid == IID_IATSCTuningSpace && kind_ != TuningSpaceKind::Atsc)) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTuningSpace::GetText(const std::u16string& value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = ToBstr(value);
  // An empty text still yields a non-null, zero-length BSTR, so null here means the allocation
  // failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTuningSpace::PutText(std::u16string& field, BSTR value) {
  // A null BSTR is a valid empty string and clears the field.
  field = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
  return S_OK;
}

HRESULT CTuningSpace::get_CLSID(BSTR* spaceClsid) {
  if (!spaceClsid) return E_POINTER;
  *spaceClsid = ToBstr(GuidToString(ClassOf(kind_)));
  return S_OK;
}

HRESULT CTuningSpace::get_NetworkType(BSTR* networkTypeGuid) {
  if (!networkTypeGuid) return E_POINTER;
  *networkTypeGuid = ToBstr(GuidToString(values_.networkType));
  return S_OK;
}

HRESULT CTuningSpace::put_NetworkType(BSTR networkTypeGuid) {
  if (!networkTypeGuid) return E_POINTER;
  auto guid = GuidFromString(std::u16string_view(networkTypeGuid, SysStringLen(networkTypeGuid)));
  // Text that does not parse leaves the previous network type in place.
  if (!guid) return E_INVALIDARG;
  values_.networkType = *guid;
  return S_OK;
}

HRESULT CTuningSpace::get__NetworkType(GUID* networkType) {
  if (!networkType) return E_POINTER;
  *networkType = values_.networkType;
  return S_OK;
}

HRESULT CTuningSpace::put__NetworkType(REFCLSID networkType) {
  values_.networkType = networkType;
  return S_OK;
}

HRESULT CTuningSpace::CreateTuneRequest(ITuneRequest** request) {
  if (!request) return E_POINTER;
  // DVB-S spaces also create Dvb requests. The cast selects one of the two interface bases as the
  // path to ITuningSpace. The space's default locator is not set on the new request.
  auto made = CTuneRequest::Create(kind_ == TuningSpaceKind::Atsc ? TuneRequestKind::AtscChannel : TuneRequestKind::Dvb,
                                   static_cast<IDVBSTuningSpace*>(this));
  *request = static_cast<IDVBTuneRequest*>(made.Detach());
  return S_OK;
}

HRESULT CTuningSpace::get_DefaultLocator(ILocator** locator) {
  if (!locator) return E_POINTER;
  *locator = nullptr;
  if (!locator_) return S_FALSE;
  // Handing out a clone means a caller must use put_DefaultLocator to change the stored one.
  return locator_->Clone(locator);
}

HRESULT CTuningSpace::put_DefaultLocator(ILocator* locator) {
  if (!locator) {
    locator_ = nullptr;
    return S_OK;
  }
  ComPtr<CLocator> copy = CLocator::CopyOf(locator);
  // A locator that cannot be copied is refused before the old default is replaced.
  if (!copy) return E_INVALIDARG;
  locator_ = copy;
  return S_OK;
}

HRESULT CTuningSpace::Clone(ITuningSpace** copy) {
  if (!copy) return E_POINTER;
  auto clone = Create(kind_);
  clone->values_ = values_;
  if (locator_) {
    auto locator = CLocator::Create(locator_->Kind());
    locator->Values() = locator_->Values();
    clone->locator_ = locator;
  }
  *copy = static_cast<IDVBSTuningSpace*>(clone.Detach());
  return S_OK;
}

HRESULT CTuningSpace::get_SystemType(DVBSystemType* type) {
  if (!type) return E_POINTER;
  *type = static_cast<DVBSystemType>(values_.systemType);
  return S_OK;
}

HRESULT CTuningSpace::put_SystemType(DVBSystemType type) {
  values_.systemType = type;
  return S_OK;
}

HRESULT CTuningSpace::get_SpectralInversion(SpectralInversion* v) {
  if (!v) return E_POINTER;
  *v = static_cast<SpectralInversion>(values_.spectralInversion);
  return S_OK;
}

std::vector<std::pair<std::u16string, LONG>> CTuningSpace::SavedValues() const {
  std::vector<std::pair<std::u16string, LONG>> out;
  for (const auto& field : kSpaceFields) out.emplace_back(field.name, values_.*field.member);
  return out;
}

void CTuningSpace::LoadValue(const std::u16string& name, LONG value) {
  // Names without a row are ignored, so a loader may pass every number it finds, including ones
  // that are not fields.
  for (const auto& field : kSpaceFields)
    if (name == field.name) values_.*field.member = value;
}
