/*
 * Keeps the content rating tables of each region in two forms: sections_, the parsed layout used
 * for rendering, version checks and saving, and tables_, the fixed-size records handed to callers.
 * LoadRRT seeds both from the built-in tables, adds further regions from the file, then reads the
 * broadcast and starts the timer. GetLiveRRT merges broadcast sections into both lists, notifies
 * the window and rewrites the file. The two lists must change together under lock_; filter calls,
 * file access and window messages are kept outside it.
 */
#include "graph/psi/guide/rrt_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "graph/core/graph_log.h"
#include "interfaces/psi_parser_filter.h"
#include "platform/com/comptr.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

namespace {

// One live read at a time in the whole process.
std::atomic<bool> liveReadBusy{false};

// A caller's table holds 16 values per dimension and a file record 20, so a dimension with 18
// values is saved whole but handed out with its first 16.
constexpr size_t kMaxDimensions = 20, kMaxTableValues = 16, kMaxFileValues = 20;

// Builds the same one-entry list shape a parsed section has, so built-in and file tables go
// through the same code as live ones.
MultipleStringList OneString(std::u16string_view text) {
  MultipleString s;
  s.Text = std::u16string(text);
  s.TextA = Utf16ToUtf8(text);
  return {std::move(s)};
}

// The view points into the list, so the list must outlive it. Entries after the first, such as
// other languages, are not used.
std::u16string_view First(const MultipleStringList& list) {
  return list.empty() ? std::u16string_view{} : std::u16string_view(list.front().Text);
}

template <size_t N>
std::u16string_view Field(const WCHAR (&field)[N]) {
  return TextFieldView(field, N);
}

// N is deduced from the array itself, so the bound cannot drift from the field's real size.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  CopyTextField(field, N, text);
}

struct BuiltInValue {
  const char16_t* abbrev;
  const char16_t* text;
};
struct BuiltInDimension {
  const char16_t* name;
  BYTE graduated;
  std::vector<BuiltInValue> values;
};

// Counts are not clamped here, so the built-in lists must stay within 20 dimensions of 16 values.
// The version stays 0, which lets a broadcast section with any other version replace the built-in
// table.
RRTTable MakeTable(BYTE region, const char16_t* name, const std::vector<BuiltInDimension>& dimensions) {
  RRTTable t;
  std::memset(&t, 0, sizeof t);
  t.RatingRegion = region;
  Put(t.RegionName, name);
  t.DimensionCount = static_cast<LONG>(dimensions.size());
  for (size_t k = 0; k < dimensions.size(); ++k) {
    auto& d = t.Dimensions[k];
    d.GraduatedScale = dimensions[k].graduated;
    Put(d.Name, dimensions[k].name);
    d.ValueCount = static_cast<LONG>(dimensions[k].values.size());
    for (size_t j = 0; j < dimensions[k].values.size(); ++j) {
      Put(d.Values[j].Abbrev, dimensions[k].values[j].abbrev);
      Put(d.Values[j].Text, dimensions[k].values[j].text);
    }
  }
  return t;
}

// The record is binary, yet each LF byte gets a CR before it, wherever it falls; ReadRRTFile
// undoes this. Bytes 0D 0A become 0D 0D 0A on disk, and the reader keeps the first CR, drops the
// second and keeps the LF, so the round trip is exact.
std::string ToDiskNewlines(const BYTE* data, size_t size) {
  std::string out;
  out.reserve(size + size / 64);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') out.push_back('\r');
    out.push_back(static_cast<char>(data[i]));
  }
  return out;
}

}  // namespace

void CRRTTables::SetNotifyRRTChange(HWND window, UINT message) {
  // A null window or a zero message turns the notices off, as Notify tests both.
  notifyWindow_ = window;
  notifyMessage_ = message;
}

