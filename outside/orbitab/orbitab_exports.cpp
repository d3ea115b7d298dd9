// The module's eighteen exports (interfaces/orbitab.h): a list handle is the SatList, a satellite
// handle its Satellite; the records' texts stay the list's until it is freed.
#include <memory>
#include <type_traits>

#include "interfaces/orbitab.h"
#include "outside/orbitab/sat_list.h"

// extern "C" keeps the names unmangled, and default visibility exports them even when the module
// is built with hidden symbols.
#define ORBITAB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const orbitab::Satellite* SatelliteOf(OrbitabSatellite handle) {
  return reinterpret_cast<const orbitab::Satellite*>(handle);
}

const orbitab::SatList* ListOf(OrbitabList handle) { return reinterpret_cast<const orbitab::SatList*>(handle); }

// Ownership passes to the caller with release(), and FreeSatListW or FreeSatList must end it. A
// refused file gives a null list, which becomes handle 0.
template <class Text>
OrbitabList Read(const Text& path) {
  if (path.empty()) return 0;
  std::unique_ptr<orbitab::SatList> list = orbitab::ReadSatList(path);
  return reinterpret_cast<OrbitabList>(list.release());
}

// The handle is the address of an element in the list's vector, so it holds only until the list is
// freed; a bad index or null list gives 0.
OrbitabSatellite SatelliteAt(OrbitabList list, int index) {
  const orbitab::SatList* l = ListOf(list);
  if (!l || index < 0 || index >= static_cast<int>(l->satellites.size())) return 0;
  return reinterpret_cast<OrbitabSatellite>(&l->satellites[index]);
}

// Returns 1 when the record was copied, 0 otherwise. The output is cleared before the handle and
// index are checked, so a failed call leaves no data from an earlier record.
template <class Out>
int Fill(OrbitabSatellite satellite, int index, Out* out) {
  if (!out) return 0;
  *out = Out{};
  const orbitab::Satellite* s = SatelliteOf(satellite);
  if (!s || index < 0 || index >= static_cast<int>(s->records.size())) return 0;
  const orbitab::Record& r = s->records[index];
  out->kind = r.kind;
  out->serviceKind = r.serviceKind;
  out->frequencyKHz = r.frequencyKHz;
  out->polarisation = r.polarisation;
  // Picks the text matching the record's character type at compile time. The pointer refers to the
  // list's own string, so the caller must not free it.
  if constexpr (std::is_same_v<Out, OrbitabProgramRecordW>) out->name = r.wideName.c_str();
  else out->name = r.name.c_str();
  out->symbolRate = r.symbolRate;
  out->fec = r.fec;
  out->videoPid = r.videoPid;
  out->audioPid = r.audioPid;
  out->pcrPid = r.pcrPid;
  out->serviceId = r.serviceId;
  out->networkId = r.networkId;
  out->transportStreamId = r.transportStreamId;
  out->scrambled = r.scrambled;
  return 1;
}

// The closing * admits every file name, as tables such as Astra-19.2E carry no fixed extension.
constexpr char16_t kPatternsW[] = u"*.sdx;*.ini;*.xml;*";
constexpr char kPatternsA[] = "*.sdx;*.ini;*.xml;*";

}  // namespace

// ---- wide ----
ORBITAB_EXPORT const WCHAR* GetSupportedFileTypeW() { return kPatternsW; }
// Both readers feed Read a byte string, so the wide path becomes UTF-8 first; a null path gives 0
// without being read.
ORBITAB_EXPORT OrbitabList ReadSatFileW(const WCHAR* path) {
  return path ? Read(orbitab::Utf8Of(std::u16string(path))) : 0;
}
// Deleting the list also ends its satellite handles and name pointers; handle 0 is a no-op.
ORBITAB_EXPORT void FreeSatListW(OrbitabList list) { delete ListOf(list); }
ORBITAB_EXPORT int GetOrbitabCountW(OrbitabList list) {
  return ListOf(list) ? static_cast<int>(ListOf(list)->satellites.size()) : 0;
}
ORBITAB_EXPORT OrbitabSatellite GetOrbitabW(OrbitabList list, int index) { return SatelliteAt(list, index); }
ORBITAB_EXPORT const WCHAR* GetSatNameW(OrbitabSatellite satellite) {
  return SatelliteOf(satellite) ? SatelliteOf(satellite)->wideName.c_str() : u"";
}
// The 0 given for a null handle is also a real position, so callers must check the handle itself.
ORBITAB_EXPORT int GetSatPositionW(OrbitabSatellite satellite) {
  return SatelliteOf(satellite) ? SatelliteOf(satellite)->position : 0;
}
ORBITAB_EXPORT int GetSatProgCountW(OrbitabSatellite satellite) {
  return SatelliteOf(satellite) ? static_cast<int>(SatelliteOf(satellite)->records.size()) : 0;
}
ORBITAB_EXPORT int GetSatProgInfoW(OrbitabSatellite satellite, int index, OrbitabProgramRecordW* record) {
  return Fill(satellite, index, record);
}

// ---- narrow (UTF-8) ----
ORBITAB_EXPORT const char* GetSupportedFileType() { return kPatternsA; }
ORBITAB_EXPORT OrbitabList ReadSatFile(const char* path) { return path ? Read(std::string(path)) : 0; }
ORBITAB_EXPORT void FreeSatList(OrbitabList list) { delete ListOf(list); }
ORBITAB_EXPORT int GetOrbitabCount(OrbitabList list) { return GetOrbitabCountW(list); }
ORBITAB_EXPORT OrbitabSatellite GetOrbitab(OrbitabList list, int index) { return SatelliteAt(list, index); }
ORBITAB_EXPORT const char* GetSatName(OrbitabSatellite satellite) {
  return SatelliteOf(satellite) ? SatelliteOf(satellite)->name.c_str() : "";
}
ORBITAB_EXPORT int GetSatPosition(OrbitabSatellite satellite) { return GetSatPositionW(satellite); }
ORBITAB_EXPORT int GetSatProgCount(OrbitabSatellite satellite) { return GetSatProgCountW(satellite); }
ORBITAB_EXPORT int GetSatProgInfo(OrbitabSatellite satellite, int index, OrbitabProgramRecordA* record) {
  return Fill(satellite, index, record);
}
