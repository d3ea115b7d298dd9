// The input-source states over a real configuration store and a satellite folder written by the
// satellite database: what each kind of connection reads, shows in the page's combos and label,
// and writes back, and the raw 32-byte LNB record under the keys the accessors use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/dvbs_input_state.h"
#include "player/pages/scan/dish/tests/dvbs_page_fixture.h"

namespace dvbs_input_state_test {

namespace {

constexpr const char16_t* kCardKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device\\Card";

// The page side as the input-source page keeps it: items, selections, visibility and label.
class RecordedPage : public IDvbsInputSourceView {
 public:
  explicit RecordedPage(CVylConfigure* store) : store_(store) {}
  CVylConfigure* GetConfigure() override { return store_; }
  CString GetCurrentDeviceName() override { return CString(u"Card"); }
  CString LoadText(int id) override {
    CString text;
    text.Format(u"<%d>", id);
    return text;
  }
  void ShowCombo(int id, int show, int enable) override { shown[id] = show != 0 && enable != 0; }
  void ShiftControlsForPort() override { ++shifts; }
  int InsertComboItem(int index, const CString& text) override {
    auto& items = combos[kDvbsPortCombo];
    items.insert(items.begin() + index, text.str());
    return 1;
  }
  int ReplaceComboItem(int id, int index, const CString& text) override {
    auto& items = combos[id];
    if (index < 0 || index > static_cast<int>(items.size())) return 0;
    if (index < static_cast<int>(items.size())) items.erase(items.begin() + index);
    if (!text.IsEmpty()) items.insert(items.begin() + index, text.str());
    return 1;
  }
  void SelectComboItem(int id, int index) override {
    if (index < static_cast<int>(combos[id].size())) sel[id] = index;
  }
  int GetComboSel(int id) override { return sel.count(id) ? sel[id] : -1; }
  void AddSatelliteItem(const CString& text) override { combos[kDvbsSatelliteCombo].push_back(text.str()); }
  void SetLnbLabel(const CString& text) override { label = text.str(); }
  void SetKeptSelection(int id, int selection) override { kept[id] = selection; }
  int GetKeptSelection(int id) override { return kept.count(id) ? kept[id] : -1; }

  std::map<int, std::vector<std::u16string>> combos;
  std::map<int, int> sel;
  std::map<int, bool> shown;
  std::map<int, int> kept;
  std::u16string label;
  int shifts = 0;

