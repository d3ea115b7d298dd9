/*
 * Moves locators between COM objects, named numbers and class identifiers. Two tables drive most
 * of it: one pairs a stored name with a field of LocatorValues, the other ties a kind to its class
 * and interface. SavedValues and LoadValue walk the first; the class lookups and the interface
 * query walk the second. CopyOf probes a locator's interfaces in turn to find its kind, which
 * works on a CLocator only because the query refuses the interfaces of the other kinds.
 */
#include "platform/bda/clocator.h"

namespace {

// The pointer to member lets one loop read or write whichever field a row names. A value without a
// row is neither saved nor restored.
struct LocatorField {
  const char16_t* name;
  LONG LocatorValues::*member;
};

// Stored names of the locator values (a tuning space keeps its default locator with them).
constexpr LocatorField kLocatorFields[] = {
    {u"CarrierFrequency", &LocatorValues::carrierFrequency},
    {u"InnerFEC", &LocatorValues::innerFec},
    {u"InnerFECRate", &LocatorValues::innerFecRate},
    {u"OuterFEC", &LocatorValues::outerFec},
    {u"OuterFECRate", &LocatorValues::outerFecRate},
    {u"Modulation", &LocatorValues::modulation},
    {u"SymbolRate", &LocatorValues::symbolRate},
    {u"Bandwidth", &LocatorValues::bandwidth},
    {u"LPInnerFEC", &LocatorValues::lpInnerFec},
    {u"LPInnerFECRate", &LocatorValues::lpInnerFecRate},
    {u"HAlpha", &LocatorValues::hAlpha},
    {u"Guard", &LocatorValues::guard},
    {u"Mode", &LocatorValues::mode},
    {u"OtherFrequencyInUse", &LocatorValues::otherFrequencyInUse},
    {u"SignalPolarisation", &LocatorValues::polarisation},
    {u"WestPosition", &LocatorValues::westPosition},
    {u"OrbitalPosition", &LocatorValues::orbitalPosition},
    {u"Azimuth", &LocatorValues::azimuth},
    {u"Elevation", &LocatorValues::elevation},
    {u"PhysicalChannel", &LocatorValues::physicalChannel},
    {u"TSID", &LocatorValues::tsid},
};

struct KindClass {
  LocatorKind kind;
  const CLSID* clsid;
  const IID* iid;
};
// A kind without a row here would get the DVB-T class from ClassOf, and its interface would no
// longer be refused to objects of other kinds.
constexpr KindClass kKinds[] = {
    {LocatorKind::DvbT, &CLSID_DVBTLocator, &IID_IDVBTLocator},
    {LocatorKind::DvbS, &CLSID_DVBSLocator, &IID_IDVBSLocator},
    {LocatorKind::DvbC, &CLSID_DVBCLocator, &IID_IDVBCLocator},
    {LocatorKind::Atsc, &CLSID_ATSCLocator, &IID_IATSCLocator},
};

}  // namespace

// kind may be null when only the yes or no matters; it stays untouched when the result is false.
bool CLocator::KindOfClass(REFCLSID clsid, LocatorKind* kind) {
  for (const auto& row : kKinds) {
    if (*row.clsid == clsid) {
      if (kind) *kind = row.kind;
      return true;
    }
  }
  return false;
}

const CLSID& CLocator::ClassOf(LocatorKind kind) {
  for (const auto& row : kKinds)
    if (row.kind == kind) return *row.clsid;
  // Reached only by a kind that has no row in the table.
  return CLSID_DVBTLocator;
}

HRESULT CLocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Each kind answers only its own locator interface.
  for (const auto& row : kKinds) {
    // A DVB-S object asked for IID_IDVBTLocator stops at the first row, although the C++ class
    // implements that interface. ILocator matches no row and goes on to the base class.
    if (riid == *row.iid && row.kind != kind_) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
  }
  return ComObject::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CLocator::Clone(ILocator** copy) {
  if (!copy) return E_POINTER;
  // ILocator is a base of several of the class's interfaces, so the cast has to name one path to
  // it; the DVB-T path serves every kind. Detach passes the clone's reference to the caller.
  auto clone = Create(kind_);
  clone->values_ = values_;
  *copy = static_cast<IDVBTLocator*>(clone.Detach());
  return S_OK;
}