std::vector<RRTTable> CRRTTables::DefaultTables() {
  // Order is meaning here: ratings refer to dimensions and values by position. Dimension 0, value
  // 4 is TV-14 and dimension 1, value 1 is D. The empty entry at value 0 must stay, or every later
  // value would shift by one.
  const std::vector<BuiltInDimension> us = {
      {u"EntireAudience", 1,
       {{u"", u""}, {u"None", u"None"}, {u"TV-G", u"TV-G"}, {u"TV-PG", u"TV-PG"}, {u"TV-14", u"TV-14"},
        {u"TV-MA", u"TV-MA"}}},
      {u"Dialogue", 0, {{u"", u""}, {u"D", u"D"}}},
      {u"Language", 0, {{u"", u""}, {u"L", u"L"}}},
      {u"Sex", 0, {{u"", u""}, {u"S", u"S"}}},
      {u"Violence", 0, {{u"", u""}, {u"V", u"V"}}},
      {u"Children", 1, {{u"", u""}, {u"TV-Y", u"TV-Y"}, {u"TV-Y7", u"TV-Y7"}}},
      {u"FantasyViolence", 0, {{u"", u""}, {u"FV", u"FV"}}},
      {u"MPAA", 0,
       {{u"", u""},
        {u"N/A", u"MPAARatingNotApplicable"},
        {u"G", u"SuitableforAllAges"},
        {u"PG", u"ParentalGuidanceSuggested"},
        {u"PG-13", u"ParentsStronglyCautioned"},
        {u"R", u"Restricted,Under17MustBeAccompaniedByAdult"},
        {u"NC-17", u"NoOne17AndUnderAdmitted"},
        {u"X", u"NoOne17AndUnderAdmitted"},
        {u"NR", u"NotRatedByMPAA"}}},
  };
  const std::vector<BuiltInDimension> canada = {
      {u"Cdn. English Ratings", 1,
       {{u"E", u"Exempt"}, {u"C", u"Children"}, {u"C8+", u"8+"}, {u"G", u"General"}, {u"PG", u"PG"},
        {u"14+", u"14+"}, {u"18+", u"18+"}}},
      {u"Cdn. French Ratings", 1,
       {{u"E", u"Exempt"}, {u"G", u"For all"}, {u"8 ans+", u"8+"}, {u"13 ans+", u"13+"}, {u"16 ans+", u"16+"},
        {u"18 ans+", u"18+"}}},
  };
  return {MakeTable(1, u"U.S.(50 States+Possessions)", us), MakeTable(2, u"Canada", canada)};
}

RRTInfo CRRTTables::SectionFromTable(const RRTTable& table) {
  RRTInfo s;
  // 0xCA is the table id ATSC assigns to the rating region table.
  s.TableId = 0xCA;
  s.RatingRegion = table.RatingRegion;
  s.VersionNumber = table.VersionNumber;
  s.RegionName = OneString(Field(table.RegionName));
  // The count is signed and comes from a plain record, so it is held to 0 to 20 before it indexes
  // the fixed array.
  LONG dimensions = std::min<LONG>(std::max<LONG>(table.DimensionCount, 0), kMaxDimensions);
  for (LONG k = 0; k < dimensions; ++k) {
    const auto& d = table.Dimensions[k];
    RRTDimension dim;
    dim.GraduatedScale = d.GraduatedScale;
    dim.Name = OneString(Field(d.Name));
    LONG values = std::min<LONG>(std::max<LONG>(d.ValueCount, 0), kMaxTableValues);
    for (LONG j = 0; j < values; ++j) {
      dim.Values.push_back({OneString(Field(d.Values[j].Abbrev)), OneString(Field(d.Values[j].Text))});
    }
    s.Dimensions.push_back(std::move(dim));
  }
  return s;
}

HRESULT CRRTTables::BuildRRTTable(const RRTInfo& section, RRTTable* table) {
  if (!table) return E_POINTER;
  // Zeroing the whole record first gives unused entries and text tails the same bytes each time,
  // which the memcmp in GetLiveRRT depends on.
  std::memset(table, 0, sizeof *table);
  table->RatingRegion = section.RatingRegion;
  table->VersionNumber = section.VersionNumber;
  Put(table->RegionName, First(section.RegionName));
  // Surplus dimensions are dropped and the stored count is the cut one, so readers of the table
  // can trust it as a bound: 25 dimensions give a count of 20.
  size_t dimensions = std::min(section.Dimensions.size(), kMaxDimensions);
  table->DimensionCount = static_cast<LONG>(dimensions);
  for (size_t k = 0; k < dimensions; ++k) {
    const RRTDimension& from = section.Dimensions[k];
    auto& d = table->Dimensions[k];
    d.GraduatedScale = from.GraduatedScale;
    Put(d.Name, First(from.Name));
    size_t values = std::min(from.Values.size(), kMaxTableValues);
    d.ValueCount = static_cast<LONG>(values);
    for (size_t j = 0; j < values; ++j) {
      Put(d.Values[j].Abbrev, First(from.Values[j].AbbrevRatingValueText));
      Put(d.Values[j].Text, First(from.Values[j].RatingValueText));
    }
  }
  return S_OK;
}

