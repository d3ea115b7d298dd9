// The satellite-list library as the import pages use it: loaded by full path from the
// application folder, taken only when all nine entry points of the wanted form are there, and
// read into plain records at once, so a caller changes nothing until the whole file was read.
#pragma once

#include <vector>

#include "interfaces/orbitab.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// One record of a satellite as the library gave it (texts copied).
struct OrbitabImportRecord {
  int kind = 0;
  int serviceKind = 0;
  int frequencyKHz = 0;
  int polarisation = 0;
  int symbolRate = 0;
  int fec = 0;
  int videoPid = 0, audioPid = 0, pcrPid = 0;
  int serviceId = 0, networkId = 0, transportStreamId = 0;
  int scrambled = 0;
  CString name;
};

struct OrbitabImportSatellite {
  CString name;
  int position = 0;
  std::vector<OrbitabImportRecord> records;
};

class COrbitabModule {
 public:
  // Wide texts for the settings pages, narrow (UTF-8) for the wizard's.
  enum class Form { kWide, kNarrow };

  COrbitabModule() = default;
  ~COrbitabModule();
  COrbitabModule(const COrbitabModule&) = delete;
  COrbitabModule& operator=(const COrbitabModule&) = delete;

  // The module's full path in an application folder.
  static CString PathIn(const CString& appFolder);

  // Loads the module (again, when loaded) and resolves the form's nine exports. False when the
  // file cannot be loaded or lacks one of them; nothing is kept then, and the reason is traced.
  bool Load(const CString& path, Form form);
  void Free();
  bool IsLoaded() const { return module_ != nullptr; }
  const CString& Path() const { return path_; }

  // The whole file: false when the library cannot read it (or, narrow, its path needs more
  // than 259 bytes); `satellites` is then left as it was.
  bool Read(const CString& file, std::vector<OrbitabImportSatellite>& satellites) const;

 private:
  void* module_ = nullptr;
  Form form_ = Form::kWide;
  CString path_;
  void* entries_[9] = {};
};
