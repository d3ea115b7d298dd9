/*
 * Keeps the program lists in a map keyed by file path and answers country questions through the
 * selector it owns. Construction loads the country index first and the list folder second; later,
 * lists come in through LoadLists or AddProgramInfos. Both take the key from the list's
 * GetFileName, so a lookup has to use that same text. Callers borrow raw pointers: Reload and
 * RemoveProgramInfos delete the lists they drop, whereas a list replaced by AddProgramInfos moves
 * to m_replaced and stays alive.
 */
#include "player/data/program_collector.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/win32/file.h"
#include "player/base/path_utils.h"
#include "player/data/stored_file.h"

namespace KORVAN::PROGRAM {

using KORVAN::LOG::LogError;
using KORVAN::LOG::LogInfo;

namespace {

constexpr size_t kMaxPattern = 255;

// Whether a list's lower-case subtype suits an input type; false for input types that have
// no lists (the walk then ends empty).
bool KnownInputType(INT inputType) {
  // The accepted numbers are the case labels of SubtypeMatches; 2, 3 and 9 fail. A new type has to
  // be added in both places, since either one alone still gives an empty result.
  return inputType == 0 || inputType == 1 || (inputType >= 4 && inputType <= 8) || inputType == 10;
}

bool SubtypeMatches(const std::u16string& subtype, INT inputType) {
  // FM and the digital types look for a part of the text, so "dvbs2" suits type 6, while type 1
  // compares the whole text. The caller has to lower the case first.
  auto contains = [&](const char16_t* text) { return subtype.find(text) != std::u16string::npos; };
  switch (inputType) {
    case 0:
      return true;
    case 1:
      return subtype == u"cable" || subtype == u"air";
    case 4:
      return contains(u"fm");
    case 5:
      return contains(u"dvbt");
    case 6:
      return contains(u"dvbs");
    case 7:
      return contains(u"dvbc");
    case 8:
      return contains(u"atsc");
    case 10:
      return contains(u"dmb-th");
    default:
      return false;
  }
}

}  // namespace

ProgramCollector::ProgramCollector(const CString& nativeFolder, const CString& listFolder)
    : m_logger(KORVAN::LOG::GetLogger(u"ProgramCollector")), m_nativeFolder(nativeFolder), m_listFolder(listFolder) {
  try {
    // The member is set before LoadIndex runs, so an invalid_argument thrown there leaves this
    // selector in place. It also skips LoadLists, and the collector then starts without lists.
    m_selector = std::make_unique<NativeSelector>(m_nativeFolder);
    m_selector->LoadIndex();
    LoadLists(m_listFolder);
  } catch (const std::invalid_argument& error) {
    if (m_logger) LogError(m_logger, u"Found Error : %S", error.what());
  }
  // Null only when making the selector itself threw. The country methods use m_selector unchecked,
  // so another is made outside the try; if that throws too, construction fails.
  if (!m_selector) m_selector = std::make_unique<NativeSelector>(m_nativeFolder);
}

ProgramCollector::~ProgramCollector() {
  m_selector.reset();
  deleteLists();
  // Replaced lists gave their file to a newer list: dropped without saving.
  for (auto& replaced : m_replaced) replaced->ClearModified();
  // AddProgramInfos cleared the flags once already, but a page still holding a replaced list may
  // have edited it since then.
  m_replaced.clear();
  KORVAN::LOG::ReleaseLogger(m_logger);
}

void ProgramCollector::deleteLists() {
  // Each changed list saves itself as it is deleted.
  while (!m_lists.empty()) m_lists.erase(m_lists.begin());
}

int ProgramCollector::LoadLists(const CString& folder) {
  CString pattern;
  pattern.Format(u"%s*", folder);
  if (static_cast<size_t>(pattern.GetLength()) > kMaxPattern) {
    if (m_logger) LogError(m_logger, u"List folder too long: %s", folder.GetString());
    return 0;
  }
  // Saves cut short by a crash leave their temporary files here; they never finish.
  RemoveSaveLeftovers(folder);
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) {
    KORVAN::UTIL::CreateDirectoryChain(pattern);
    return 0;
  }
  int result = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string name = found.cFileName;
    // The extension may stand anywhere in the name, so a leftover such as "tv.xml.tmp12-3" passes
    // this test and has to be caught by the next one.
    if (name.find(u"PG") != std::u16string::npos || name.find(u".xml") == std::u16string::npos) continue;
    if (IsSaveLeftoverName(name)) continue;
    CString path;
    path.Format(u"%s%s", folder, name.c_str());
    auto list = std::make_unique<ProgramInfos>(path);
    // A failed load drops only this list; those taken up before it stay held, so a result of 0
    // does not mean that m_lists is empty.
    if (!list->Load()) {
      result = 0;
      continue;
    }
    result = 1;
    const std::u16string key = list->GetFileName().str();
    if (m_lists.count(key) != 0) {
      // Held already (LoadLists twice over one folder): the held list may carry edits.
      if (m_logger) LogInfo(m_logger, u"List already held, kept: %s", path.GetString());
      continue;
    }
    m_lists.emplace(key, std::move(list));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return result;
}

int ProgramCollector::Reload() {
  // A changed list that cannot be saved stays held with its edits instead of giving way to its
  // older file; LoadLists keeps the list of a held path.
  for (auto it = m_lists.begin(); it != m_lists.end();) {
    ProgramInfos& list = *it->second;
    if (list.IsModified() && !list.Save()) {
      if (m_logger) LogError(m_logger, u"List %s cannot be saved; kept with its edits", list.GetFileName().GetString());
      ++it;
      continue;
    }
    // erase returns the next position, so the loop header has no increment and the branch that
    // keeps a list steps forward itself. A list that gets here is unchanged or just saved.
    it = m_lists.erase(it);
  }
  return LoadLists(m_listFolder);
}