RRTInfo CRRTTables::SectionFromFileRecord(const RRTRegionRecord& record) {
  RRTInfo s;
  s.TableId = 0xCA;
  s.RatingRegion = record.RatingRegion;
  s.VersionNumber = record.VersionNumber;
  s.RegionName = OneString(Field(record.RegionName));
  for (const auto& d : record.Dimensions) {
    // The file record stores no counts, so the first unnamed dimension ends the list.
    if (Field(d.Name).empty()) break;
    RRTDimension dim;
    dim.GraduatedScale = d.GraduatedScale;
    dim.Name = OneString(Field(d.Name));
    for (size_t j = 0; j < kMaxFileValues; ++j) {
      // Value 0 is kept even with an empty abbreviation, since the U.S. dimensions start that way;
      // from value 1 on, an empty one ends the list. Dialogue, with "" and "D", comes back with
      // two values.
      if (j > 0 && Field(d.Values[j].Abbrev).empty()) break;
      dim.Values.push_back({OneString(Field(d.Values[j].Abbrev)), OneString(Field(d.Values[j].Text))});
    }
    s.Dimensions.push_back(std::move(dim));
  }
  return s;
}

void CRRTTables::FileRecordFromSection(const RRTInfo& section, RRTRegionRecord& record) {
  // The zeroed remainder serves as the end mark that SectionFromFileRecord looks for, so it must
  // be cleared even though the caller reuses one record for all regions.
  std::memset(&record, 0, sizeof record);
  record.RatingRegion = section.RatingRegion;
  record.VersionNumber = section.VersionNumber;
  Put(record.RegionName, First(section.RegionName));
  size_t dimensions = std::min(section.Dimensions.size(), kMaxDimensions);
  for (size_t k = 0; k < dimensions; ++k) {
    const RRTDimension& from = section.Dimensions[k];
    auto& d = record.Dimensions[k];
    d.GraduatedScale = from.GraduatedScale;
    Put(d.Name, First(from.Name));
    size_t values = std::min(from.Values.size(), kMaxFileValues);
    for (size_t j = 0; j < values; ++j) {
      Put(d.Values[j].Abbrev, First(from.Values[j].AbbrevRatingValueText));
      Put(d.Values[j].Text, First(from.Values[j].RatingValueText));
    }
  }
}

