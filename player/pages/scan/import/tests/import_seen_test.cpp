// The television import through the real device layer: page 75 imports the virtual DVB-S card's
// ".sdx" list once per port of its 4-port committed switch, and every imported program then
// tunes without a scan, through VylScanDevice, the wrapper and the device to the graph objects,
// exactly on the port whose multiplexes the catalogue puts behind it.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/bda/virtual_catalogue.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_info.h"
#include "player/data/program_infos.h"
#include "player/device/comm_params.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/import/import_page.h"
#include "player/pages/scan/tests/scan_seen_fixture.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"

namespace scan_testing {
namespace import_seen_test {
namespace {

using namespace KORVAN::CONTROL;

class ImportSeen : public ScanSeenTest {
 protected:
  void SetUp() override {
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    ScanSeenTest::SetUp();
  }

  // Tunes the record as the player does (its stored switch command first) and waits for the
  // card's lock; true when it locked and the device plays that program.
  bool Plays(INT card, const KORVAN::PROGRAM::BaseProgramInfo& program) {
    Advancing(true);
    KORVAN::PROGRAM::ProgramCommand command{};
    program.GetSwitchCommand(command);
    if (command.rid != 0 && device_->DiseqcPath() != nullptr) {
      KORVAN::DEVICE::DiSEqCController sender(device_->DiseqcPath());
      sender.SetDeviceIndex(card);
      KORVAN::DEVICE::DiSEqCPacket packet{};
      packet.sequence = static_cast<DWORD>(command.rid);  // as the player sends a stored command
      packet.length = static_cast<DWORD>(command.length);
      std::memcpy(packet.message, command.command, sizeof packet.message);
      sender.SendPacket(&packet);
    }
    bool locked = false;
    LONG uid = -1;
    if (device_->SetProgram(card, program, 0, 2, 0)) {
      for (int i = 0; i < 20 && !locked; ++i) {
        Sleep(100);
        INT present = 0;
        locked = device_->GetSignalPresent(card, &present) && present;
      }
      device_->GetCurrentProgramUid(card, &uid);
    }
    Advancing(false);
    return locked && uid == program.uid;
  }
};

TEST_F(ImportSeen, ImportedProgramsTuneOnThePortTheirMultiplexIsBehind) {
  // The catalogue's switched multiplexes: frequency and polarisation to the port behind which they are.
  std::map<std::pair<int, int>, int> portOf;
  for (const VirtualCard& card : VirtualCatalogue::LoadDefault().cards)
    for (const VirtualMux& mux : card.muxes) {
      if (mux.system != DeliverySystem::DvbS || mux.port < 0 || mux.position >= 0) continue;
      portOf[{static_cast<int>(mux.frequencyKHz), mux.polarisation == 'H' ? 1 : 2}] = mux.port;
    }
  ASSERT_GE(portOf.size(), 4u);
  INT card = -1;
  for (INT i = 0; i < vyl_.GetDeviceCount() && card < 0; ++i)
    for (const InputSourceEntry& e : vyl_.GetInSources(i, false))
      if (e.type == kInputDVBS) card = i;
  ASSERT_GE(card, 0);
  KORVAN::DEVICE::CommParams params;
  params.SetInputType(kInputDVBS);
  params.m_bGraphAudio = 1;
  Advancing(true);
  ASSERT_EQ(vyl_.SetInSource(card, kInputDVBS, params, 1), 1);
  ASSERT_EQ(vyl_.StartPreview(card, nullptr, 1), 1);
  Advancing(false);

  CVylRegKey* key = store_->CreateDeviceKey(u"Card");
  ASSERT_NE(key, nullptr);
  store_->SetConnectType(key, 7);
  LnbInfo lnb = DefaultLnbInfo();
  lnb.userSet = 1;
  for (int port = 1; port <= 4; ++port) store_->SetLnbInfo(key, port, &lnb, FALSE);
  store_->CloseDeviceKey(key);
  ASSERT_TRUE(Open(75, 49));
  frame_->currentDevice = card;
  auto* page = dynamic_cast<CSettingDvbsImportPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  const CString sdx = CString(CORVEXA_SAMPLE_MUXES "/Corvexa Virtual DVB-S.sdx");
  for (int port = 1; port <= 4; ++port) {
    if (linker_->GetActivePageId() != 75) {
      ASSERT_TRUE(linker_->ActivatePage(75, nullptr));
    }
    page = dynamic_cast<CSettingDvbsImportPage*>(linker_->GetActivePage());
    auto* ports = dynamic_cast<CBitmapComboBox*>(Ctrl(3680));
    ASSERT_NE(ports, nullptr);
    ASSERT_EQ(ports->GetCount(), 4);
    ports->SetCurSel(port - 1);
    LRESULT result = 1;
    page->OnMessage(WM_COMMAND, MAKEWPARAM(3680, CBN_SELCHANGE), reinterpret_cast<LPARAM>(ports->m_hWnd), &result);
    ASSERT_EQ(page->ChosenInput(), port);
    Ctrl(3672)->SetWindowText(sdx.GetString());
    page->OnMessage(WM_COMMAND, MAKEWPARAM(3672, EN_KILLFOCUS), reinterpret_cast<LPARAM>(Ctrl(3672)->m_hWnd), &result);
    Click(3669);
    ASSERT_TRUE(RunUntil([this] {
      auto* importing = dynamic_cast<CSettingDvbsImportPage*>(linker_->GetActivePage());
      return CSettingDvbsImportPage::RunningImportWorkers() == 0 && (importing == nullptr || !importing->IsImporting());
    }));
    EXPECT_TRUE(frame_->boxes.empty());
  }
  KORVAN::PROGRAM::ProgramInfos* list = ListOf(6, 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), static_cast<int>(4 * portOf.size()));
  int played = 0;
  for (int i = 0; i < list->GetCount(); ++i) {
    const KORVAN::PROGRAM::BaseProgramInfo& p = *list->GetProgram(i);
    SCOPED_TRACE(p.GetDisplayName().ToUtf8() + " on switch input " + std::to_string(p.SwitchInput));
    const int behind = portOf.at({static_cast<int>(p.GetFrequency(TRUE)), p.Polarisation});
    const bool plays = Plays(card, p);
    EXPECT_EQ(plays, behind == p.SwitchInput);
    if (plays) ++played;
  }
  EXPECT_EQ(played, static_cast<int>(portOf.size()));
  Advancing(true);
  EXPECT_EQ(vyl_.StopDevice(card), 1);
  Advancing(false);
}

}  // namespace
}  // namespace import_seen_test
}  // namespace scan_testing