std::vector<std::pair<std::u16string, LONG>> CLocator::SavedValues() const {
  std::vector<std::pair<std::u16string, LONG>> out;
  // Rows are written whatever the kind, so a DVB-C locator also yields Bandwidth, as -1 if it was
  // never set.
  for (const auto& field : kLocatorFields) out.emplace_back(field.name, values_.*field.member);
  return out;
}

void CLocator::LoadValue(const std::u16string& name, LONG value) {
  // Names must match exactly; an unknown name changes nothing and reports nothing, so renaming a
  // row drops values stored under the old name.
  for (const auto& field : kLocatorFields)
    if (name == field.name) values_.*field.member = value;
}

ComPtr<CLocator> CLocator::CopyOf(ILocator* locator) {
  if (!locator) return nullptr;
  ComPtr<ILocator> any(locator);
  ComPtr<CLocator> copy;
  if (auto t = any.As<IDVBTLocator>()) {
    copy = Create(LocatorKind::DvbT);
    LocatorValues& v = copy->values_;
    // Results are not checked: a getter that fails without writing leaves the field at its
    // default.
    t->get_Bandwidth(&v.bandwidth);
    t->get_LPInnerFEC(reinterpret_cast<FECMethod*>(&v.lpInnerFec));
    t->get_LPInnerFECRate(reinterpret_cast<BinaryConvolutionCodeRate*>(&v.lpInnerFecRate));
    t->get_HAlpha(reinterpret_cast<HierarchyAlpha*>(&v.hAlpha));
    t->get_Guard(reinterpret_cast<GuardInterval*>(&v.guard));
    t->get_Mode(reinterpret_cast<TransmissionMode*>(&v.mode));
    // VARIANT_BOOL is 16 bits wide, so it is read into a local and then widened; VARIANT_TRUE
    // arrives in the LONG as -1.
    VARIANT_BOOL other = VARIANT_FALSE;
    t->get_OtherFrequencyInUse(&other);
    v.otherFrequencyInUse = other;
  } else if (auto sat = any.As<IDVBSLocator>()) {
    copy = Create(LocatorKind::DvbS);
    LocatorValues& v = copy->values_;
    sat->get_SignalPolarisation(reinterpret_cast<Polarisation*>(&v.polarisation));
    VARIANT_BOOL west = VARIANT_FALSE;
    sat->get_WestPosition(&west);
    v.westPosition = west;
    sat->get_OrbitalPosition(&v.orbitalPosition);
    sat->get_Azimuth(&v.azimuth);
    sat->get_Elevation(&v.elevation);
  } else if (any.As<IDVBCLocator>()) {
    // Nothing to read here beyond the common values below.
    copy = Create(LocatorKind::DvbC);
  } else if (auto atsc = any.As<IATSCLocator>()) {
    copy = Create(LocatorKind::Atsc);
    atsc->get_PhysicalChannel(&copy->values_.physicalChannel);
    atsc->get_TSID(&copy->values_.tsid);
  } else {
    return nullptr;
  }
  // These getters belong to ILocator itself, so they run once for whichever branch created the
  // copy.
  LocatorValues& v = copy->values_;
  any->get_CarrierFrequency(&v.carrierFrequency);
  any->get_InnerFEC(reinterpret_cast<FECMethod*>(&v.innerFec));
  any->get_InnerFECRate(reinterpret_cast<BinaryConvolutionCodeRate*>(&v.innerFecRate));
  any->get_OuterFEC(reinterpret_cast<FECMethod*>(&v.outerFec));
  any->get_OuterFECRate(reinterpret_cast<BinaryConvolutionCodeRate*>(&v.outerFecRate));
  any->get_Modulation(reinterpret_cast<ModulationType*>(&v.modulation));
  any->get_SymbolRate(&v.symbolRate);
  return copy;
}