bool CRRTTables::ReadRRTFile(const std::u16string& path, std::vector<RRTInfo>& records) {
  if (path.empty()) return false;
  int fd = -1;
  unsigned long long size = 0;
  if (OpenRegularFile(Utf16ToUtf8(path), &fd, &size) != WholeFileRead::ok) return false;
  // Read in pieces, CR LF back to LF on the way, one record at a time; only the first (newest)
  // record of each region is kept, so a damaged or padded file costs a record, not its size.
  auto record = std::make_unique<RRTRegionRecord>();
  // The file is a run of raw RRTRegionRecord images, so changing that struct's layout or size
  // makes existing files unreadable.
  BYTE* const into = reinterpret_cast<BYTE*>(record.get());
  size_t filled = 0;
  bool seen[256] = {};
  bool pendingCr = false;
  bool ok = true;
  std::vector<char> piece(64 * 1024);
  // Takes a run of bytes with no CR in it into the record, emitting each record as it fills.
  auto take = [&](const char* data, size_t size) {
    while (size > 0) {
      // filled outlives each call, so a record may straddle two pieces or be split by a dropped CR
      // and still be put together correctly.
      const size_t n = std::min(size, sizeof *record - filled);
      std::memcpy(into + filled, data, n);
      filled += n;
      data += n;
      size -= n;
      if (filled < sizeof *record) return;
      filled = 0;
      // Region 0 marks padding or an unusable record and is skipped, as is a region already seen.
      const BYTE region = record->RatingRegion;
      if (region != 0 && !seen[region]) {
        seen[region] = true;
        records.push_back(SectionFromFileRecord(*record));
      }
    }
  };
  static const char kCr = '\r';
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    // A read interrupted by a signal has transferred nothing and is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    // Records completed before a read error stay in the vector, but the false result makes LoadRRT
    // ignore them.
    if (n < 0) ok = false;
    if (n <= 0) break;
    const char* at = piece.data();
    const char* const end = at + n;
    // Only CR LF pairs go back to LF: a lone CR, or a 0x1A byte, is data like any other.
    if (pendingCr) {
      pendingCr = false;
      // The previous piece ended in a CR that could not be judged until now: before LF it is
      // dropped, otherwise it was data and goes in ahead of this piece.
      if (*at != '\n') take(&kCr, 1);
    }
    while (at < end) {
      const char* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(end - at)));
      if (!cr) {
        take(at, static_cast<size_t>(end - at));
        break;
      }
      take(at, static_cast<size_t>(cr - at));
      // A CR in the last byte has no successor to look at yet, so the decision is left to the next
      // piece, or to the end of the file.
      if (cr + 1 == end) {
        pendingCr = true;
      } else if (cr[1] != '\n') {
        take(&kCr, 1);
      }
      // Stepping past the CR alone leaves the LF of a pair to be taken as ordinary data by the
      // next round.
      at = cr + 1;
    }
  }
  if (pendingCr) take(&kCr, 1);
  ::close(fd);
  // A shorter piece at the end is not a record.
  return ok;
}

bool CRRTTables::WriteRRTFile(const std::u16string& path, const std::vector<RRTInfo>& sections) {
  if (path.empty()) return false;
  std::string disk;
  std::vector<BYTE> written;
  auto record = std::make_unique<RRTRegionRecord>();
  // Newest record of each region first.
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    BYTE region = it->RatingRegion;
    // Walking backwards, the first hit for a region is its latest entry and older ones are
    // skipped. Sections for regions 1, 2, 5 are written as 5, 2, 1.
    if (region == 0 || std::find(written.begin(), written.end(), region) != written.end()) continue;
    written.push_back(region);
    FileRecordFromSection(*it, *record);
    disk += ToDiskNewlines(reinterpret_cast<const BYTE*>(record.get()), sizeof *record);
  }
  // Written beside the file and renamed over it, so a failed write keeps the old tables.
  std::string target = Utf16ToUtf8(path);
  // The temporary name is in the same directory because rename replaces a file atomically only
  // within one file system.
  std::string temporary = target + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(disk.data(), 1, disk.size(), f) == disk.size();
  // The call stands before "&& ok" here and below so that it runs even after an earlier failure;
  // otherwise a short write would leave the stream open.
  ok = (std::fflush(f) == 0) && ok;
  // On the disk before the rename: a power cut must leave the old file or the new one whole.
  ok = (::fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The result reports the file alone: when saving fails, the tables in memory stay as they are.
bool CRRTTables::SaveRRT(const std::vector<RRTInfo>& sections) {
  LogMessage(0, "[CDTVBuildGraph][SaveRRT][ENTRY]: ");
  if (!WriteRRTFile(StoragePath(), sections)) {
    LogMessage(0, "[CDTVBuildGraph][SaveRRT][ERROR]: Open RRT.dat fail");
    return false;
  }
  LogMessage(0, "[CDTVBuildGraph][SaveRRT][ENTRY]");
  return true;
}

// The caller must hold lock_. The pointer leads into sections_, so it is valid only until the lock
// is released or the vector grows.
const RRTInfo* CRRTTables::FindSectionLocked(BYTE region, bool newestFirst) const {
  if (newestFirst) {
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
      if (it->RatingRegion == region) return &*it;
    }
  } else {
    for (const auto& s : sections_) {
      if (s.RatingRegion == region) return &s;
    }
  }
  return nullptr;
}

