// CLocator: the DVB-T, DVB-S, DVB-C and ATSC locators, one class whose kind decides which
// locator interfaces it answers. Every value starts at -1 (not set), the flags at false.
#pragma once

#include "platform/win32/export.h"
// Holds the tuning parameters of a locator as plain LONGs and exposes them through typed COM
// properties. The property methods are thin: they pass a field to Get, GetEnum or Put, which do
// the null check, the cast and the store. Values belonging to another kind still exist in the
// object but stay out of reach of its COM clients, because the interface query refuses those
// interfaces. Saving, loading and cloning work on the whole value set without looking at the kind.
CORVEXA_EXPORT_BEGIN

#include <string>
#include <utility>
#include <vector>

#include "platform/bda/tuning_interfaces.h"
#include "platform/com/object.h"

enum class LocatorKind { DvbT, DvbS, DvbC, Atsc };

// One type for enums, flags and numbers lets a single table of member pointers cover them. The BDA
// enums also use -1 for their NOT_SET members, so an unset field casts to the right enum value.
struct LocatorValues {
  // Common to the four kinds; read and written through ILocator.
  LONG carrierFrequency = -1, innerFec = -1, innerFecRate = -1, outerFec = -1, outerFecRate = -1, modulation = -1,
       symbolRate = -1;
  // DVB-T only. The flag holds a widened VARIANT_BOOL: 0 is false and -1 is true, so -1 does not
  // mean unset here.
  LONG bandwidth = -1, lpInnerFec = -1, lpInnerFecRate = -1, hAlpha = -1, guard = -1, mode = -1,
       otherFrequencyInUse = 0;
  // DVB-S only; westPosition is a flag with the same 0 and -1 values.
  LONG polarisation = -1, westPosition = 0, orbitalPosition = -1, azimuth = -1, elevation = -1;
  // ATSC only.
  LONG physicalChannel = -1, tsid = -1;
};

class CLocator : public ComObject<IDVBTLocator, IDVBSLocator, IDVBCLocator, IATSCLocator> {
 public:
  // The kind is set here and no method changes it later, so the set of interfaces an object
  // answers stays constant, as COM identity rules require.
  explicit CLocator(LocatorKind kind) : kind_(kind) {}
  // The returned pointer owns the new object; call Detach on it to hand the reference to a COM
  // caller.
  static ComPtr<CLocator> Create(LocatorKind kind) { return MakeComObject<CLocator>(kind); }
  // The kind of a locator class identifier; false for any other class.
  static bool KindOfClass(REFCLSID clsid, LocatorKind* kind);
  // The reverse of KindOfClass: the class identifier under which a locator of this kind is known.
  static const CLSID& ClassOf(LocatorKind kind);
  // A copy of any locator, read through its interfaces; null when it is none of the four kinds.
  static ComPtr<CLocator> CopyOf(ILocator* locator);

  LocatorKind Kind() const { return kind_; }
  // A reference to the live fields, not a copy: writes through it take effect at once and skip the
  // property methods.
  LocatorValues& Values() { return values_; }
  // Named numeric values, as stored with a tuning space.
  std::vector<std::pair<std::u16string, LONG>> SavedValues() const;
  // Sets the one field stored under this name; other names are ignored.
  void LoadValue(const std::u16string& name, LONG value);

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Numeric properties go through Get, which needs no cast; an unset value reads as -1 with S_OK,
  // not as an error.
  HRESULT get_CarrierFrequency(LONG* v) override { return Get(values_.carrierFrequency, v); }
  HRESULT put_CarrierFrequency(LONG v) override { return Put(values_.carrierFrequency, v); }
  // Enum properties go through GetEnum, which casts the stored LONG back to the type of the out
  // pointer.
  HRESULT get_InnerFEC(FECMethod* v) override { return GetEnum(values_.innerFec, v); }
  HRESULT put_InnerFEC(FECMethod v) override { return Put(values_.innerFec, v); }
  HRESULT get_InnerFECRate(BinaryConvolutionCodeRate* v) override { return GetEnum(values_.innerFecRate, v); }
  HRESULT put_InnerFECRate(BinaryConvolutionCodeRate v) override { return Put(values_.innerFecRate, v); }
  HRESULT get_OuterFEC(FECMethod* v) override { return GetEnum(values_.outerFec, v); }
  HRESULT put_OuterFEC(FECMethod v) override { return Put(values_.outerFec, v); }
  HRESULT get_OuterFECRate(BinaryConvolutionCodeRate* v) override { return GetEnum(values_.outerFecRate, v); }
  HRESULT put_OuterFECRate(BinaryConvolutionCodeRate v) override { return Put(values_.outerFecRate, v); }
  HRESULT get_Modulation(ModulationType* v) override { return GetEnum(values_.modulation, v); }
  HRESULT put_Modulation(ModulationType v) override { return Put(values_.modulation, v); }
  HRESULT get_SymbolRate(LONG* v) override { return Get(values_.symbolRate, v); }
  HRESULT put_SymbolRate(LONG v) override { return Put(values_.symbolRate, v); }
  HRESULT Clone(ILocator** copy) override;

