// CTuningSpace: the DVB (terrestrial, cable), DVB-S and ATSC tuning spaces, one class whose kind
// decides which tuning-space interfaces it answers and which tune request it creates.
#pragma once

#include "platform/win32/export.h"
// Holds a tuning space's state in one value struct plus an optional locator, and exposes it in two
// ways. COM callers use the property methods, which check out pointers and copy strings and
// locators. The registry store uses Values, Locator, SetLocator, SavedValues and LoadValue to
// reach the state directly. The kind is set at construction and steers interface queries, the
// reported class and the type of tune request.
CORVEXA_EXPORT_BEGIN

#include <string>
#include <utility>
#include <vector>

#include "platform/bda/clocator.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/com/object.h"

enum class TuningSpaceKind { Dvb, DvbS, Atsc };

// Kept as a plain struct so that Clone copies it with one assignment. A new LONG member also needs
// a row in kSpaceFields, otherwise it is neither saved nor loaded; the strings and the GUID are
// read and written by name in the store's own code.
struct TuningSpaceValues {
  // The store uses uniqueName as the registry key name, so it must be non-empty and free of
  // backslashes by the time the space is added.
  std::u16string uniqueName, friendlyName, frequencyMapping, inputRange;
  GUID networkType = GUID_NULL;
  LONG systemType = DVB_Terrestrial, networkId = -1;
  LONG lowOscillator = -1, highOscillator = -1, lnbSwitch = -1, spectralInversion = -1;
  // These defaults apply to every kind, and a value missing from the registry keeps its default
  // when a space is loaded.
  LONG minMinorChannel = 0, maxMinorChannel = 999, minPhysicalChannel = 2, maxPhysicalChannel = 158;
};

// Both bases lead to ITuningSpace, so conversions to it name one of them explicitly, as Clone and
// CreateTuneRequest do with IDVBSTuningSpace.
class CTuningSpace : public ComObject<IDVBSTuningSpace, IATSCTuningSpace> {
 public:
  explicit CTuningSpace(TuningSpaceKind kind) : kind_(kind) {}
  static ComPtr<CTuningSpace> Create(TuningSpaceKind kind) { return MakeComObject<CTuningSpace>(kind); }
  // The kind pointer may be null when only the yes or no answer matters.
  static bool KindOfClass(REFCLSID clsid, TuningSpaceKind* kind);
  static const CLSID& ClassOf(TuningSpaceKind kind);
  // Our object behind a tuning-space pointer, or null for a foreign one.
  static CTuningSpace* From(ITuningSpace* space);

  TuningSpaceKind Kind() const { return kind_; }
  // A live reference: writes through it skip the property methods and change this space at once.
  TuningSpaceValues& Values() { return values_; }
  // Borrowed pointer, null when there is no default locator; it lasts only as long as the space
  // keeps that locator.
  CLocator* Locator() const { return locator_.Get(); }
  // Adopts the locator itself without copying, unlike put_DefaultLocator, so pass one that nobody
  // else will modify.
  void SetLocator(ComPtr<CLocator> locator) { locator_ = std::move(locator); }
  // Named numeric values, as stored.
  std::vector<std::pair<std::u16string, LONG>> SavedValues() const;
  void LoadValue(const std::u16string& name, LONG value);

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The text getters return a new BSTR that the caller must free.
  HRESULT get_UniqueName(BSTR* name) override { return GetText(values_.uniqueName, name); }
  HRESULT put_UniqueName(BSTR name) override { return PutText(values_.uniqueName, name); }
  HRESULT get_FriendlyName(BSTR* name) override { return GetText(values_.friendlyName, name); }
  HRESULT put_FriendlyName(BSTR name) override { return PutText(values_.friendlyName, name); }
  HRESULT get_CLSID(BSTR* spaceClsid) override;
  HRESULT get_NetworkType(BSTR* networkTypeGuid) override;
  HRESULT put_NetworkType(BSTR networkTypeGuid) override;
  HRESULT get__NetworkType(GUID* networkType) override;
  HRESULT put__NetworkType(REFCLSID networkType) override;
  HRESULT CreateTuneRequest(ITuneRequest** request) override;
  HRESULT get_FrequencyMapping(BSTR* mapping) override { return GetText(values_.frequencyMapping, mapping); }
  HRESULT put_FrequencyMapping(BSTR mapping) override { return PutText(values_.frequencyMapping, mapping); }
  HRESULT get_DefaultLocator(ILocator** locator) override;
  HRESULT put_DefaultLocator(ILocator* locator) override;
  HRESULT Clone(ITuningSpace** copy) override;

  // Enum properties are held as LONG so that they fit the same name table as the other numbers,
  // and the getters cast them back.
  HRESULT get_SystemType(DVBSystemType* type) override;
  HRESULT put_SystemType(DVBSystemType type) override;
  HRESULT get_NetworkID(LONG* id) override { return Get(values_.networkId, id); }
  HRESULT put_NetworkID(LONG id) override { return Put(values_.networkId, id); }
  HRESULT get_LowOscillator(LONG* v) override { return Get(values_.lowOscillator, v); }
  HRESULT put_LowOscillator(LONG v) override { return Put(values_.lowOscillator, v); }
  HRESULT get_HighOscillator(LONG* v) override { return Get(values_.highOscillator, v); }
  HRESULT put_HighOscillator(LONG v) override { return Put(values_.highOscillator, v); }
  HRESULT get_LNBSwitch(LONG* v) override { return Get(values_.lnbSwitch, v); }
  HRESULT put_LNBSwitch(LONG v) override { return Put(values_.lnbSwitch, v); }
  HRESULT get_InputRange(BSTR* range) override { return GetText(values_.inputRange, range); }
  HRESULT put_InputRange(BSTR range) override { return PutText(values_.inputRange, range); }
  HRESULT get_SpectralInversion(SpectralInversion* v) override;
  HRESULT put_SpectralInversion(SpectralInversion v) override { return Put(values_.spectralInversion, v); }

  // The channel limits are only stored here. Nothing compares the minimum with the maximum, so the
  // order in which a caller sets them does not matter.
  HRESULT get_MinMinorChannel(LONG* v) override { return Get(values_.minMinorChannel, v); }
  HRESULT put_MinMinorChannel(LONG v) override { return Put(values_.minMinorChannel, v); }
  HRESULT get_MaxMinorChannel(LONG* v) override { return Get(values_.maxMinorChannel, v); }
  HRESULT put_MaxMinorChannel(LONG v) override { return Put(values_.maxMinorChannel, v); }
  HRESULT get_MinPhysicalChannel(LONG* v) override { return Get(values_.minPhysicalChannel, v); }
  HRESULT put_MinPhysicalChannel(LONG v) override { return Put(values_.minPhysicalChannel, v); }
  HRESULT get_MaxPhysicalChannel(LONG* v) override { return Get(values_.maxPhysicalChannel, v); }
  HRESULT put_MaxPhysicalChannel(LONG v) override { return Put(values_.maxPhysicalChannel, v); }

 private:
  // Takes the value by copy and checks only the out pointer, so a failed get changes nothing.
  static HRESULT Get(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static HRESULT Put(LONG& field, LONG value) {
    field = value;
    return S_OK;
  }
  static HRESULT GetText(const std::u16string& value, BSTR* out);
  static HRESULT PutText(std::u16string& field, BSTR value);

  // No setter exists; Clone passes the kind to Create so the copy answers the same interfaces.
  TuningSpaceKind kind_;
  TuningSpaceValues values_;
  ComPtr<CLocator> locator_;
};

CORVEXA_EXPORT_END
