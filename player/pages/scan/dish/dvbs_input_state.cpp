/*
 * Links the inputs of a dish connection to satellites, with one class each for a direct LNB, a
 * switch and a positioner. LoadSettings reads the folder, then the entries from the device key,
 * then the satellite list; FillControls shows them, the selection handlers follow the user, and
 * SaveSettings writes the choice back. LoadSettings has to come first and run once on a state,
 * because it appends to the entries without clearing them. Satellite item 0 means no satellite, so
 * item n is list index n - 1, while port n is item n - 1 of the port combo.
 */
#include "player/pages/scan/dish/dvbs_input_state.h"

#include <memory>

#include "platform/mfc/list.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"

namespace {

constexpr int kNoSatelliteText = 192;
constexpr int kCBandText = 392;
constexpr int kKuBandText = 393;

// The device key, closed when it goes; null when the store or the key is missing.
struct DeviceKey {
  DeviceKey(IDvbsInputSourceView* page) : store(page->GetConfigure()) {
    if (store != nullptr) key = store->OpenDeviceKey(page->GetCurrentDeviceName());
  }
  ~DeviceKey() {
    // A key exists only if the store did, so the store needs no test.
    if (key != nullptr) store->CloseDeviceKey(key);
  }
  // A copy would close the same key a second time.
  DeviceKey(const DeviceKey&) = delete;
  DeviceKey& operator=(const DeviceKey&) = delete;
  // Tells of the key only. The store can be there without a key, which is why the LoadSettings
  // methods test the store by itself before asking for the folder.
  explicit operator bool() const { return key != nullptr; }

  CVylConfigure* store;
  CVylRegKey* key = nullptr;
};

// The position is in tenths of a degree: 192 with the name X and the format used below gives
// "[19.2E] X". The width 3 counts the point and the decimal, so 50 gives "5.0" with no leading
// zero. A format passed here must take a double, then a string.
CString Degrees(const CSatelliteInfo& satellite, const char16_t* format, const CString& name) {
  CString text;
  text.Format(format, satellite.m_nPosition / 10.0, name.GetString());
  return text;
}

}  // namespace

CBaseDvbsSourceInputState::CBaseDvbsSourceInputState(IDvbsInputSourceView* page, int connectType)
    : connectType_(connectType), page_(page) {}

CBaseDvbsSourceInputState::~CBaseDvbsSourceInputState() {
  // The list holds plain pointers and does not delete its elements itself, so each record is
  // deleted before the list.
  if (satellites_ != nullptr) {
    while (!satellites_->IsEmpty()) delete satellites_->RemoveHead();
    delete satellites_;
  }
}

void CBaseDvbsSourceInputState::LoadSettings() {
  // Reads from folder_, so the derived versions set that first and call this one last. A list
  // already loaded is kept.
  if (satellites_ == nullptr) satellites_ = CSatelliteInfo::LoadFolder(folder_);
}

int CBaseDvbsSourceInputState::SatelliteCount() const { return satellites_ != nullptr ? static_cast<int>(satellites_->GetCount()) : 0; }

CSatelliteInfo* CBaseDvbsSourceInputState::SatelliteAt(int index) const {
  if (satellites_ == nullptr || index < 0) return nullptr;
  POSITION pos = satellites_->FindIndex(index);
  return pos != nullptr ? static_cast<CSatelliteInfo*>(satellites_->GetAt(pos)) : nullptr;
}

int CBaseDvbsSourceInputState::SatelliteItemNamed(const CString& name) const {
  // Counting starts at 1 to give a combo item rather than a list index: a match on the third
  // satellite returns 3. An empty name could match a satellite without one, so callers also test
  // for that.
  int item = 1;
  if (satellites_ == nullptr) return 0;
  for (POSITION pos = satellites_->GetHeadPosition(); pos; ++item) {
    if (static_cast<CSatelliteInfo*>(satellites_->GetNext(pos))->m_strName == name) return item;
  }
  return 0;
}