 private:
  CVylConfigure* store_;
};

class DvbsStateTest : public dvbs_testing::SatelliteStoreTest {
 protected:
  DvbsStateTest() : SatelliteStoreTest("scan-dish") {}
  // A satellite file named after the satellite, as the data page writes it (a C-band transponder),
  // in the folder or `where`.
  CString AddSatellite(const char16_t* name, int position, const std::filesystem::path& where = {}) {
    CSatelliteInfo info;
    info.m_strName = name;
    info.m_nPosition = position;
    auto* t = new CSatelliteProgram;
    t->m_nFrequency = 11778000;
    t->m_nSymbolRate = 27500;
    t->m_nPolarization = 2;
    info.m_Transponders.AddTail(t);
    const CString path = CString(((where.empty() ? folder_ : where) / "").string().c_str()) + name + u".xml";
    EXPECT_GE(CSatelliteInfo::Save(path, &info), 0);
    return path;
  }
  // Runs a state as the page does on its activation.
  std::unique_ptr<CBaseDvbsSourceInputState> Activate(RecordedPage& page, int type) {
    auto state = MakeDvbsInputState(&page, type);
    if (state == nullptr) return nullptr;
    state->LoadSettings();
    state->FillControls();
    int port = page.GetComboSel(kDvbsPortCombo), sat = page.GetComboSel(kDvbsSatelliteCombo);
    state->OnInputSelChange(&port);
    state->OnSatelliteSelChange(&sat);
    return state;
  }
  CVylRegKey* Key() { return store_->OpenDeviceKey(CString(u"Card")); }
  LnbInfo ReadLnb(int n, bool motor, LONG* status = nullptr) {
    LnbInfo lnb;
    std::memset(static_cast<void*>(&lnb), 0xEE, sizeof lnb);
    CVylRegKey* key = Key();
    const LONG result = store_->GetLnbInfo(key, n, &lnb, motor ? TRUE : FALSE);
    store_->CloseDeviceKey(key);
    if (status) *status = result;
    return lnb;
  }
};

// The default record, byte for byte as it is stored, and one record through three keys.
TEST_F(DvbsStateTest, LnbRecordIsThirtyTwoBytesAndRoundTripsUnderInputAndMotorKeys) {
  const unsigned char golden[32] = {0, 1, 0, 0, 0, 0, 0, 0,  0xB4, 0x2D, 0, 0, 0x68, 0x29, 0, 0,
                                    0x16, 0x26, 0, 0, 0xCE, 0x31, 0, 0, 0xCC, 0x29, 0, 0, 1, 0, 0, 0};
  LnbInfo lnb;
  std::memset(static_cast<void*>(&lnb), 0x55, sizeof lnb);
  ASSERT_EQ(CBaseDvbsSourceInputState::SetDefaultLnbInfo(&lnb), 1);
  EXPECT_EQ(std::memcmp(&lnb, golden, 32), 0);
  EXPECT_EQ(CBaseDvbsSourceInputState::SetDefaultLnbInfo(nullptr), 0);

  struct Place {
    int n;
    bool motor;
    const char16_t* subkey;
  };
  constexpr Place kPlaces[] = {{0, false, u"\\Input0"}, {16, false, u"\\Input16"}, {59, true, u"\\Motor\\Pos59"}};
  for (const Place& place : kPlaces) {
    LONG status = 0;
    ReadLnb(place.n, place.motor, &status);
    EXPECT_NE(status, ERROR_SUCCESS) << "nothing stored yet at " << place.n;
    LnbInfo c{};
    c.userSet = 1;
    c.kuBand = 0;
    c.lowLoMHz = 5150;
    c.bandBottomMHz = 3400 + place.n;
    c.bandTopMHz = 4200;
    c.polarFilter = 3;
    CVylRegKey* key = Key();
    ASSERT_EQ(store_->SetLnbInfo(key, place.n, &c, place.motor ? TRUE : FALSE), ERROR_SUCCESS);
    store_->CloseDeviceKey(key);
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kCardKey) + place.subkey).c_str(), 0, KEY_READ, &raw),
              ERROR_SUCCESS);
    unsigned char bytes[64] = {};
    DWORD size = sizeof bytes, type = 0;
    ASSERT_EQ(RegQueryValueExW(raw, u"LnbInfo", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    RegCloseKey(raw);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::memcmp(bytes, &c, 32), 0);
    EXPECT_EQ(bytes[28], 0) << "kuBand at 28";
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 5150) << "lowLoMHz at 16";
    const LnbInfo back = ReadLnb(place.n, place.motor);
    EXPECT_EQ(std::memcmp(&back, &c, 32), 0);
  }
}

// A direct LNB: one entry at input 0; a missing LNB record shows the default's label; OK with
// item 0 stores nothing; a chosen satellite stores its file path and the entry's record.
TEST_F(DvbsStateTest, DirectShowsAndStoresInputZero) {
  AddSatellite(u"Hot Bird", 130);
  const CString astra = AddSatellite(u"Astra 19.2E", 192);
  RecordedPage page(store_.get());
  auto state = Activate(page, 1);
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(page.shown[kDvbsPortCombo]);
  EXPECT_FALSE(page.shown[kDvbsPositionerButton]);
  EXPECT_EQ(page.shifts, 0);
  const std::vector<std::u16string> items = {u"<192>", u"[13.0E] Hot Bird", u"[19.2E] Astra 19.2E"};
  EXPECT_EQ(page.combos[kDvbsSatelliteCombo], items);
  EXPECT_EQ(page.sel[kDvbsSatelliteCombo], 0);
  EXPECT_EQ(page.label, u"<393> - 9750");
  EXPECT_EQ(state->GetPosition(), 0);
  state->SaveSettings();
  EXPECT_EQ(SatName(0, false), u"<none>") << "item 0 stores nothing";

  page.sel[kDvbsSatelliteCombo] = 2;
  state->SaveSettings();
  EXPECT_EQ(SatName(0, false), astra);
  LONG status = 0;
  const LnbInfo lnb = ReadLnb(0, false, &status);
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(lnb.lowLoMHz, 9750);

  RecordedPage again(store_.get());
  auto next = Activate(again, 1);
  EXPECT_EQ(again.sel[kDvbsSatelliteCombo], 2) << "the stored satellite is selected again";
}

