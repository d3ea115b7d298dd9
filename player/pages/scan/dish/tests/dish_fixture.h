// What the dish page tests share: the staged skin on a test frame that is also the positioner's
// host, a real configuration store with a satellite folder, a linker over the real page makers,
// and a virtual DVB-S card (the real catalogue lookup, DiSEqC decoder and dish) behind the
// DiSEqC controller, on a virtual clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/bda/virtual_tuner.h"
#include "platform/win32/clock.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_info.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/dish/dish_host.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/vyl_page.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"

namespace dish_testing {

struct ShownBox {
  std::u16string text, caption;
};

// The controller's road to the card: the packet's bytes reach the virtual tuner's dish.
class TunerPath : public KORVAN::DEVICE::DiseqcControlPath {
 public:
  VirtualTuner* tuner = nullptr;
  INT GetDeviceCount() override { return 1; }
  INT SendDiSEqCCommand(INT*, KORVAN::DEVICE::DiSEqCPacket* packet) override {
    return tuner != nullptr && tuner->SendDiseqc(packet->message, packet->length, 0, packet->sequence) == S_OK;
  }
  INT ReceiveDiSEqCCommand(INT*, KORVAN::DEVICE::DiSEqCPacket*) override { return 0; }
  INT SetDiSEqCToneburst(INT*, INT*) override { return 0; }
  INT SetDiSEqCRepeats(INT*, INT*) override { return 1; }
};

class DishFrame : public CTestFrame, public IDishHost {
 public:
  using CTestFrame::CTestFrame;

  KORVAN::DEVICE::DiSEqCController* GetDishController() override { return controller; }
  void StartDishPreview() override { ++previews; }
  bool TuneDish(const KORVAN::PROGRAM::BaseProgramInfo& program) override;
  bool GetDishSignal(INT* strength, INT* quality) override;
  int ShowMessageBox(const CString& text, const CString& caption, int, bool) override {
    boxes.push_back({text.GetString(), caption.GetString()});
    return answer;
  }

  KORVAN::DEVICE::DiSEqCController* controller = nullptr;
  VirtualTuner* tuner = nullptr;
  int previews = 0;
  std::vector<LONG> tunes;
  std::vector<ShownBox> boxes;
  int answer = 1;
};

const PageFactory& DishFactory();

// One home and registry store for the whole test program, made before the first test.
void EnsureProcessHome();

class DishPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The skin, the frame and page `pageId` over a settings page; false when it is not active.
  bool Open(int pageId, int aspect = 0);
  // A virtual DVB-S card whose positioner turns at `degreesPerSecond`, with satellites at
  // longitudes 19.2 and 13.0 east on 11362000 H.
  void UseMotorCard();
  void SetDeviceValue(const char16_t* name, DWORD value);
  DWORD DeviceValue(const char16_t* name, DWORD fallback = 0xFFFFFFFF) const;
  CString SatName(int n, bool motor);
  void PutSatName(int n, bool motor, const CString& name);
  bool ReadLnb(int n, bool motor, LnbInfo* lnb);
  bool SubkeyExists(const std::u16string& path) const;
  CString Folder() const;
  // A satellite file named after the satellite, with one transponder per (kHz, polarisation).
  CString AddSatellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders = {{11362000, 1}});
  void Click(int id);
  // Selects a combo item as the user would: the selection, then its change notice.
  void Select(int id, int index);
  void SetText(int id, const char16_t* text);
  std::u16string Text(int id) const;
  std::vector<std::u16string> Items(int id) const;
  int Sel(int id) const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
  bool Checked(int id) const;
  CWnd* Ctrl(int id) const { return frame_->Host().GetDlgItem(id); }
  int FocusedId() const;
  void Key(UINT key);
  void Pump();
  // Moves the clock in steps of `stepMs`, the messages pumped after each.
  void Run(uint64_t ms, uint64_t stepMs = 10);
  CVylPage* Active() const { return linker_->GetActivePage(); }
  std::vector<std::vector<BYTE>> Heard() const;
  // Writes the frame to $CORVEXA_KEEP_PICTURES/<name>.png when that is set.
  void KeepPicture(const char* name);

  VirtualClock clock_;
  std::filesystem::path folder_;
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<DishFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
  std::unique_ptr<VirtualTuner> tuner_;
  TunerPath path_;
  std::unique_ptr<KORVAN::DEVICE::DiSEqCController> controller_;
};

}  // namespace dish_testing
