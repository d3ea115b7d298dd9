// The player's single owner of every program list and of the country index. Created once by the
// main window; pages and devices ask it for lists by file path or by device and input type, and
// for country data, which it forwards to its NativeSelector.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/base/log_tracker.h"
#include "player/data/native_selector.h"
#include "player/data/object.h"
#include "player/data/program_infos.h"

namespace KORVAN::PROGRAM {

class ProgramCollector final : public KORVAN::BASE::Object {
 public:
  // Both folders end with a separator. Loads the country index and every list of the list
  // folder (creating the folder when missing); a lookup failure on the way is logged and the
  // collector keeps what it built.
  ProgramCollector(const CString& nativeFolder, const CString& listFolder);
  // Deletes the selector, then every list; a changed list saves itself first.
  ~ProgramCollector();
  ProgramCollector(const ProgramCollector&) = delete;
  ProgramCollector& operator=(const ProgramCollector&) = delete;

  const char16_t* GetClassName() const override { return u"ProgramCollector"; }

  // Takes up every "*.xml" name without "PG" in the folder (both tests case-sensitive) as a
  // program list, except what an interrupted list save left ("<list>.tmp<process>-<number>").
  // 1 when the last file taken up loaded, 0 when it failed or none was taken up;
  // a missing folder is created. A path already held keeps its list.
  int LoadLists(const CString& folder);
  // Deletes every list (changed ones save themselves) and loads the list folder again. A changed
  // list whose save fails is kept, edits and all, in place of its file.
  int Reload();

  // The list stored under exactly this path. Throws std::invalid_argument
  // "ProgramInfos Not Found" for an empty or unknown path.
  ProgramInfos* GetProgramInfos(const CString& filePath) const;
  // Stores the list under its file path; the collector owns it from then on (1); a null list is
  // refused (0). A list held before under that path is replaced: its unsaved edits are saved
  // first, and it stays alive (so pointers pages keep to it stay valid) until the collector
  // goes, never saving again.
  int AddProgramInfos(ProgramInfos* list);
  // Removes a held list, deletes its file and the list. Anything else changes nothing.
  void RemoveProgramInfos(ProgramInfos* list);

  // (list name, file path) of the lists of a device whose subtype suits the input type
  // (0 any, 1 "cable" or "air", 4 FM, 5 DVB-T, 6 DVB-S, 7 DVB-C, 8 ATSC, 10 DMB-TH; others
  // none), in file-path order.
  std::vector<std::pair<CString, CString>> GetDeviceLists(const CString& device, INT inputType) const;
  // (display name, id) sorted by name, then id.
  std::vector<std::pair<CString, INT>> GetCountriesSorted() const;
  // (iso3, id) in ascending id order.
  std::vector<std::pair<CString, INT>> GetCountries() const;

  // The country index's answers.
  std::vector<CString> GetTvOuts(INT countryId) const;
  std::vector<CString> GetRegions(INT countryId) const;
  BOOL GetAc3(INT countryId) const;
  BOOL HasCableChannelPlans(INT countryId) const;
  INT GetAudioMax(INT countryId) const;
  INT GetAudioMin(INT countryId) const;
  INT GetDefaultVideo(INT countryId) const;
  INT GetDefaultAudio(INT countryId) const;
  // Throw std::invalid_argument for an unknown country.
  PlanChannelList GetCountryChannels(INT countryId, INT inputType, INT subType, INT regionIndex,
                                     INT tvStandard) const;
  PlanEntryList GetCountryChannelsEx(const INT& countryId, const INT& inputType, const INT& subType,
                                     INT regionIndex, const INT& tvStandard, const CString& region,
                                     const CString& provider) const;

 private:
  void deleteLists();

  KORVAN::LOG::NamedLogger* m_logger = nullptr;
  CString m_nativeFolder;
  CString m_listFolder;
  std::unique_ptr<NativeSelector> m_selector;  // set by the constructor, never null after it
  // Code-unit order, case-sensitive.
  std::map<std::u16string, std::unique_ptr<ProgramInfos>> m_lists;
  // Lists AddProgramInfos replaced.
  std::vector<std::unique_ptr<ProgramInfos>> m_replaced;
};

}  // namespace KORVAN::PROGRAM