CSatelliteInfo* CBaseDvbsSourceInputState::GetSelectedSatellite() {
  const int item = page_->GetComboSel(kDvbsSatelliteCombo);
  // Item 3 is list index 2; item 0 and the -1 of no selection both give null.
  return item >= 1 ? SatelliteAt(item - 1) : nullptr;
}

CString CBaseDvbsSourceInputState::NameOf(const CString& satName) const {
  // Turns a stored path into the bare name: the folder followed by "X.xml" becomes "X". The result
  // is later compared with m_strName, so a stored path finds its combo item only if the file's
  // base name equals the satellite's name.
  CString name = satName;
  if (!folder_.IsEmpty()) name.Replace(folder_.GetString(), u"");
  name.Replace(u".xml", u"");
  return name;
}

CString CBaseDvbsSourceInputState::LnbLabelOf(const LnbInfo& lnb) {
  CString text;
  // Only a kuBand of exactly 1 gets the Ku text, and every other value the C text. A low
  // oscillator of 9750 gives the band text followed by " - 9750".
  text.Format(u"%s - %d", page_->LoadText(lnb.kuBand == 1 ? kKuBandText : kCBandText).GetString(), lnb.lowLoMHz);
  return text;
}

bool CBaseDvbsSourceInputState::ReadEntry(CVylConfigure& store, void* key, int position, bool motor,
                                          DvbsInputEntry* entry) {
  auto* regKey = static_cast<CVylRegKey*>(key);
  entry->position = position;
  CString satName;
  const bool named = store.GetSatName(regKey, position, satName, motor ? TRUE : FALSE) == ERROR_SUCCESS;
  entry->name = named ? NameOf(satName) : CString();
  LnbInfo lnb;
  // Name and LNB are read independently: a missing LNB record becomes the default one and does not
  // change the return value. Reading into a local keeps a failed read from touching the entry.
  entry->lnb = store.GetLnbInfo(regKey, position, &lnb, motor ? TRUE : FALSE) == ERROR_SUCCESS ? lnb : DefaultLnbInfo();
  return named;
}

DvbsInputEntry* CBaseDvbsSourceInputState::EntryAt(int position) {
  for (DvbsInputEntry& entry : entries_) {
    // The pointer leads into the vector and is good only until entries_ next grows.
    if (entry.position == position) return &entry;
  }
  return nullptr;
}

void CBaseDvbsSourceInputState::FillControls() {
  // Without satellites the combo stays empty, even without the "no satellite" item.
  if (SatelliteCount() == 0) return;
  page_->AddSatelliteItem(page_->LoadText(kNoSatelliteText));
  // Items are added in list order. Every conversion between item and list index in this code
  // relies on that, so the combo must not sort them.
  for (POSITION pos = satellites_->GetHeadPosition(); pos;) {
    const auto* satellite = static_cast<CSatelliteInfo*>(satellites_->GetNext(pos));
    page_->AddSatelliteItem(Degrees(*satellite, u"[%03.1fE] %s", satellite->m_strName));
  }
}

// --- Direct ---

void CDvbsSourceInputDirect::LoadSettings() {
  DeviceKey key(page_);
  // The folder has to be known before ReadEntry, because NameOf strips it from the stored path.
  if (key.store != nullptr) key.store->GetSatelliteNativePath(folder_);
  DvbsInputEntry entry;
  if (key) {
    ReadEntry(*key.store, key.key, 0, false, &entry);
  } else {
    entry.lnb = DefaultLnbInfo();
  }
  // One entry is added whether or not a key or a name was found, which lets FillControls and
  // SaveSettings use entries_.front() untested.
  entries_.push_back(entry);
  CBaseDvbsSourceInputState::LoadSettings();
}

