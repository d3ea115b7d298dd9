// What page tests on the headless test frame share: the staged skin, the linker over a factory,
// the controls read and driven as a user would, and the stored values under the product's key
// read back raw. A fixture derives from PageTest, makes its own frame (the pages' host) and
// calls OpenPages with it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/message.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

class PageFactory;

namespace page_testing {

inline constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

// Runs the messages posted so far (edit fields and pages post their notices).
void PumpMessages();

// Little-endian 32-bit words as bytes.
std::vector<unsigned char> Words(std::initializer_list<DWORD> words);

class PageTest : public ::testing::Test {
 protected:
  // Empties the user's stored settings and makes the machine's key, as a fresh install has them.
  static void ResetStoredSettings();
  // The frame's size for a skin aspect (0 5:4, 1 4:3, 2 16:9, 3 16:10).
  static SIZE FrameSize(int aspect);
  // Opens the skin staged in `appFolder` (the test's SKIN_APP_FOLDER). Each test has a holder of
  // its own; the documents and images it reads are the process's shared, read-only ones, so this
  // costs lookups after the first test.
  void OpenSkin(const char* appFolder, int aspect, int language);
  // Links `frame` to the pages of `factory`; `basePage` is activated first unless 0.
  void OpenPages(CTestFrame* frame, const PageFactory& factory, int basePage);
  // Unlinks the frame and drops the linker; the fixture drops its frame, then calls CloseSkin.
  void ClosePages();
  void CloseSkin();

  CVylPage* Active() const { return linker_->GetActivePage(); }
  int ActiveId() const { return Active() != nullptr ? Active()->GetPageId() : -1; }
  template <class T>
  T* ActiveAs() const {
    return dynamic_cast<T*>(linker_->GetActivePage());
  }
  CWnd* Ctrl(int id) const { return pageFrame_->Host().GetDlgItem(id); }
  bool Visible(int id) const;
  bool Enabled(int id) const;
  bool Checked(int id) const;
  void Check(int id, bool on);
  std::u16string Text(int id) const;
  std::u16string String(int stringId) const;
  // The design rectangle of a control's layout entry on the active page.
  RECT Design(int id) const;
  // A command of a control, as a click sends it.
  void Click(int id);
  // Selects a combo item as the drop-down list does and tells the page.
  void Select(int id, int item);
  // A combo box's items and selection (-2 when there is no combo box).
  std::vector<std::u16string> Items(int id) const;
  int Selection(int id) const;
  void Key(UINT key);
  void Focus(int id);

  // The caption of control `id` on the composed screen: the rows its ink covers (the screen with
  // the caption against the screen with none), and the rows the same text covers drawn whole in
  // the page's control font at the control's scale. Fewer shown than whole: the caption is cut.
  struct CaptionInk {
    int shown = 0;
    int whole = 0;
  };
  CaptionInk CaptionInkOf(int id);
  // How many pixels of each colour control `id` shows on the composed screen (empty without it).
  std::map<COLORREF, int> ShownColours(int id);
  // Control `id` on the composed screen shows the settings pages' list colours (a dark ground,
  // grey and near-white rows, an orange chosen row, black text) and none of the list's own.
  void ExpectShowsSettingsListColours(int id);

  // Stored values under the product's key, raw (empty when missing).
  std::vector<unsigned char> RawValue(const std::u16string& subkey, const char16_t* name, DWORD* type = nullptr) const;
  void SetRawBinary(const std::u16string& subkey, const char16_t* name, const std::vector<unsigned char>& bytes);
  void SetRawDword(const std::u16string& subkey, const char16_t* name, DWORD value);
  void SetRawString(const std::u16string& subkey, const char16_t* name, const std::u16string& text);
  bool HasValue(const std::u16string& subkey, const char16_t* name) const;
  // A 32-bit value, 0xFFFFFFFF when missing or of another size.
  DWORD Dword(const std::u16string& subkey, const char16_t* name) const;
  // The device key "Card" (kCardSubkey) the scan and dish tests set up: a 32-bit value, a
  // one-byte flag as the store keeps it, and a value of up to four bytes read back as a number
  // or its first byte (`fallback` when missing or longer).
  void SetDeviceValue(const char16_t* name, DWORD value) { SetRawDword(kCardSubkey, name, value); }
  void SetDeviceFlag(const char16_t* name, bool on) { SetRawBinary(kCardSubkey, name, std::vector<unsigned char>(1, on ? 1 : 0)); }
  DWORD DeviceValue(const char16_t* name, DWORD fallback = 0xFFFFFFFF) const;
  BYTE DeviceByte(const char16_t* name, BYTE fallback = 0xEE) const;
  // Runs the messages posted so far, at most 2000: timers keep posting while a virtual clock races.
  static void PumpBounded();

  static constexpr const char16_t* kCardSubkey = u"Device\\Card";

  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CPageLinker> linker_;

 private:
  CTestFrame* pageFrame_ = nullptr;
};

}  // namespace page_testing