// A 16-port switch: the port row with ports "1" to "16", stored ports labelled with their
// satellite, an empty SatName meaning no satellite, and both selections kept.
TEST_F(DvbsStateTest, SwitchOffersEveryPortAndStoresThePortsChoice) {
  const CString astra = AddSatellite(u"Astra 19.2E", 192);
  AddSatellite(u"Thor", 3592);
  PutSatName(3, false, astra);
  PutSatName(5, false, CString());
  RecordedPage page(store_.get());
  auto state = Activate(page, 9);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(page.shown[kDvbsPortCombo]);
  EXPECT_TRUE(page.shown[kDvbsPortCaption]);
  EXPECT_FALSE(page.shown[kDvbsPositionerButton]);
  EXPECT_EQ(page.shifts, 1);
  const auto& ports = page.combos[kDvbsPortCombo];
  ASSERT_EQ(ports.size(), 16u);
  for (int p = 1; p <= 16; ++p) {
    if (p == 3) continue;
    EXPECT_EQ(ports[static_cast<size_t>(p - 1)], Utf8ToUtf16(std::to_string(p)));
  }
  EXPECT_EQ(ports[2], u"3 - [19.2E]Astra 19.2E");
  EXPECT_EQ(state->Entries().size(), 16u);
  EXPECT_TRUE(state->Entries()[4].name.IsEmpty());

  // Port 3 shows its satellite; port 5 (no satellite) leaves the selection as it was.
  int port = 2;
  state->OnInputSelChange(&port);
  EXPECT_EQ(page.sel[kDvbsSatelliteCombo], 1);
  port = 4;
  state->OnInputSelChange(&port);
  EXPECT_EQ(page.sel[kDvbsSatelliteCombo], 1);

  // Port 6 gets Thor; port 3 is cleared: an empty SatName, read back as no satellite.
  page.sel[kDvbsPortCombo] = 5;
  page.sel[kDvbsSatelliteCombo] = 2;
  EXPECT_EQ(state->GetPosition(), 6);
  state->SaveSettings();
  page.sel[kDvbsPortCombo] = 2;
  page.sel[kDvbsSatelliteCombo] = 0;
  state->KeepSelection();
  state->SaveSettings();
  EXPECT_EQ(SatName(6, false), CString(Folder() + u"Thor.xml"));
  EXPECT_EQ(SatName(3, false), u"");
  EXPECT_EQ(ReadLnb(6, false).lowLoMHz, 9750);

  RecordedPage again(store_.get());
  again.kept = page.kept;
  auto next = Activate(again, 9);
  EXPECT_EQ(again.combos[kDvbsPortCombo][2], u"3");
  EXPECT_EQ(again.combos[kDvbsPortCombo][5], u"6 - [359.2E]Thor");
  EXPECT_EQ(again.sel[kDvbsPortCombo], 2) << "kept port";
  EXPECT_EQ(again.sel[kDvbsSatelliteCombo], 0) << "kept satellite";
}

// The port counts of the switch kinds.
TEST_F(DvbsStateTest, SwitchKindsHaveTheirPortCounts) {
  struct Kind {
    int type, ports;
  };
  constexpr Kind kKinds[] = {{3, 2}, {4, 2}, {5, 4}, {6, 2}, {7, 4}, {8, 8}, {9, 16}, {10, 16}};
  for (const Kind& kind : kKinds) {
    RecordedPage page(store_.get());
    auto state = Activate(page, kind.type);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(page.combos[kDvbsPortCombo].size(), static_cast<size_t>(kind.ports)) << "type " << kind.type;
    EXPECT_EQ(state->Entries().size(), static_cast<size_t>(kind.ports));
  }
  for (int type : {0, 11, 12, -1}) {
    RecordedPage page(store_.get());
    EXPECT_EQ(MakeDvbsInputState(&page, type), nullptr) << type;
  }
}

