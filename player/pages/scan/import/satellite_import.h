// Imported transponders into the satellite folder: one satellite file per satellite of the read
// file, named through SatelliteFileName, merged with a file already there by the import mode.
// A file that cannot be read is kept aside under another name before a new one is written, and
// every merge looks transponders up by frequency and polarisation in one pass.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/import/orbitab_module.h"

// The import mode of the import pages' four boxes (3675-3678).
enum SatelliteImportMode : int {
  kImportReplaceAll = 0,     // a file of the same name is replaced by the library's satellite
  kImportUpdateExisting = 1, // a transponder already there is replaced; others are added
  kImportAddAll = 2,         // transponders already there stay; others are added
  kImportKeepExisting = 3,   // as 2
};

struct SatelliteImportResult {
  std::vector<CString> written;   // satellite files written, in order
  std::vector<CString> failed;    // files that could not be written
  std::vector<CString> setAside;  // where unreadable files were kept
  CString lastFile;               // the last file written (the wizard's input satellite)
  bool unreadable = false;        // the library could not read the chosen file
};

// One satellite file as the import would store it, made with nothing written yet.
struct PreparedSatelliteFile {
  CString file;
  std::unique_ptr<CSatelliteInfo> content;  // what is saved
  bool setAsideFirst = false;               // an unreadable file is there: kept aside before the save
  CString staged;                           // written beside the file, renamed over it on store
};

// The files the satellites become in `folder` by `mode`; reads the files already there, writes
// nothing, so it may run away from the window and be dropped unused.
std::vector<PreparedSatelliteFile> PrepareSatelliteTransponders(const std::vector<OrbitabImportSatellite>& satellites,
                                                                const CString& folder, int mode, bool circular);

// Writes each prepared file beside its target under a name of its own (the slow part of a
// large list), so storing is a rename. Nothing the player reads changes.
void StageSatelliteFiles(std::vector<PreparedSatelliteFile>& prepared);

// Removes the files StageSatelliteFiles wrote and StorePreparedSatellites did not take.
void DiscardStagedSatelliteFiles(std::vector<PreparedSatelliteFile>& prepared);

// Stores what PrepareSatelliteTransponders made (a staged file by rename); true when every file
// was written.
bool StorePreparedSatellites(std::vector<PreparedSatelliteFile>& prepared, SatelliteImportResult& result);

// How many transponders the prepared files hold in all.
int PreparedTransponderCount(const std::vector<PreparedSatelliteFile>& prepared);

// `folder` ends with a separator. `circular` takes left- and right-hand transponders too (the
// wizard's import takes horizontal and vertical only). True when every file was written.
bool ImportSatelliteTransponders(const std::vector<OrbitabImportSatellite>& satellites, const CString& folder, int mode,
                                 bool circular, SatelliteImportResult& result);

// The satellite file a satellite of the library becomes in `folder`.
CString ImportedSatelliteFile(const CString& folder, const CString& satelliteName);

// Reads the file whole through the library, then imports; false with nothing written and
// `unreadable` set when the library cannot read it, else whether every file was written.
bool ImportSatelliteFile(const COrbitabModule& library, const CString& path, const CString& folder, int mode,
                         bool circular, SatelliteImportResult& result);
