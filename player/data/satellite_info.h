// The DVB-S satellite database: one XML file per satellite in the satellite folder, holding the
// satellite's name, orbital position and transponders.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/list.h"
#include "platform/mfc/object.h"
#include "platform/msxml/xmldom.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

// One transponder. Frequency in kHz at the antenna, symbol rate in kS/s.
class CSatelliteProgram : public CObject {
 public:
  CSatelliteProgram() = default;
  CSatelliteProgram(const CSatelliteProgram&) = default;
  CSatelliteProgram& operator=(const CSatelliteProgram&) = default;
  ~CSatelliteProgram() override = default;

  int m_nFec = 0;           // FEC code, see SatelliteFecText
  int m_nPolarization = 0;  // 1 Horizontal, 2 Vertical, 3 LeftSpinWave, 4 RightSpinWave
  int m_nSymbolRate = 0;
  int m_nFrequency = 0;
};

// Texts of the satellite file. A code without a text writes the table's first entry
// ("Horizontal", "Auto"); an unknown text reads as code 0 (exact, case-sensitive match).
CString SatellitePolarizationText(int code);
int SatellitePolarizationCode(const CString& text);
CString SatelliteFecText(int code);
int SatelliteFecCode(const CString& text);

// Orbital position (tenths of a degree eastwards, 0 to 3600) and the file's "Position" element:
// "Longitude" East below 1800, else West; the text is degrees from 0 towards that side.
struct SatellitePositionText {
  CString longitude;
  CString degrees;
};
SatellitePositionText SatellitePositionToText(int position);
// "East" gives the tenths, "West" 3600 minus them, both modulo 3600 (0 West is 0); any other
// longitude, or a text that is no number, gives 0.
int SatellitePositionFromText(const CString& longitude, const CString& degrees);

// A file name for a satellite name that stays inside its folder and is still readable:
// characters a file name cannot hold become a space, "-", "_" or nothing; a name left
// empty or made of dots only becomes "Satellite"; blanks and dots at the end are dropped.
CString SatelliteFileName(const CString& name);

class CSatelliteInfo : public CObject {
  DECLARE_DYNAMIC(CSatelliteInfo)

 public:
  CSatelliteInfo() = default;
  // Copies name, position, both flags and every transponder; not the file path.
  CSatelliteInfo(const CSatelliteInfo& other);
  // Copies name, position and transponders (reusing this record's transponder objects); keeps
  // this record's flags and file path.
  CSatelliteInfo& operator=(const CSatelliteInfo& other);
  ~CSatelliteInfo() override;

  // Every readable "*.xml" satellite file of the folder (ending with a separator), sorted by
  // position; equal positions keep the order the files were found in. The caller owns the list
  // and its records. Files that are not satellite files are skipped.
  static CObList* LoadFolder(const CString& folder);
  // A new record, its file path left empty; null when the file is not a satellite file.
  static CSatelliteInfo* Load(const CString& path);
  static CSatelliteInfo* ReadXml(const XmlDomDocument& document);
  // Writes one file (UTF-16, no white space); an existing file is replaced only once the new
  // one is fully written.
  static HRESULT Save(const CString& path, const CSatelliteInfo* info);
  // For each CSatelliteInfo of the list: a record marked for removal that has a file loses
  // the file; otherwise a changed record is written over its own file, or, when it has none,
  // to the folder under a name made from its own (the record then keeps that path; " (2)" …
  // is added when another record of the list has that file). Other objects are ignored, flags
  // are left as they are, failures are logged. False when a file could not be deleted or written.
  static bool SaveFolder(const CString& folder, CObList* list);

  bool m_bRemoveOnSave = false;
  bool m_bChanged = false;
  int m_nPosition = 0;
  CList<CSatelliteProgram*> m_Transponders;  // owned
  CString m_strName;
  CString m_strFilePath;
};