// A positioner reads positions 1 to 59 only, marks stored satellites with their position, takes
// the stored record when its satellite is chosen and the default otherwise, and stores a new
// satellite at the first free position.
TEST_F(DvbsStateTest, MotorReadsPositionsToFiftyNineAndStoresAtTheFirstFree) {
  const CString astra = AddSatellite(u"Astra 19.2E", 192);
  const CString hotbird = AddSatellite(u"Hot Bird", 130);
  const CString thor = AddSatellite(u"Thor", 3592);
  PutSatName(1, true, astra);
  PutSatName(2, true, hotbird);
  PutSatName(60, true, thor);
  LnbInfo c{};
  c.kuBand = 0;
  c.lowLoMHz = 5150;
  {
    CVylRegKey* key = Key();
    store_->SetLnbInfo(key, 2, &c, TRUE);
    store_->CloseDeviceKey(key);
  }
  RecordedPage page(store_.get());
  auto state = Activate(page, 2);
  ASSERT_NE(state, nullptr);
  auto* motor = dynamic_cast<CDvbsSourceInputMotor*>(state.get());
  ASSERT_NE(motor, nullptr);
  EXPECT_TRUE(page.shown[kDvbsPositionerButton]);
  EXPECT_FALSE(page.shown[kDvbsPortCombo]);
  EXPECT_EQ(state->Entries().size(), 2u) << "position 60 is not read back";
  const std::vector<std::u16string> items = {u"<192>", u"[13.0E] Hot Bird - Pos 2", u"[19.2E] Astra 19.2E - Pos 1",
                                             u"[359.2E] Thor"};
  EXPECT_EQ(page.combos[kDvbsSatelliteCombo], items);

  int sel = 1;
  state->OnSatelliteSelChange(&sel);
  EXPECT_EQ(page.label, u"<392> - 5150");
  EXPECT_EQ(motor->CurrentLnb().kuBand, 0);
  page.sel[kDvbsSatelliteCombo] = 1;
  EXPECT_EQ(state->GetPosition(), 2);

  sel = 3;
  state->OnSatelliteSelChange(&sel);
  EXPECT_EQ(page.label, u"<393> - 9750");
  EXPECT_EQ(motor->CurrentLnb().kuBand, 1);
  page.sel[kDvbsSatelliteCombo] = 3;
  EXPECT_EQ(state->GetPosition(), 3) << "first free position";
  state->SaveSettings();
  EXPECT_EQ(SatName(3, true), thor);
  EXPECT_EQ(ReadLnb(3, true).lowLoMHz, 9750);
}

// With positions 1 to 59 all taken, no position is offered and nothing is stored (a 60th would
// never be read back).
TEST_F(DvbsStateTest, MotorWithEveryPositionTakenStoresNothing) {
  const CString astra = AddSatellite(u"Astra 19.2E", 192);
  const CString thor = AddSatellite(u"Thor", 3592);
  for (int n = 1; n <= 59; ++n) PutSatName(n, true, astra);
  RecordedPage page(store_.get());
  auto state = Activate(page, 2);
  page.sel[kDvbsSatelliteCombo] = 2;
  int sel = 2;
  state->OnSatelliteSelChange(&sel);
  EXPECT_EQ(state->GetPosition(), -1);
  state->SaveSettings();
  EXPECT_EQ(SatName(60, true), u"<none>");
  page.sel[kDvbsSatelliteCombo] = 1;
  EXPECT_EQ(state->GetPosition(), 1) << "a stored satellite keeps its position";
}

// An empty folder gives an empty satellite combo; direct and positioner store nothing, a switch
// stores an empty SatName for its port.
TEST_F(DvbsStateTest, AnEmptyFolderOffersNoSatellite) {
  for (int type : {1, 2, 7}) {
    RecordedPage page(store_.get());
    auto state = Activate(page, type);
    EXPECT_TRUE(page.combos[kDvbsSatelliteCombo].empty()) << type;
    EXPECT_EQ(state->GetSelectedSatellite(), nullptr);
    state->SaveSettings();
  }
  EXPECT_EQ(SatName(0, false), u"<none>");
  EXPECT_EQ(SatName(1, true), u"<none>");
  EXPECT_EQ(SatName(1, false), u"");
}

// A SatName written under another folder keeps that folder in the entry's name: no satellite
// matches it, and a switch port keeps its bare number.
TEST_F(DvbsStateTest, ASatNameUnderAnotherFolderMatchesNothing) {
  AddSatellite(u"Astra 19.2E", 192);
  const std::filesystem::path other = folder_.string() + "-other";
  std::filesystem::create_directories(other);
  const CString elsewhere = AddSatellite(u"Astra 19.2E", 192, other);
  PutSatName(0, false, elsewhere);
  PutSatName(1, false, elsewhere);
  RecordedPage direct(store_.get());
  auto d = Activate(direct, 1);
  EXPECT_EQ(direct.sel[kDvbsSatelliteCombo], 0);
  EXPECT_NE(d->Entries().front().name, u"Astra 19.2E");
  RecordedPage sw(store_.get());
  auto s = Activate(sw, 7);
  EXPECT_EQ(sw.combos[kDvbsPortCombo][0], u"1");
  std::filesystem::remove_all(other);
}

}  // namespace

}  // namespace dvbs_input_state_test
