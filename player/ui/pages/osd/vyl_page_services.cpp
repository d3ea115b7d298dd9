// Three small services of the page base: the language name of a digital service's audio track,
// the stored closed-caption settings applied to the current device, and stacking rows of
// controls on settings pages.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"
#include "player/base/info_reader.h"
#include "player/base/locale_utils.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/osd/osd_texts.h"
#include "player/ui/pages/osd/page_device.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/vyl_page.h"

namespace {
// OutputDebugStringW adds no line break of its own, so one is appended here to keep the messages
// apart.
void Trace(const CString& line) { OutputDebugStringW((line + u"\n").GetString()); }

// The map file read once and again only when it changes (the OSD asks per track and key).
const KORVAN::UTIL::InfoReader* LanguageMap(const CString& path) {
  // The stamp and size are those read just before the reader was opened. Together with the path
  // they decide whether the reader may be used again.
  struct Cached {
    std::u16string path;
    std::filesystem::file_time_type stamp{};
    uintmax_t size = 0;
    std::unique_ptr<KORVAN::UTIL::InfoReader> reader;
  };
  // There is a single slot for the whole program, so asking for a different path replaces the map
  // held before.
  static Cached cached;
  std::error_code error;
  const std::filesystem::path file(NativePath(path.GetString()));
  // The error_code overloads report failure without throwing. A missing or unreadable file gives
  // null here, even if an older copy of it is still cached.
  const auto stamp = std::filesystem::last_write_time(file, error);
  if (error) return nullptr;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return nullptr;
  // The size is compared as well as the time, which catches an edit that leaves the time stamp
  // unchanged but alters the length.
  if (cached.reader == nullptr || cached.path != path.GetString() || cached.stamp != stamp || cached.size != size) {
    // The new reader is opened before the cache is touched. If opening fails, the old entry stays
    // with its old stamp, so the next call sees the difference and tries again.
    auto reader = std::make_unique<KORVAN::UTIL::InfoReader>();
    if (reader->Open(KORVAN::UTIL::InfoReader::kIniFile, path.GetString()) == 0) return nullptr;
    // Replacing the entry destroys the previous reader, so a pointer from an earlier call must not
    // be kept past the next one.
    cached = Cached{path.GetString(), stamp, size, std::move(reader)};
  }
  return cached.reader.get();
}
}  // namespace

// The configured folder wins when its getter returns 0 and the folder is not empty. With no frame,
// no configuration or a failed read, the Native folder below the application folder is used.
CString CVylPage::GetLanguageMapPath() {
  IPageFrame* frame = GetFrame();
  CVylConfigure* config = frame != nullptr ? frame->GetConfigure() : nullptr;
  CString folder;
  if (config != nullptr && config->GetNativePath(folder) == 0 && !folder.IsEmpty()) return folder + u"\\iso639-3.map";
  return VylApplicationFolder() + u"\\Native\\iso639-3.map";
}

// False means there is no text to show: no frame or device, no code from the device, or a code
// that fails the key check. On those early exits text is left as the caller passed it.
bool CVylPage::GetAudioLanguageText(CWnd* /*window*/, int track, CString& text) {
  IPageFrame* frame = GetFrame();
  IPageDevice* device = frame != nullptr ? frame->GetPageDevice() : nullptr;
  if (device == nullptr) return false;
  std::string code;
  if (!device->GetAudioLanguage(frame->GetCurrentDeviceIndex(), track, &code)) return false;
  if (code.empty()) return false;
  // A code the stream made up is no key of ours; the caller shows the track's number instead.
  if (!IsLanguageCode(code)) {
    Trace(CString(u"Audio language code not usable as a key: ") + CString(Utf8ToUtf16(code).c_str()));
    return false;
  }
  const CString abbreviation(Utf8ToUtf16(code).c_str());
  CString name;
  if (KORVAN::UTIL::LanguageNameFromAbbrev(abbreviation, name)) {
    text = LanguageNameBeforeParen(name);
  } else {
    // The lookup key is folded to lower case for ASCII letters only, while the fallback text keeps
    // the stream's spelling. For a code "QAA" the key is "qaa", and "QAA" itself is shown if there
    // is no map.
    std::u16string key = abbreviation.GetString();
    for (char16_t& c : key) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    std::u16string value = abbreviation.GetString();
    if (const KORVAN::UTIL::InfoReader* map = LanguageMap(GetLanguageMapPath())) {
      value = map->GetString(u"ISO 639-3", key, abbreviation.GetString(), false);
    }
    // The name from the map is cut to at most 259 UTF-16 units.
    if (value.size() > 259) value.resize(259);
    text = CString(value.c_str());
  }
  return !text.IsEmpty();
}

