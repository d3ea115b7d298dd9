// A page's layout in memory: one entry per control of the pages file, the page's three fonts,
// and the typed creation records the page base builds controls from. Tabbed pages keep one
// list per tab.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// Control type codes of the pages file.
enum UiCtrlType : int32_t {
  kUiButton = 0,
  kUiSlideButton = 1,
  kUiRadio = 2,
  kUiCheckBox = 3,
  kUiComboBox = 4,
  kUiEditBox = 5,
  kUiLabel = 6,
  kUiNoType = 7,
};

inline constexpr int kUiStateCount = 76;
// The `status` name of each state index 0-75, as the pages file writes it.
std::u16string_view UiStateName(int state);

struct UiStateImage {
  int32_t state = 0;
  int32_t imageId = 0;
  COLORREF textColor = 0;
};

struct UiCtrlEntry {
  int32_t type = kUiNoType;
  int32_t id = 0;
  BOOL visible = FALSE;
  BOOL enable = FALSE;
  BOOL checked = FALSE;
  BOOL tabstop = FALSE;
  int32_t mode = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  CString caption;
  int32_t align = 0;
  BOOL multiline = FALSE;
  std::vector<UiStateImage> states;
};

// Fields every creation record starts with.
struct UiRecordBase {
  int32_t id = 0;
  BOOL visible = FALSE;
  BOOL enable = FALSE;
  BOOL tabstop = FALSE;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct UiCtrlInfo : UiRecordBase {
  BOOL checked = FALSE;
  CString caption;
  int32_t stateImage[4] = {};
  COLORREF stateColor[4] = {};
  int32_t leftImage[4] = {};
  int32_t middleImage[4] = {};
  int32_t rightImage[4] = {};
};

struct UiCheckInfo : UiRecordBase {
  BOOL checked = FALSE;
  CString caption;
  int32_t mode = 0;
  int32_t stateImage[8] = {};
  COLORREF stateColor[8] = {};
  int32_t checkedLeftImage[4] = {};
  int32_t checkedMiddleImage[4] = {};
  int32_t checkedRightImage[4] = {};
  int32_t uncheckedLeftImage[4] = {};
  int32_t uncheckedMiddleImage[4] = {};
  int32_t uncheckedRightImage[4] = {};
};

struct UiComboInfo : UiRecordBase {
  int32_t mode = 0;
  int32_t stateImage[16] = {};
  int32_t barImage[6] = {};
  int32_t popupImage[6] = {};
  COLORREF stateColor[16] = {};
};

struct UiEditInfo : UiRecordBase {
  BOOL multiline = FALSE;
};

struct UiLabelInfo : UiRecordBase {
  int32_t align = 0;
  CString caption;
  int32_t mode = 0;
};

struct UiPlacementInfo : UiRecordBase {
  int32_t align = 0;
};

class CUiCtrlList {
 public:
  CUiCtrlList();
  virtual ~CUiCtrlList();
  CUiCtrlList(const CUiCtrlList&) = delete;
  CUiCtrlList& operator=(const CUiCtrlList&) = delete;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  int GetType(unsigned index) const;
  int GetId(unsigned index) const;
  int FindById(int controlId) const;
  // The entry itself, for readers that need more than a record; null past the end.
  const UiCtrlEntry* GetEntry(unsigned index) const;

  BOOL GetButtonInfo(unsigned index, UiCtrlInfo& info) const;
  BOOL GetCheckboxInfo(unsigned index, UiCheckInfo& info) const;
  BOOL GetRadioInfo(unsigned index, UiCheckInfo& info) const { return GetCheckboxInfo(index, info); }
  BOOL GetComboInfo(unsigned index, UiComboInfo& info) const;
  BOOL GetEditInfo(unsigned index, UiEditInfo& info) const;
  BOOL GetLabelInfo(unsigned index, UiLabelInfo& info) const;
  BOOL GetPlacement(unsigned index, UiPlacementInfo& info) const;

  void GetCtrlFont(LOGFONT& font);
  void GetTitleFont(LOGFONT& font);
  void GetSubtitleFont(LOGFONT& font);
  void SetCtrlFont(const LOGFONT& font) { ctrlFont_ = font; }
  void SetTitleFont(const LOGFONT& font) { titleFont_ = font; }
  void SetSubtitleFont(const LOGFONT& font) { subtitleFont_ = font; }

  UiCtrlEntry* NewEntry(int type);
  void AddEntry(UiCtrlEntry* entry);
  // Sets y of the entry at `index`, then removes the entry at `removeIndex`; false (and no
  // change) when either index is past the end.
  BOOL MoveEntry(unsigned index, int y, unsigned removeIndex);
  // radio: sets y of the entry at `index` (a row a page keeps under a list it places itself);
  // false past the end.
  BOOL SetEntryTop(unsigned index, int y);

  static int TypeFromName(std::u16string_view name);

 private:
  std::vector<std::unique_ptr<UiCtrlEntry>> entries_;
  LOGFONT ctrlFont_{};
  LOGFONT titleFont_{};
  LOGFONT subtitleFont_{};
};

struct UiTabEntry {
  int32_t id = -1;
  int32_t caption = -1;
  CUiCtrlList controls;
};

class CUiTabCtrlList {
 public:
  CUiTabCtrlList() = default;
  virtual ~CUiTabCtrlList() = default;
  CUiTabCtrlList(const CUiTabCtrlList&) = delete;
  CUiTabCtrlList& operator=(const CUiTabCtrlList&) = delete;

  int GetCount() const { return static_cast<int>(tabs_.size()); }
  UiTabEntry* GetTab(int index) const { return tabs_.at(static_cast<size_t>(index)).get(); }
  CUiCtrlList* GetTabCtrlList(unsigned index) const;
  UiTabEntry* NewTab() { return new UiTabEntry; }
  BOOL AddTab(UiTabEntry* tab);

 private:
  std::vector<std::unique_ptr<UiTabEntry>> tabs_;
};