void CDvbsSourceInputDirect::FillControls() {
  page_->ShowCombo(kDvbsPortCaption, 0, 0);
  page_->ShowCombo(kDvbsPortCombo, 0, 0);
  page_->ShowCombo(kDvbsPositionerButton, 0, 0);
  CBaseDvbsSourceInputState::FillControls();
  page_->SelectComboItem(kDvbsSatelliteCombo, 0);
  const DvbsInputEntry& entry = entries_.front();
  if (const int item = SatelliteItemNamed(entry.name); item > 0 && !entry.name.IsEmpty())
    page_->SelectComboItem(kDvbsSatelliteCombo, item);
  page_->SetLnbLabel(LnbLabelOf(entry.lnb));
  // The selections are applied in rising priority: item 0, the stored satellite, then the one kept
  // by KeepSelection. A negative kept value means there is none.
  if (const int kept = page_->GetKeptSelection(kDvbsSatelliteCombo); kept >= 0)
    page_->SelectComboItem(kDvbsSatelliteCombo, kept);
}

void CDvbsSourceInputDirect::SaveSettings() {
  CSatelliteInfo* satellite = GetSelectedSatellite();
  // With "no satellite" chosen nothing is written, so the stored satellite stays.
  if (satellite == nullptr) return;
  DeviceKey key(page_);
  if (!key) return;
  // The file path is stored, not the name; NameOf turns it back into a name at the next load.
  key.store->SetSatName(key.key, 0, satellite->m_strFilePath, FALSE);
  key.store->SetLnbInfo(key.key, 0, &entries_.front().lnb, FALSE);
}

void CDvbsSourceInputDirect::KeepSelection() {
  // This connection has no port, and -1 keeps an earlier port choice from being restored later.
  page_->SetKeptSelection(kDvbsPortCombo, -1);
  page_->SetKeptSelection(kDvbsSatelliteCombo, page_->GetComboSel(kDvbsSatelliteCombo));
}

// --- Switch ---

void CDvbsSourceInputSwitch::LoadSettings() {
  DeviceKey key(page_);
  if (key.store != nullptr) key.store->GetSatelliteNativePath(folder_);
  // Ports are stored from 1 up, as input 0 belongs to the direct connection. Each port gets an
  // entry even without a key or a satellite, so EntryAt finds every port the combo offers.
  for (int port = 1; port <= DvbsSwitchPortCount(connectType_); ++port) {
    DvbsInputEntry entry;
    if (key) {
      ReadEntry(*key.store, key.key, port, false, &entry);
    } else {
      entry.position = port;
    }
    entries_.push_back(entry);
  }
  CBaseDvbsSourceInputState::LoadSettings();
}

void CDvbsSourceInputSwitch::FillControls() {
  page_->ShowCombo(kDvbsPortCaption, 5, 1);
  page_->ShowCombo(kDvbsPortCombo, 5, 1);
  page_->ShowCombo(kDvbsPositionerButton, 0, 0);
  page_->ShiftControlsForPort();
  // Plain numbers go in first; the loop over the entries then replaces those whose satellite file
  // can be loaded.
  for (int port = 1; port <= DvbsSwitchPortCount(connectType_); ++port) {
    CString text;
    text.Format(u"%d", port);
    page_->InsertComboItem(port - 1, text);
  }
  CBaseDvbsSourceInputState::FillControls();
  for (const DvbsInputEntry& entry : entries_) {
    if (entry.name.IsEmpty()) continue;
    // The file is loaded just for its orbital position and freed at the end of the pass. The parts
    // are joined as they are, so folder_ must end in its separator. If the file is gone, the port
    // keeps its plain number.
    std::unique_ptr<CSatelliteInfo> loaded(CSatelliteInfo::Load(folder_ + entry.name + u".xml"));
    if (loaded == nullptr) continue;
    CString text;
    text.Format(u"%d - [%03.1fE]%s", entry.position, loaded->m_nPosition / 10.0, entry.name.GetString());
    // Port 3 with position 192 and name X puts "3 - [19.2E]X" at index 2.
    page_->ReplaceComboItem(kDvbsPortCombo, entry.position - 1, text);
  }
  page_->SelectComboItem(kDvbsPortCombo, 0);
  page_->SelectComboItem(kDvbsSatelliteCombo, 0);
  if (const int kept = page_->GetKeptSelection(kDvbsPortCombo); kept >= 0) page_->SelectComboItem(kDvbsPortCombo, kept);
  if (const int kept = page_->GetKeptSelection(kDvbsSatelliteCombo); kept >= 0)
    page_->SelectComboItem(kDvbsSatelliteCombo, kept);
}