// Sends the service type first, then used mode 2, then the eight attributes one by one. A setting
// that can't be read counts as 0 and still goes through the clamp, so the device gets a value for
// each attribute.
void CVylPage::ApplyDigitalCaptionSettings() {
  IPageFrame* frame = GetFrame();
  IPageDevice* device = frame != nullptr ? frame->GetPageDevice() : nullptr;
  if (device == nullptr) return;
  const int index = frame->GetCurrentDeviceIndex();
  CVylConfigure* config = frame->GetConfigure();
  auto read = [&](LONG (CVylConfigure::*getter)(DWORD&)) {
    DWORD value = 0;
    if (config == nullptr || (config->*getter)(value) != 0) return 0;
    return static_cast<int>(value);
  };
  int type = read(&CVylConfigure::GetServiceType);
  // Zero stands for both a failed read and a stored zero; either way service type 1 is used.
  if (type == 0) type = 1;
  device->SetDTVCCServiceType(index, type);
  device->SetCCUsedMode(index, 2);
  // Ties a configuration getter to the attribute number the device expects. The numbers don't
  // follow the order of the rows, so a new row needs its own number; the name is used only in the
  // trace line.
  struct Row {
    LONG (CVylConfigure::*getter)(DWORD&);
    int attribute;
    const char16_t* name;
  };
  static constexpr Row kRows[] = {
      {&CVylConfigure::GetFontSize, 2, u"FontSize"},
      {&CVylConfigure::GetFontStyle, 1, u"FontStyle"},
      {&CVylConfigure::GetForegroundColor, 3, u"ForegroundColor"},
      {&CVylConfigure::GetBackgroundColor, 5, u"BackgroundColor"},
      {&CVylConfigure::GetForegroundOpacity, 4, u"ForegroundOpacity"},
      {&CVylConfigure::GetBackgroundOpacity, 6, u"BackgroundOpacity"},
      {&CVylConfigure::GetEdgeColor, 10, u"EdgeColor"},
      {&CVylConfigure::GetEdgeType, 9, u"EdgeType"},
  };
  for (const Row& row : kRows) {
    const int stored = read(row.getter);
    bool clamped = false;
    const int value = ClampCaptionAttribute(row.attribute, stored, &clamped);
    if (clamped) {
      CString line;
      line.Format(u"Caption setting %s %d out of range, %d used", row.name, stored, value);
      Trace(line);
    }
    device->SetDTVCCAttribute(index, row.attribute, value);
  }
}

// Digital captions take the path above. The others get one service type and used mode 1, with no
// attributes.
void CVylPage::ApplyClosedCaptionSettings(bool digital) {
  if (digital) {
    ApplyDigitalCaptionSettings();
    return;
  }
  IPageFrame* frame = GetFrame();
  IPageDevice* device = frame != nullptr ? frame->GetPageDevice() : nullptr;
  if (device == nullptr) return;
  const int index = frame->GetCurrentDeviceIndex();
  DWORD mode = 0;
  CVylConfigure* config = frame->GetConfigure();
  // A missing configuration, a failed read and a stored 0 all end as mode 1.
  if (config == nullptr || config->GetClosedCaptionMode(mode) != 0 || mode == 0) mode = 1;
  device->SetCCServiceType(index, static_cast<int>(mode));
  device->SetCCUsedMode(index, 1);
}

// Copies the anchor's top into the control's layout entry, in design units. The entry changes even
// when move is 0 or the control is hidden, so later placements from the layout use the new top;
// only a visible window is moved at once.
void CVylPage::AlignCtrlTop(int& ctrlId, int& anchorId, int& move) {
  if (layout_ == nullptr) return;
  const int index = layout_->FindById(ctrlId);
  const int anchorIndex = layout_->FindById(anchorId);
  if (index < 0 || anchorIndex < 0) return;
  auto* entry = const_cast<UiCtrlEntry*>(layout_->GetEntry(static_cast<unsigned>(index)));
  entry->y = layout_->GetEntry(static_cast<unsigned>(anchorIndex))->y;
  CWnd* main = GetMainWnd();
  CWnd* control = main != nullptr ? main->GetDlgItem(ctrlId) : nullptr;
  if (move != 0 && control != nullptr && control->IsWindowVisible()) {
    int x, y, cx, cy;
    ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
    control->MoveWindow(x, y, cx, cy, TRUE);
  }
}

// Call once per row, from top to bottom, with the same nextTop, starting at 0. False means the
// control or its layout entry was not found, and nextTop is then unchanged.
bool CVylPage::PlaceCtrlRow(int ctrlId, int anchorId, bool show, int& nextTop) {
  CWnd* main = GetMainWnd();
  CWnd* control = main != nullptr ? main->GetDlgItem(ctrlId) : nullptr;
  if (control == nullptr || layout_ == nullptr) return false;
  const int index = layout_->FindById(ctrlId);
  if (index < 0) return false;
  auto* entry = const_cast<UiCtrlEntry*>(layout_->GetEntry(static_cast<unsigned>(index)));
  // Zero marks the first row. With an anchor at y 100 and height 30, the row starts at 140 if the
  // anchor is visible, or at 100, in its place, if it is hidden. Without an anchor the row keeps
  // its own y.
  if (nextTop == 0) {
    CWnd* anchor = main->GetDlgItem(anchorId);
    const int anchorIndex = layout_->FindById(anchorId);
    const UiCtrlEntry* anchorEntry = anchorIndex >= 0 ? layout_->GetEntry(static_cast<unsigned>(anchorIndex)) : nullptr;
    if (anchor != nullptr && anchorEntry != nullptr) {
      nextTop = anchor->IsWindowVisible() ? anchorEntry->y + anchorEntry->height + 10 : anchorEntry->y;
    } else {
      nextTop = entry->y;
    }
  }
  entry->y = nextTop;
  if (show) {
    entry->visible = TRUE;
    control->ShowWindow(SW_SHOW);
    // Only a shown row moves nextTop on, by its height plus a gap of 10. A hidden row takes no
    // space, so the next row gets the same top.
    nextTop += entry->height + 10;
  } else {
    entry->visible = FALSE;
    control->ShowWindow(SW_HIDE);
  }
  // The layout holds design units, so the rectangle is scaled before the window moves. Hidden rows
  // are moved too.
  int x, y, cx, cy;
  ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
  control->MoveWindow(x, y, cx, cy, TRUE);
  return true;
}