BOOL CRRTTables::LoadRRT() {
  {
    std::lock_guard lock(lock_);
    sections_.clear();
    // Loading starts again from the built-in tables, so whatever earlier live reads had merged is
    // dropped from memory.
    tables_ = DefaultTables();  // CreatDefaultRRT
    // Every table without a section record gets one.
    LogMessage(0, "[CDTVBuildGraph][LoadRRT][ENTRY]");
    for (const auto& t : tables_) {
      if (t.RatingRegion != 0 && !FindSectionLocked(t.RatingRegion, false)) sections_.push_back(SectionFromTable(t));
    }
  }
  std::vector<RRTInfo> fromFile;
  // The file is read without the lock, so slow storage does not hold up callers asking for tables.
  // A missing file is not fatal; the built-in tables remain.
  if (!ReadRRTFile(StoragePath(), fromFile)) {
    LogMessage(0, "[CDTVBuildGraph][LoadRRTFromFile][ERROR]: Open RRT.dat fail");
  } else {
    std::lock_guard lock(lock_);
    for (auto& s : fromFile) {
      // Regions that already have a section keep it, so records for 1 and 2 in the file never
      // displace the built-in tables. In practice the file supplies the other regions.
      if (FindSectionLocked(s.RatingRegion, false)) continue;
      auto table = std::make_unique<RRTTable>();
      BuildRRTTable(s, table.get());
      sections_.push_back(std::move(s));
      tables_.push_back(*table);
    }
  }
  // GetLiveRRT takes lock_ itself, so it is called only after the blocks above have released it.
  GetLiveRRT();
  // The timer is asked for once, however often tables are loaded; a failed start leaves 0, and the
  // next load tries again.
  if (timerId_ == 0) timerId_ = host_.StartRRTTimer(5000);
  return TRUE;
}

// The tag tells why: 1 for a new version, 2 for changed content under the same version, 3 for a
// region not known before.
void CRRTTables::Notify(BYTE region, int tag) {
  HWND window = notifyWindow_;
  UINT message = notifyMessage_;
  if (!window || !message) {
    LogMessage(1, "[CDTVBuildGraph][GetLiveRRT][DEBUG]: don't set RRT NotifyWnd");
    return;
  }
  // Updates of the U.S. and Canadian tables are logged but not posted to the window.
  if (region == 1 || region == 2) {
    LogMessage(1, tag == 1 ? "[CDTVBuildGraph][GetLiveRRT][DEBUG]: RRT1 or RRT2 is update"
                           : "[CDTVBuildGraph][GetLiveRRT][DEBUG]: RRT1 or RRT2 is different");
    return;
  }
  LogMessage(1, "[CDTVBuildGraph][GetLiveRRT][DEBUG]: Notify RRT update %d", tag);
  host_.PostToWindow(window, message, 0, 0);
}

