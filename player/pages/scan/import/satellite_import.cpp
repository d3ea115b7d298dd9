#include "player/pages/scan/import/satellite_import.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "platform/win32/debug.h"
#include "player/data/satellite_info.h"

namespace {

namespace fs = std::filesystem;

// A transponder's identity within a satellite.
uint64_t KeyOf(int frequencyKHz, int polarisation) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(frequencyKHz)) << 8) | static_cast<uint8_t>(polarisation);
}

bool Takes(const OrbitabImportRecord& r, bool circular) {
  if (r.polarisation == 1 || r.polarisation == 2) return true;
  return circular && (r.polarisation == 3 || r.polarisation == 4);
}

CSatelliteProgram TransponderOf(const OrbitabImportRecord& r) {
  CSatelliteProgram t;
  t.m_nFrequency = r.frequencyKHz;  // kHz, as the satellite files keep it
  t.m_nPolarization = r.polarisation;
  t.m_nSymbolRate = r.symbolRate;
  t.m_nFec = (r.fec == 0 || r.fec == kOrbitabFecAuto) ? 0 : r.fec;
  return t;
}

fs::path PathOf(const CString& text) { return fs::path(CStringA(text).str()); }

// Renames an unreadable file out of the way ("….xml.unreadable", then "….xml.unreadable.2" …).
bool SetAside(const CString& file, SatelliteImportResult& result) {
  fs::path from = PathOf(file);
  for (int n = 1; n < 1000; ++n) {
    fs::path to = from;
    to += n == 1 ? ".unreadable" : ".unreadable." + std::to_string(n);
    std::error_code error;
    if (fs::exists(to, error)) continue;
    fs::rename(from, to, error);
    if (error) return false;
    result.setAside.push_back(CString(to.string().c_str()));
    OutputDebugStringW((u"[Debug][ImportSatelliteTransponders] unreadable " + file.str() + u" kept aside\n").c_str());
    return true;
  }
  return false;
}

}  // namespace

CString ImportedSatelliteFile(const CString& folder, const CString& satelliteName) {
  return folder + SatelliteFileName(satelliteName) + u".xml";
}

bool ImportSatelliteTransponders(const std::vector<OrbitabImportSatellite>& satellites, const CString& folder, int mode,
                                 bool circular, SatelliteImportResult& result) {
  bool all = true;
  for (const OrbitabImportSatellite& satellite : satellites) {
    const CString file = ImportedSatelliteFile(folder, satellite.name);
    std::error_code error;
    std::unique_ptr<CSatelliteInfo> existing;
    if (fs::exists(PathOf(file), error)) {
      existing.reset(CSatelliteInfo::Load(file));
      // Never written over unread: an unreadable file is kept aside first.
      if (!existing && !SetAside(file, result)) {
        result.failed.push_back(file);
        all = false;
        continue;
      }
    }
    CSatelliteInfo fresh;
    CSatelliteInfo* target = &fresh;
    std::unordered_map<uint64_t, CSatelliteProgram*> index;
    if (existing && mode != kImportReplaceAll) {
      target = existing.get();
      POSITION at = target->m_Transponders.GetHeadPosition();
      while (at != nullptr) {
        CSatelliteProgram* t = target->m_Transponders.GetNext(at);
        index.emplace(KeyOf(t->m_nFrequency, t->m_nPolarization), t);
      }
    } else {
      fresh.m_strName = satellite.name;
      fresh.m_nPosition = ((satellite.position % 3600) + 3600) % 3600;
    }
    for (const OrbitabImportRecord& record : satellite.records) {
      if (!Takes(record, circular)) continue;
      const CSatelliteProgram imported = TransponderOf(record);
      auto [it, added] = index.emplace(KeyOf(imported.m_nFrequency, imported.m_nPolarization), nullptr);
      if (added) {
        it->second = new CSatelliteProgram(imported);
        target->m_Transponders.AddTail(it->second);
      } else if (mode == kImportUpdateExisting && target == existing.get()) {
        *it->second = imported;
      }
    }
    if (CSatelliteInfo::Save(file, target) < 0) {
      result.failed.push_back(file);
      all = false;
      continue;
    }
    result.written.push_back(file);
    result.lastFile = file;
  }
  return all;
}

bool ImportSatelliteFile(const COrbitabModule& library, const CString& path, const CString& folder, int mode,
                         bool circular, SatelliteImportResult& result) {
  std::vector<OrbitabImportSatellite> satellites;
  if (!library.Read(path, satellites)) {
    result.unreadable = true;
    return false;
  }
  return ImportSatelliteTransponders(satellites, folder, mode, circular, result);
}
