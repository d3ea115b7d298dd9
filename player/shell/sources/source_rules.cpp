/*
 * Small rules for naming recordings, choosing scan pages, stepping through playback and matching
 * audio inputs, each worked out from its arguments with no state kept between calls. The file
 * system is reached only through the exists callback, so the naming functions probe candidates and
 * create nothing. Recording names share one shape, a stem and an optional "-N" counter before the
 * extension, which FreeFileName starts and NextContinuationName carries on. IsScanOfferPage
 * answers by running ScanOfferFor over its inputs, so the two must cover the same sources.
 */
#include "player/shell/sources/source_rules.h"

#include <cwctype>
#include <string>

#include "player/ui/controls/res_holder.h"
#include "skin/controls.h"
#include "skin/pages.h"

using KORVAN::CONTROL::kInputFM;

namespace video_sources {

namespace {
std::u16string Lower(const CString& text) {
  std::u16string out(text.GetString());
  for (char16_t& c : out) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

}  // namespace

CString FreeFileName(const CString& stem, const CString& extension, const FileExists& exists) {
  const CString plain = stem + extension;
  if (!exists(plain)) return plain;
  // Ends only when exists reports a free name. That name is not reserved, so another writer can
  // still take it before the caller opens it.
  for (int counter = 1;; ++counter) {
    CString name;
    name.Format(u"%s-%d%s", stem.GetString(), counter, extension.GetString());
    if (!exists(name)) return name;
  }
}

CString RecordingFileStem(const CString& serviceName, const CString& stamp) {
  constexpr size_t kMaxName = 64;
  std::u16string name;
  for (const char16_t c : std::u16string(serviceName.GetString())) {
    // The hyphen is replaced too, which leaves it to the counter suffix: "Radio-4" becomes
    // "Radio_4".
    const bool refused = c < 0x20 || c == 0x7F || std::u16string_view(u"/\\:*?\"<>|-").find(c) != std::u16string_view::npos;
    name += refused ? u'_' : c;
  }
  if (name.size() > kMaxName) {
    // Never half a surrogate pair.
    size_t cut = kMaxName;
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;
    name.resize(cut);
  }
  // Leading dots would hide the file; trailing spaces and dots some file systems drop.
  const size_t first = name.find_first_not_of(u" .");
  // Trimming follows the cut, because shortening to 64 units can expose a new trailing space or
  // dot.
  const size_t last = name.find_last_not_of(u" .");
  name = first == std::u16string::npos ? std::u16string() : name.substr(first, last - first + 1);
  if (name.empty()) return stamp;
  return CString(name) + u" " + stamp;
}

// Continues an existing counter or starts at 1: "rec/News-3.ts" tries "rec/News-4.ts" first,
// "rec/News.ts" tries "rec/News-1.ts".
CString NextContinuationName(const CString& path, const FileExists& exists) {
  const std::u16string whole(path.GetString());
  const size_t slash = whole.find_last_of(u"/\\");
  const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  std::u16string stem = whole, extension;
  const size_t dot = whole.find_last_of(u'.');
  // A dot before nameStart belongs to a folder, as in "a.b/News", and must not split the path.
  if (dot != std::u16string::npos && dot >= nameStart) {
    stem = whole.substr(0, dot);
    extension = whole.substr(dot);
  }
  int counter = 1;
  const size_t dash = stem.find_last_of(u'-');
  if (dash != std::u16string::npos && dash >= nameStart && dash + 1 < stem.size()) {
    const std::u16string digits = stem.substr(dash + 1);
    // Nine digits at most keep both std::stoi and the added 1 within int. A longer run stays in
    // the stem and gets its own counter.
    bool allDigits = digits.size() <= 9;
    for (char16_t c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
    if (allDigits) {
      counter = std::stoi(std::string(digits.begin(), digits.end())) + 1;
      stem.resize(dash);
    }
  }
  for (;; ++counter) {
    CString name;
    name.Format(u"%s-%d%s", stem.c_str(), counter, extension.c_str());
    if (!exists(name)) return name;
  }
}

CString ResourceText(CResHolder* resources, int id) {
  CString text;
  if (resources != nullptr) resources->LoadStrById(id, text);
  return text;
}

// Accepts 14 digits, an optional hyphen with at least one digit, then lower-case ".tmp". The
// minimum of 18 is 14 plus 4, which also keeps both substr calls in range. A path in front of the
// name fails the digit test.
bool IsBufferFileName(const CString& fileName) {
  const std::u16string name(fileName.GetString());
  if (name.size() < 18 || name.substr(name.size() - 4) != u".tmp") return false;
  for (size_t i = 0; i < 14; ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  const std::u16string rest = name.substr(14, name.size() - 18);
  if (rest.empty()) return true;
  if (rest[0] != u'-' || rest.size() < 2) return false;
  for (size_t i = 1; i < rest.size(); ++i)
    if (rest[i] < u'0' || rest[i] > u'9') return false;
  return true;
}

CString WithDrive(const CString& text, const CString& drive) {
  std::u16string out(text.GetString());
  // Plain replacement instead of Format leaves other percent signs in the text alone. Only the
  // first placeholder found is filled, "%c" before "%s"; with neither, the drive is appended after
  // a space.
  for (const char16_t* argument : {u"%c", u"%s"}) {
    const size_t at = out.find(argument);
    if (at != std::u16string::npos) return CString(out.replace(at, 2, drive.GetString()).c_str());
  }
  return CString((out + u" " + drive.GetString()).c_str());
}

// The shift drops the partial mebibyte, so 300.9 MiB fails and 301 MiB is the least that passes.
bool EnoughFreeBytes(uint64_t bytes) { return (bytes >> 20) > 300; }

// The HD test comes first, so audio has no effect on an HD source. Names outside the table pass
// through unchanged.
CString RecordFormatName(const CString& name, int source, bool audio, long serviceType) {
  if (IsHdSource(source)) {
    static constexpr const char16_t* kHd[][2] = {
        {u"MPEG2", u"MPEG2_HD"}, {u"H.264", u"H.264_HD"}, {u"AVI", u"AVI_HD"}, {u"WMV", u"WMV_HD"}, {u"WMA", u"WMA_HD"}};
    for (const auto& row : kHd)
      if (name == row[0]) return CString(row[1]);
    return name;
  }
  if (audio && IsDvbRadioService(source, serviceType))
    return CString(u"AUDIOONLY");
  return name;
}

bool ClearsField604(int kind, int source, bool nameGiven, const CString& name) {
  if (kind != 9 || !KORVAN::CONTROL::IsAnalogInputType(source)) return false;
  // The test flips with nameGiven: a given name clears the field unless it is H.264, otherwise
  // only H.264 clears it.
  return nameGiven ? name != u"H.264" : name == u"H.264";
}

const char16_t* CatalogueNameFor(int source, bool audioOnly) {
  return source == kInputFM || (IsDigitalSource(source) && audioOnly) ? u"RecAudio.dat" : u"RecVideo.dat";
}

int QualityFromCores(int cores) {
  if (cores < 0) return 0;
  if (cores > 3) return 2;
  return cores >= 1 ? 1 : 0;
}

ScanOffer ScanOfferFor(int source, bool audioOnly, bool motorConnection) {
  using namespace skin::page;
  // Every scan page has its two buttons under the same ids.
  namespace scan = skin::ctl::setting_atv_freq_scan_page;
  constexpr int kScan = scan::kScanChannelsButton, kAllFrequencies = scan::kAllFrequenciesButton;
  // The DVB-T scan pages built for DMB-TH (pages.tsv: "for 115", "for 116").
  constexpr int kDmbthScanPage = 115, kDmbthRadioScanPage = 116;
  switch (source) {
    case 1: return {kSettingAtvFreqScanPage, kScan};
    case 4: return {kSettingFmFreqScanPage, kAllFrequencies};
    case 5: return {audioOnly ? kSettingDtvRadioFreqScanPage : kSettingDtvFreqScanPage, kScan};
    case 6:
      if (motorConnection) {
        // These pages come with button 0 instead of a scan button, and only this source looks at
        // motorConnection.
        return {audioOnly ? kSettingDvbsMotorSelectSatellitePage_170 : kSettingDvbsMotorSelectSatellitePage_167, 0};
      }
      return {audioOnly ? kSettingDvbsRadioFreqScanPage : kSettingDvbsFreqScanPage, kScan};
    case 7: return {audioOnly ? kSettingDvbcFreqScanPage_163 : kSettingDvbcFreqScanPage_162, kScan};
    case 8: return {audioOnly ? kSettingAtscRadioFreqScanPage : kSettingAtscFreqScanPage, kScan};
    case 10: return {audioOnly ? kDmbthRadioScanPage : kDmbthScanPage, kScan};
    default: return {};
  }
}

bool IsScanOfferPage(int pageId) {
  if (pageId == 0) return false;
  // A source above 13 added to ScanOfferFor needs this bound raised, or its pages go unrecognised
  // here.
  for (int source = 0; source <= 13; ++source) {
    for (const bool audioOnly : {false, true}) {
      for (const bool motor : {false, true}) {
        if (ScanOfferFor(source, audioOnly, motor).page == pageId) return true;
      }
    }
  }
  return false;
}

double ForwardPosition(double position, double duration) {
  // Clamps to the end: position 95 of 100 gives 100, not 105.
  return position + 10 < duration ? position + 10 : duration;
}

double RewindPosition(double position) { return position - 10 > 0 ? position - 10 : 0; }

// Forward rates cycle 1, 2, 3, 1; coming from backwards play starts at 2.
DvdSpeed DvdFaster(DvdSpeed now) {
  if (!now.forward) return {2.0, true};
  return {now.rate + 1 > 3 ? 1.0 : now.rate + 1, true};
}

// From forward play the first step is backwards at 1, then 2 and 3, and the next returns to
// forward at 1.
DvdSpeed DvdBackwards(DvdSpeed now) {
  if (now.forward) return {1.0, false};
  if (now.rate + 1 > 3) return {1.0, true};
  return {now.rate + 1, false};
}

int MatchAudioInput(const CString& recordDevice, const std::vector<CString>& inputNames) {
  const std::u16string device = Lower(recordDevice);
  for (size_t i = 0; i < inputNames.size(); ++i) {
    const std::u16string input = Lower(inputNames[i]);
    // The result is one-based because 0 means no match. Empty names are skipped since find would
    // locate them in every device; the first match wins.
    if (!input.empty() && device.find(input) != std::u16string::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

RECT MessageBoxRect(const RECT& frame) {
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Keeps the middle half of the frame: 800 by 600 at the origin gives 200, 150, 600, 450.
  return RECT{frame.left + width / 4, frame.top + height / 4, frame.right - width / 4, frame.bottom - height / 4};
}

}  // namespace video_sources
