// What the DVB-S set-up tests share (the dish pages, the input-source states and the first-run
// wizard's satellite pages): a real configuration store with the device key "Card" and a satellite
// folder of the test's own, the stored values read and written as the pages keep them, and the
// pages driven on a test frame as a user would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/unwritable_folder.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/testing/page_test.h"

namespace dvbs_testing {

// A message box the frame was asked to show.
struct ShownBox {
  std::u16string text, caption;
};

// The store, the device key and the satellite folder, fresh for every test; `home` names the
// test program's home (made once) and its satellite folders.
class SatelliteStoreTest : public page_testing::PageTest {
 protected:
  explicit SatelliteStoreTest(const char* home) : home_(home) {}
  void SetUp() override;
  void TearDown() override;
  CString SatName(int n, bool motor);
  void PutSatName(int n, bool motor, const CString& name);
  bool ReadLnb(int n, bool motor, LnbInfo* lnb);
  void PutLnb(int n, bool motor, const LnbInfo& lnb);
  bool SubkeyExists(const std::u16string& path) const;
  CString Folder() const;
  // A satellite file named after the satellite, with one transponder per (kHz, polarisation).
  CString AddSatellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders = {{11362000, 1}});
  // Makes the satellite folder unwritable until TearDown, as a read-only medium is: root ignores
  // file modes, so a read-only bind mount of the folder over itself in this thread's own mount
  // namespace (other users lose the write permission instead). Returns how, or an empty text
  // when neither works here.
  std::string MakeFolderReadOnly();

  const char* const home_;
  std::unique_ptr<UnwritableFolder> unwritable_;
  std::filesystem::path folder_;
  std::unique_ptr<CVylConfigure> store_;
};

// The pages of a frame the fixture makes and hands to `OpenPages`, driven and read as a user
// would; `pictures` starts the names of the pictures kept.
class DvbsPageTest : public SatelliteStoreTest {
 protected:
  DvbsPageTest(const char* home, const char* pictures) : SatelliteStoreTest(home), pictures_(pictures) {}
  // Links the frame to the pages of `factory` as the helpers' host (the frame goes first, then
  // ClosePages and CloseSkin).
  void OpenPages(CTestFrame* frame, const PageFactory& factory);
  void ClosePages();
  void Click(int id);
  // Selects a combo item as the user would: the selection, then its change notice.
  void Select(int id, int index);
  void SetText(int id, const char16_t* text);
  std::u16string Text(int id) const;
  int Sel(int id) const { return Selection(id); }
  int FocusedId() const;
  // The items of combo box `id` the box cannot show whole: wider, as it draws them (its font and
  // format, an ellipsis included), than the room it gives its text.
  std::vector<std::u16string> ItemsWiderThanTheBox(int id) const;
  void Key(UINT key);
  static void Pump() { PumpBounded(); }
  // Writes the frame to $CORVEXA_KEEP_PICTURES/<pictures>_<name>.png when that is set.
  void KeepPicture(const char* name);

 private:
  const char* const pictures_;
  CTestFrame* host_ = nullptr;
};

}  // namespace dvbs_testing