void CRRTTables::GetLiveRRT() {
  bool expected = false;
  // A second caller does not queue behind the running read: it pauses briefly and leaves the work
  // to the first or to a later tick.
  if (!liveReadBusy.compare_exchange_strong(expected, true)) {
    Sleep(100);
    return;
  }
  // Declared only after the flag has been won, so a caller that lost cannot clear it. The
  // destructor releases it on each of the early returns below.
  struct ClearBusy {
    ~ClearBusy() { liveReadBusy = false; }
  } clearBusy;

  ComPtr<IUnknown> unknown;
  // The host returns a reference that belongs to the caller, so Attach takes it over without
  // adding another.
  unknown.Attach(host_.PSIParserFilter());
  if (!unknown) return;
  ComPtr<IPSIParserFilter2> filter;
  if (FAILED(unknown->QueryInterface(IID_IPSIParserFilter2, reinterpret_cast<void**>(filter.GetAddressOf()))) ||
      !filter) {
    return;
  }
  LONG count = 0;
  if (FAILED(filter->GetRRTSectionCount(&count)) || count <= 0) return;
  std::vector<RRTInfo> live;
  for (LONG i = 0; i < count; ++i) {
    PSISectionHandle handle{};
    // One section that cannot be fetched or parsed is passed over and the rest are still used.
    if (filter->GetRRTSection(i, &handle) != S_OK || !handle.Section) continue;
    RRTInfo info;
    bool parsed = parser_.ParseRRT(handle.Section, handle.Length, info);
    filter->ReleaseRRTSection(&handle);
    if (parsed) live.push_back(std::move(info));
  }
  if (live.empty()) return;

  std::vector<std::pair<BYTE, int>> notices;
  std::vector<RRTInfo> toSave;
  bool changed = false;
  {
    // Fetching and parsing are finished by now, so the lock covers just the merge.
    std::lock_guard lock(lock_);
    auto table = std::make_unique<RRTTable>();
    // Overwrites the region's entry in place, so table indexes already given out through GetRRT
    // keep their regions.
    auto replaceTable = [&](BYTE region) {
      for (auto& t : tables_) {
        if (t.RatingRegion == region) {
          t = *table;
          return;
        }
      }
    };
    for (auto& l : live) {
      BYTE region = l.RatingRegion;
      RRTInfo* s = const_cast<RRTInfo*>(FindSectionLocked(region, false));
      // Any difference in version counts, not just a higher one: stored 3 and live 0 is a change
      // too, which suits a version number that wraps around.
      if (s && s->VersionNumber != l.VersionNumber) {
        *s = l;
        if (SUCCEEDED(BuildRRTTable(l, table.get()))) replaceTable(region);
        notices.emplace_back(region, 1);
        changed = true;
      } else if (s) {
        // For regions 1 and 2 an equal version is enough to leave the table alone; other regions
        // also have their content compared.
        if (region == 1 || region == 2) continue;
        if (FAILED(BuildRRTTable(l, table.get()))) continue;
        const RRTTable* current = nullptr;
        for (const auto& t : tables_) {
          if (t.RatingRegion == region) {
            current = &t;
            break;
          }
        }
        // The same broadcast is read again on each tick, so without this test an unchanged table
        // would post a notice and rewrite the file each time.
        if (current && std::memcmp(current, table.get(), sizeof *table) == 0) continue;
        replaceTable(region);
        *s = l;
        notices.emplace_back(region, 2);
        changed = true;
      } else {
        // The section and its table are added together, so rendering and GetRRT learn of the new
        // region at the same moment.
        sections_.push_back(l);
        if (SUCCEEDED(BuildRRTTable(l, table.get()))) tables_.push_back(*table);
        notices.emplace_back(region, 3);
        changed = true;
      }
    }
    // A copy is taken while the lock is held, because the list may change once it is released and
    // the file is written after that.
    if (changed) toSave = sections_;
  }
  // Notices wait until the tables are updated and the lock is free, so a window that reacts by
  // asking for a table can get it and sees the new content.
  for (auto [region, tag] : notices) Notify(region, tag);
  if (changed) SaveRRT(toSave);
}

HRESULT CRRTTables::GetRRTCount(LONG* count) const {
  if (!count) return E_POINTER;
  std::lock_guard lock(lock_);
  *count = static_cast<LONG>(tables_.size());
  return S_OK;
}

HRESULT CRRTTables::GetRRT(LONG index, RRTTable* table) const {
  if (!table) return E_POINTER;
  std::lock_guard lock(lock_);
  // The negative test must come first, since the cast would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= tables_.size()) return E_FAIL;
  *table = tables_[index];
  return S_OK;
}

HRESULT CRRTTables::GetRRTByRegion(BYTE region, RRTTable* table) const {
  if (!table) return E_POINTER;
  // 0 is not a usable region number in this class, so it is refused without a search.
  if (region == 0) return E_FAIL;
  std::lock_guard lock(lock_);
  for (const auto& t : tables_) {
    if (t.RatingRegion == region) {
      *table = t;
      return S_OK;
    }
  }
  return E_FAIL;
}

