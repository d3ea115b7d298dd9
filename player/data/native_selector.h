// The installation's country index ("NativeIndex.xml" of the native folder) and the per-country
// channel plans the scan pages tune one channel after the other.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/msxml/xmldom.h"
#include "platform/win32/types.h"
#include "player/base/log_tracker.h"
#include "player/data/program_info.h"

namespace KORVAN::PROGRAM {

// TV standard codes of the index and the plans.
inline constexpr INT kTvStandardNone = -1;
inline constexpr INT kTvStandardNtsc = 0;
inline constexpr INT kTvStandardPal = 1;
inline constexpr INT kTvStandardSecam = 2;

// 0 NTSC, 1 PAL, 2 SECAM (first match in that order, any letter case), -1 otherwise.
INT TvStandardCode(const CString& text);

// One country of the index. A country without some element keeps the value set here.
class CountryInfo {
 public:
  // -1 and every other negative index pass (no region); otherwise below the region count.
  bool IsRegionIndexValid(INT regionIndex) const;
  // -1 passes; otherwise some TV-out name must have the requested code.
  bool HasTvStandard(INT tvStandard) const;

  BOOL ac3 = 0;
  BOOL native = 0;  // 0: the country has no channel plan
  INT id = 0;       // international dialling code
  INT defaultAudio = 1;
  INT defaultVideo = 1;
  INT audioMax = 0;  // FM band, kHz
  INT audioMin = 0;
  CString displayName;
  CString fileName;  // base name of the country's plan files
  CString iso3;
  BOOL cablechannelplans = 0;
  std::vector<CString> regions;
  std::vector<CString> tvouts;
};

// One channel of an extended (DVB-C) plan.
struct ChannelPlanEntry {
  TuningInfo tuning;
  INT SymbolRate = 0;  // kS/s
  INT QAM = 0;         // constellation size: 16 … 256
  CString name;
  CString region;    // of the group the entry came from
  CString provider;  // of the group the entry came from
};

using PlanChannel = std::pair<INT, TuningInfo>;
using PlanChannelList = std::vector<PlanChannel>;
using PlanEntry = std::pair<INT, ChannelPlanEntry>;
using PlanEntryList = std::vector<PlanEntry>;

class NativeSelector {
 public:
  // The folder must end with a separator: file names are appended directly.
  explicit NativeSelector(const CString& nativeFolder);
  virtual ~NativeSelector();
  NativeSelector(const NativeSelector&) = delete;
  NativeSelector& operator=(const NativeSelector&) = delete;

  // Reads the index; true when its root held at least one child node.
  bool LoadIndex();

  // Ascending id order; the records stay owned by the selector.
  std::vector<CountryInfo*> GetCountries() const;
  // An unknown id gives the fallback: empty lists, 0 flags and numbers, 1 default video/audio.
  std::vector<CString> GetRegions(INT countryId) const;
  std::vector<CString> GetTvOuts(INT countryId) const;
  BOOL GetAc3(INT countryId) const;
  BOOL HasCableChannelPlans(INT countryId) const;
  INT GetAudioMax(INT countryId) const;
  INT GetAudioMin(INT countryId) const;
  INT GetDefaultVideo(INT countryId) const;
  INT GetDefaultAudio(INT countryId) const;

  // Input types: 1 analog TV, 4 FM, 5 and above digital; the sub-type is the analog source
  // (2 air, 3 air+cable, other cable) or the digital source (5 DVB-T … 10 DMB-TH). An analog
  // request without a plan gets 150 placeholder channels tuned by number (frequency -1).
  // Throws std::invalid_argument for an unknown country.
  PlanChannelList GetCountryChannels(INT countryId, INT inputType, INT subType, INT regionIndex,
                                     INT tvStandard) const;
  // The plain extended plan (DVB-C from the "DVBC" subfolder). Throws std::invalid_argument
  // for an unknown country.
  PlanEntryList GetCountryChannelsEx(const INT& countryId, const INT& inputType,
                                     const INT& subType, INT regionIndex, const INT& tvStandard,
                                     const CString& region, const CString& provider) const;

  // The two plan readers; they never throw and give an empty list on any failure.
  PlanChannelList LoadChannelPlan(INT countryId, const CString& fileName, INT inputType,
                                  INT subType, INT regionIndex, INT tvStandard) const;
  PlanEntryList LoadPlainChannelPlan(INT countryId, const CString& fileName, INT inputType,
                                     INT subType, INT regionIndex, INT tvStandard,
                                     const CString& region, const CString& provider) const;

 private:
  void readCountry(const XmlDomNode& node);
  const CountryInfo* find(INT countryId) const;
  // A field of the country with that id, or `fallback` where there is none.
  template <typename T>
  T FieldOr(INT countryId, T CountryInfo::*field, T fallback) const {
    const CountryInfo* country = find(countryId);
    return country ? country->*field : fallback;
  }

  KORVAN::LOG::NamedLogger* m_logger = nullptr;
  CString m_folder;
  std::map<INT, std::unique_ptr<CountryInfo>> m_countries;
};

}  // namespace KORVAN::PROGRAM