void CDvbsSourceInputSwitch::OnInputSelChange(const int* selection) {
  if (selection == nullptr || *selection < 0) return;
  // Port items start at 0 and ports at 1: item 2 is port 3.
  DvbsInputEntry* entry = EntryAt(*selection + 1);
  if (entry == nullptr) return;
  page_->SetLnbLabel(LnbLabelOf(entry->lnb));
  if (const int item = SatelliteItemNamed(entry->name); item > 0 && !entry->name.IsEmpty())
    page_->SelectComboItem(kDvbsSatelliteCombo, item);
}

int CDvbsSourceInputSwitch::GetPosition() { return page_->GetComboSel(kDvbsPortCombo) + 1; }

void CDvbsSourceInputSwitch::SaveSettings() {
  // Port item 2 with satellite item 4 means port 3 and list index 3. With no port selected the
  // port is 0, which has no entry, and nothing is saved.
  const int port = page_->GetComboSel(kDvbsPortCombo) + 1;
  const int index = page_->GetComboSel(kDvbsSatelliteCombo) - 1;
  DvbsInputEntry* entry = EntryAt(port);
  if (entry == nullptr) return;
  CString satName;
  // Unlike the direct connection, "no satellite" is saved here: the entry's name is emptied and an
  // empty path goes to the key for that port.
  if (index < 0) {
    entry->name.Empty();
  } else if (CSatelliteInfo* satellite = SatelliteAt(index)) {
    entry->name = satellite->m_strName;
    satName = satellite->m_strFilePath;
  } else {
    return;
  }
  DeviceKey key(page_);
  if (!key) return;
  key.store->SetSatName(key.key, port, satName, FALSE);
  key.store->SetLnbInfo(key.key, port, &entry->lnb, FALSE);
}

void CDvbsSourceInputSwitch::KeepSelection() {
  page_->SetKeptSelection(kDvbsPortCombo, page_->GetComboSel(kDvbsPortCombo));
  page_->SetKeptSelection(kDvbsSatelliteCombo, page_->GetComboSel(kDvbsSatelliteCombo));
}

// --- Positioner ---

void CDvbsSourceInputMotor::LoadSettings() {
  DeviceKey key(page_);
  if (key.store != nullptr) key.store->GetSatelliteNativePath(folder_);
  if (key) {
    for (int position = 1; position <= kDvbsLastMotorPosition; ++position) {
      DvbsInputEntry entry;
      // Positions without a name are dropped, so entries_ lists only the taken ones. With 1 and 4
      // stored it has two entries, and an index in it is not a position.
      if (ReadEntry(*key.store, key.key, position, true, &entry)) entries_.push_back(entry);
    }
  }
  CBaseDvbsSourceInputState::LoadSettings();
}

void CDvbsSourceInputMotor::FillControls() {
  page_->ShowCombo(kDvbsPortCaption, 0, 0);
  page_->ShowCombo(kDvbsPortCombo, 0, 0);
  page_->ShowCombo(kDvbsPositionerButton, 5, 1);
  CBaseDvbsSourceInputState::FillControls();
  for (const DvbsInputEntry& entry : entries_) {
    // The base version has already added one plain item per satellite. Those with a stored
    // position are rewritten in place, so the item numbers still match the list.
    int item = 1;
    for (POSITION pos = satellites_ != nullptr ? satellites_->GetHeadPosition() : nullptr; pos; ++item) {
      const auto* satellite = static_cast<CSatelliteInfo*>(satellites_->GetNext(pos));
      if (entry.name.IsEmpty() || satellite->m_strName != entry.name) continue;
      CString text;
      text.Format(u"[%03.1fE] %s - Pos %d", satellite->m_nPosition / 10.0, entry.name.GetString(), entry.position);
      page_->ReplaceComboItem(kDvbsSatelliteCombo, item, text);
    }
  }
  page_->SelectComboItem(kDvbsSatelliteCombo, 0);
  if (const int kept = page_->GetKeptSelection(kDvbsSatelliteCombo); kept >= 0)
    page_->SelectComboItem(kDvbsSatelliteCombo, kept);
}

