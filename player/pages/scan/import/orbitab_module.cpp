#include "player/pages/scan/import/orbitab_module.h"

#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/module.h"

namespace {

// Entry-point slots, in the order of the export tables.
enum Slot { kSupported, kRead, kFree, kCount, kSatellite, kName, kPosition, kRecords, kRecord };

CString Utf16(const char* text) { return text ? CString(text) : CString(); }

template <class Record>
OrbitabImportRecord Copy(const Record& r, CString name) {
  OrbitabImportRecord out;
  out.kind = r.kind;
  out.serviceKind = r.serviceKind;
  out.frequencyKHz = r.frequencyKHz;
  out.polarisation = r.polarisation;
  out.symbolRate = r.symbolRate;
  out.fec = r.fec;
  out.videoPid = r.videoPid;
  out.audioPid = r.audioPid;
  out.pcrPid = r.pcrPid;
  out.serviceId = r.serviceId;
  out.networkId = r.networkId;
  out.transportStreamId = r.transportStreamId;
  out.scrambled = r.scrambled;
  out.name = std::move(name);
  return out;
}

}  // namespace

COrbitabModule::~COrbitabModule() { Free(); }

CString COrbitabModule::PathIn(const CString& appFolder) {
  CString path = appFolder;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/' && path[path.GetLength() - 1] != u'\\') path += u"/";
  path += CString(ORBITAB_MODULE_FILE_W);
  return path;
}

bool COrbitabModule::Load(const CString& path, Form form) {
  Free();
  void* module = LoadLibraryW(path.GetString());
  if (module == nullptr) {
    OutputDebugStringW((u"[Error][COrbitabModule::Load] cannot load " + path.str() + u"\n").c_str());
    return false;
  }
  const char* const* names = form == Form::kWide ? kOrbitabWideExports : kOrbitabNarrowExports;
  for (int i = 0; i < 9; ++i) {
    entries_[i] = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), names[i]));
    if (entries_[i] == nullptr) {
      OutputDebugStringW((u"[Error][COrbitabModule::Load] " + path.str() + u" lacks " + CString(names[i]).str() + u"\n").c_str());
      FreeLibrary(static_cast<HMODULE>(module));
      for (void*& entry : entries_) entry = nullptr;
      return false;
    }
  }
  module_ = module;
  form_ = form;
  path_ = path;
  return true;
}

void COrbitabModule::Free() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
  for (void*& entry : entries_) entry = nullptr;
}

bool COrbitabModule::Read(const CString& file, std::vector<OrbitabImportSatellite>& satellites) const {
  if (module_ == nullptr) return false;
  std::vector<OrbitabImportSatellite> read;
  if (form_ == Form::kWide) {
    auto readFile = reinterpret_cast<ReadSatFileWFn>(entries_[kRead]);
    auto freeList = reinterpret_cast<FreeSatListWFn>(entries_[kFree]);
    auto count = reinterpret_cast<GetOrbitabCountWFn>(entries_[kCount]);
    auto satellite = reinterpret_cast<GetOrbitabWFn>(entries_[kSatellite]);
    auto name = reinterpret_cast<GetSatNameWFn>(entries_[kName]);
    auto position = reinterpret_cast<GetSatPositionWFn>(entries_[kPosition]);
    auto records = reinterpret_cast<GetSatProgCountWFn>(entries_[kRecords]);
    auto record = reinterpret_cast<GetSatProgInfoWFn>(entries_[kRecord]);
    OrbitabList list = readFile(file.GetString());
    if (list == 0) return false;
    for (int i = 0; i < count(list); ++i) {
      OrbitabSatellite s = satellite(list, i);
      OrbitabImportSatellite out;
      const WCHAR* text = name(s);
      out.name = text ? CString(text) : CString();
      out.position = position(s);
      for (int j = 0; j < records(s); ++j) {
        OrbitabProgramRecordW r{};
        if (!record(s, j, &r)) continue;
        out.records.push_back(Copy(r, r.name ? CString(r.name) : CString()));
      }
      read.push_back(std::move(out));
    }
    freeList(list);
  } else {
    auto readFile = reinterpret_cast<ReadSatFileFn>(entries_[kRead]);
    auto freeList = reinterpret_cast<FreeSatListFn>(entries_[kFree]);
    auto count = reinterpret_cast<GetOrbitabCountFn>(entries_[kCount]);
    auto satellite = reinterpret_cast<GetOrbitabFn>(entries_[kSatellite]);
    auto name = reinterpret_cast<GetSatNameFn>(entries_[kName]);
    auto position = reinterpret_cast<GetSatPositionFn>(entries_[kPosition]);
    auto records = reinterpret_cast<GetSatProgCountFn>(entries_[kRecords]);
    auto record = reinterpret_cast<GetSatProgInfoFn>(entries_[kRecord]);
    const std::string path = CStringA(file).str();
    if (path.size() > 259) return false;  // the narrow path's 260-byte buffer
    OrbitabList list = readFile(path.c_str());
    if (list == 0) return false;
    for (int i = 0; i < count(list); ++i) {
      OrbitabSatellite s = satellite(list, i);
      OrbitabImportSatellite out;
      out.name = Utf16(name(s));
      out.position = position(s);
      for (int j = 0; j < records(s); ++j) {
        OrbitabProgramRecordA r{};
        if (!record(s, j, &r)) continue;
        out.records.push_back(Copy(r, Utf16(r.name)));
      }
      read.push_back(std::move(out));
    }
    freeList(list);
  }
  satellites = std::move(read);
  return true;
}