ProgramInfos* ProgramCollector::GetProgramInfos(const CString& filePath) const {
  if (!filePath.IsEmpty()) {
    auto found = m_lists.find(filePath.str());
    if (found != m_lists.end()) return found->second.get();
  }
  throw std::invalid_argument("ProgramInfos Not Found");
}

int ProgramCollector::AddProgramInfos(ProgramInfos* list) {
  if (list == nullptr) return 0;
  // Ownership is taken at once, so an exception further down deletes the list and the caller must
  // not. The object has to come from plain new, as unique_ptr frees it with delete.
  std::unique_ptr<ProgramInfos> owned(list);
  const std::u16string key = list->GetFileName().str();
  auto found = m_lists.find(key);
  if (found == m_lists.end()) {
    m_lists.emplace(key, std::move(owned));
    return 1;
  }
  if (found->second.get() == list) {
    // Without the release, owned would delete the very list that the map still holds.
    owned.release();  // held already
    return 1;
  }
  // The new list replaces the held one. The held list's edits are saved first, so nothing
  // unsaved is lost; it is then kept, unchanged, until the collector goes, as pages may still
  // point at it, and never saved again over the file the new list owns now.
  std::unique_ptr<ProgramInfos> replaced = std::move(found->second);
  if (replaced->IsModified() && !replaced->Save() && m_logger)
    LogError(m_logger, u"List %s replaced before its edits could be saved", list->GetFileName().GetString());
  replaced->ClearModified();
  m_replaced.push_back(std::move(replaced));
  found->second = std::move(owned);
  return 1;
}

void ProgramCollector::RemoveProgramInfos(ProgramInfos* list) {
  if (list == nullptr) return;
  auto found = m_lists.find(list->GetFileName().str());
  // The pointer is compared as well as the path, because a replaced list shares its path with its
  // successor: without the test, removing the old list would delete the new one and its file.
  if (found == m_lists.end() || found->second.get() != list) return;
  std::unique_ptr<ProgramInfos> removed = std::move(found->second);
  m_lists.erase(found);
  // The object is deleted when removed goes out of scope, so the caller's pointer is no longer
  // valid after this call.
  removed->DeleteFile();
}

std::vector<std::pair<CString, CString>> ProgramCollector::GetDeviceLists(const CString& device, INT inputType) const {
  std::vector<std::pair<CString, CString>> lists;
  if (!KnownInputType(inputType)) return lists;
  for (const auto& [path, list] : m_lists) {
    CString subtype = list->GetSubtype();
    // Only the local copy is lowered. The device name below gets no such treatment and has to
    // match exactly.
    subtype.MakeLower();
    if (SubtypeMatches(subtype.str(), inputType) && list->GetDevice().str() == device.str()) {
      lists.emplace_back(list->GetName(), list->GetFileName());
    }
  }
  return lists;
}

std::vector<std::pair<CString, INT>> ProgramCollector::GetCountriesSorted() const {
  std::vector<std::pair<CString, INT>> countries;
  for (const CountryInfo* country : m_selector->GetCountries()) countries.emplace_back(country->displayName, country->id);
  std::stable_sort(countries.begin(), countries.end(), [](const auto& a, const auto& b) {
    // Names are compared by UTF-16 units, not by a language's alphabet, so one starting with
    // U+00D6 comes after one starting with Z. The id settles equal names.
    if (a.first.str() != b.first.str()) return a.first.str() < b.first.str();
    return a.second < b.second;
  });
  return countries;
}

std::vector<std::pair<CString, INT>> ProgramCollector::GetCountries() const {
  std::vector<std::pair<CString, INT>> countries;
  for (const CountryInfo* country : m_selector->GetCountries()) countries.emplace_back(country->iso3, country->id);
  return countries;
}

std::vector<CString> ProgramCollector::GetTvOuts(INT countryId) const { return m_selector->GetTvOuts(countryId); }
std::vector<CString> ProgramCollector::GetRegions(INT countryId) const { return m_selector->GetRegions(countryId); }
BOOL ProgramCollector::GetAc3(INT countryId) const { return m_selector->GetAc3(countryId); }
BOOL ProgramCollector::HasCableChannelPlans(INT countryId) const { return m_selector->HasCableChannelPlans(countryId); }
INT ProgramCollector::GetAudioMax(INT countryId) const { return m_selector->GetAudioMax(countryId); }
INT ProgramCollector::GetAudioMin(INT countryId) const { return m_selector->GetAudioMin(countryId); }
INT ProgramCollector::GetDefaultVideo(INT countryId) const { return m_selector->GetDefaultVideo(countryId); }
INT ProgramCollector::GetDefaultAudio(INT countryId) const { return m_selector->GetDefaultAudio(countryId); }

PlanChannelList ProgramCollector::GetCountryChannels(INT countryId, INT inputType, INT subType, INT regionIndex,
                                                     INT tvStandard) const {
  // The exception for an unknown country passes through to the caller; nothing here catches it.
  return m_selector->GetCountryChannels(countryId, inputType, subType, regionIndex, tvStandard);
}

PlanEntryList ProgramCollector::GetCountryChannelsEx(const INT& countryId, const INT& inputType, const INT& subType,
                                                     INT regionIndex, const INT& tvStandard, const CString& region,
                                                     const CString& provider) const {
  return m_selector->GetCountryChannelsEx(countryId, inputType, subType, regionIndex, tvStandard, region,
                                          provider);
}

}  // namespace KORVAN::PROGRAM