void CDvbsSourceInputMotor::OnSatelliteSelChange(const int* selection) {
  // Item 0, no selection and a null pointer all lead to the default LNB below.
  const CSatelliteInfo* satellite = selection != nullptr && *selection >= 1 ? SatelliteAt(*selection - 1) : nullptr;
  if (satellite != nullptr) {
    for (const DvbsInputEntry& entry : entries_) {
      if (entry.name != satellite->m_strName) continue;
      page_->SetLnbLabel(LnbLabelOf(entry.lnb));
      // SaveSettings writes currentLnb_, not the entry's LNB, so this handler has to run after a
      // change of satellite and before saving.
      currentLnb_ = entry.lnb;
      return;
    }
  }
  CString text;
  // The 9750 is written out here, not taken from DefaultLnbInfo, so a change of the defaults has
  // to be made here too.
  text.Format(u"%s - %d", page_->LoadText(kKuBandText).GetString(), 9750);
  page_->SetLnbLabel(text);
  currentLnb_ = DefaultLnbInfo();
}

int CDvbsSourceInputMotor::GetPosition() {
  if (const CSatelliteInfo* satellite = GetSelectedSatellite()) {
    for (const DvbsInputEntry& entry : entries_) {
      // A satellite that already has a position keeps it, so saving again overwrites that position
      // instead of using up another.
      if (entry.name == satellite->m_strName) return entry.position;
    }
  }
  DeviceKey key(page_);
  if (!key) return 1;
  // Free positions are looked up in the key itself, not in entries_. With 1, 2 and 4 stored, a new
  // satellite gets 3.
  for (int position = 1; position <= kDvbsLastMotorPosition; ++position) {
    CString satName;
    if (key.store->GetSatName(key.key, position, satName, TRUE) != ERROR_SUCCESS) return position;
  }
  return -1;
}

void CDvbsSourceInputMotor::SaveSettings() {
  // GetPosition may open the device key itself and closes it before returning, so it is called
  // before this method opens its own.
  const int position = GetPosition();
  CSatelliteInfo* satellite = GetSelectedSatellite();
  // A position of -1 means that all are taken, and then nothing is written.
  if (satellite == nullptr || position < 1) return;
  DeviceKey key(page_);
  if (!key) return;
  key.store->SetSatName(key.key, position, satellite->m_strFilePath, TRUE);
  key.store->SetLnbInfo(key.key, position, &currentLnb_, TRUE);
}

void CDvbsSourceInputMotor::KeepSelection() {
  page_->SetKeptSelection(kDvbsPortCombo, -1);
  page_->SetKeptSelection(kDvbsSatelliteCombo, page_->GetComboSel(kDvbsSatelliteCombo));
}

std::unique_ptr<CBaseDvbsSourceInputState> MakeDvbsInputState(IDvbsInputSourceView* page, int connectType) {
  if (connectType == DVBS_CONNECT_DIRECT) return std::make_unique<CDvbsSourceInputDirect>(page, connectType);
  if (connectType == DVBS_CONNECT_MOTOR) return std::make_unique<CDvbsSourceInputMotor>(page, connectType);
  if (IsDvbsSwitchConnect(connectType)) return std::make_unique<CDvbsSourceInputSwitch>(page, connectType);
  return nullptr;
}