  HRESULT get_Bandwidth(LONG* v) override { return Get(values_.bandwidth, v); }
  HRESULT put_Bandwidth(LONG v) override { return Put(values_.bandwidth, v); }
  HRESULT get_LPInnerFEC(FECMethod* v) override { return GetEnum(values_.lpInnerFec, v); }
  HRESULT put_LPInnerFEC(FECMethod v) override { return Put(values_.lpInnerFec, v); }
  HRESULT get_LPInnerFECRate(BinaryConvolutionCodeRate* v) override { return GetEnum(values_.lpInnerFecRate, v); }
  HRESULT put_LPInnerFECRate(BinaryConvolutionCodeRate v) override { return Put(values_.lpInnerFecRate, v); }
  HRESULT get_HAlpha(HierarchyAlpha* v) override { return GetEnum(values_.hAlpha, v); }
  HRESULT put_HAlpha(HierarchyAlpha v) override { return Put(values_.hAlpha, v); }
  HRESULT get_Guard(GuardInterval* v) override { return GetEnum(values_.guard, v); }
  HRESULT put_Guard(GuardInterval v) override { return Put(values_.guard, v); }
  HRESULT get_Mode(TransmissionMode* v) override { return GetEnum(values_.mode, v); }
  HRESULT put_Mode(TransmissionMode v) override { return Put(values_.mode, v); }
  // GetEnum also serves the flags: narrowing the stored -1 to 16 bits gives VARIANT_TRUE again.
  HRESULT get_OtherFrequencyInUse(VARIANT_BOOL* v) override { return GetEnum(values_.otherFrequencyInUse, v); }
  HRESULT put_OtherFrequencyInUse(VARIANT_BOOL v) override { return Put(values_.otherFrequencyInUse, v); }

  HRESULT get_SignalPolarisation(Polarisation* v) override { return GetEnum(values_.polarisation, v); }
  HRESULT put_SignalPolarisation(Polarisation v) override { return Put(values_.polarisation, v); }
  HRESULT get_WestPosition(VARIANT_BOOL* v) override { return GetEnum(values_.westPosition, v); }
  HRESULT put_WestPosition(VARIANT_BOOL v) override { return Put(values_.westPosition, v); }
  HRESULT get_OrbitalPosition(LONG* v) override { return Get(values_.orbitalPosition, v); }
  HRESULT put_OrbitalPosition(LONG v) override { return Put(values_.orbitalPosition, v); }
  HRESULT get_Azimuth(LONG* v) override { return Get(values_.azimuth, v); }
  HRESULT put_Azimuth(LONG v) override { return Put(values_.azimuth, v); }
  HRESULT get_Elevation(LONG* v) override { return Get(values_.elevation, v); }
  HRESULT put_Elevation(LONG v) override { return Put(values_.elevation, v); }

  HRESULT get_PhysicalChannel(LONG* v) override { return Get(values_.physicalChannel, v); }
  HRESULT put_PhysicalChannel(LONG v) override { return Put(values_.physicalChannel, v); }
  HRESULT get_TSID(LONG* v) override { return Get(values_.tsid, v); }
  HRESULT put_TSID(LONG v) override { return Put(values_.tsid, v); }

 private:
  // A null out pointer is the only failure a property read can report.
  static HRESULT Get(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // T is deduced from the out pointer, so one template covers the enums and VARIANT_BOOL.
  template <class T>
  static HRESULT GetEnum(LONG value, T* out) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
  }
  // Stores without a range check and cannot fail; enums and VARIANT_BOOL convert implicitly to
  // LONG on the way in.
  static HRESULT Put(LONG& field, LONG value) {
    field = value;
    return S_OK;
  }

  LocatorKind kind_;
  // Clone copies this struct as a whole, so a field added to it is cloned without further code.
  LocatorValues values_;
};

CORVEXA_EXPORT_END