namespace {

// The text block's fields keep room for their terminator.
void FinishText(RatingTextBlock& block, const std::u16string& abbrevs, const std::u16string& texts) {
  CopyTextField(block.AbbrevRatings, std::size(block.AbbrevRatings), abbrevs);
  CopyTextField(block.RatingTexts, std::size(block.RatingTexts), texts);
}

// Returns null for an index outside the section, negative ones included, as indexes come from
// broadcast data. The pointer leads into the section, so callers use it while still holding lock_.
const RRTValue* ValueOf(const RRTInfo& section, LONG dimension, LONG value) {
  if (dimension < 0 || static_cast<size_t>(dimension) >= section.Dimensions.size()) return nullptr;
  const auto& values = section.Dimensions[dimension].Values;
  if (value < 0 || static_cast<size_t>(value) >= values.size()) return nullptr;
  return &values[value];
}

}  // namespace

BOOL CRRTTables::RenderRatingBlock(const RatingRawBlock* raw, RatingTextBlock* text) const {
  if (!raw || !text) return FALSE;
  // Region and description are filled in before the section is looked up, so they are set even
  // when an unknown region makes the result FALSE.
  text->RatingRegion = raw->RatingRegion;
  CopyTextField(text->Description, std::size(text->Description), Field(raw->Description));
  std::lock_guard lock(lock_);
  const RRTInfo* section =
      raw->RatingRegion > 0 && raw->RatingRegion < 256 ? FindSectionLocked(static_cast<BYTE>(raw->RatingRegion), false)
                                                       : nullptr;
  if (!section) return FALSE;
  Put(text->RegionName, First(section->RegionName));
  std::u16string abbrevs, texts;
  // The count comes with the raw block, so it is held to 0 to 50 before it indexes Pairs.
  LONG pairs = std::min<LONG>(std::max<LONG>(raw->RatedDimensions, 0), 50);
  for (LONG i = 0; i < pairs; ++i) {
    // The limits are tested before a pair is added, so they stop further pairs rather than cap the
    // length. With the U.S. table, pairs (0,4), (1,1), (2,1), (4,1) build TV-14, TV-14-D, then
    // TV-14-D-L; that is 9 characters, so V is left out.
    if (abbrevs.size() >= 9 || texts.size() >= 100) continue;
    if (!abbrevs.empty()) abbrevs += u'-';
    if (!texts.empty()) texts += u'-';
    if (const RRTValue* v = ValueOf(*section, raw->Pairs[i].RatingDimension, raw->Pairs[i].RatingValue)) {
      abbrevs.append(First(v->AbbrevRatingValueText));
      texts.append(First(v->RatingValueText));
    }
  }
  FinishText(*text, abbrevs, texts);
  return TRUE;
}

void CRRTTables::RenderAdvisories(const std::vector<ContentAdvisoryInfo>& advisories,
                                  std::vector<RatingTextBlock>& blocks) const {
  // One lock spans all advisories, so every block of a call is rendered from the same state of the
  // tables.
  std::lock_guard lock(lock_);
  for (const auto& advisory : advisories) {
    for (const auto& entry : advisory.Regions) {
      const RRTInfo* section = entry.RatingRegion != 0 ? FindSectionLocked(entry.RatingRegion, true) : nullptr;
      // A region without a section gives no block, so the result can be shorter than the list of
      // regions and must not be matched to it by index.
      if (!section) continue;
      RatingTextBlock block;
      std::memset(&block, 0, sizeof block);
      block.RatingRegion = entry.RatingRegion;
      Put(block.RegionName, First(section->RegionName));
      std::u16string abbrevs, texts;
      for (size_t k = 0; k < entry.Values.size(); ++k) {
        const RRTValue* v = ValueOf(*section, entry.Values[k].RatingDimension, entry.Values[k].RatingValue);
        if (!v) continue;
        if (k == 0) {
          abbrevs = First(v->AbbrevRatingValueText);
          texts = First(v->RatingValueText);
        } else {
          abbrevs.append(u"-").append(First(v->AbbrevRatingValueText));
          texts.append(u"-").append(First(v->RatingValueText));
        }
      }
      FinishText(block, abbrevs, texts);
      CopyTextField(block.Description, std::size(block.Description), First(entry.Description));
      // Blocks are added behind those already in the vector; a caller that wants only these must
      // pass it empty.
      blocks.push_back(block);
    }
  }
}
