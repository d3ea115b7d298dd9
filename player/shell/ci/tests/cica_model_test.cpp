// The CI model over a device that calls back from its own thread, as the device layer does:
// slots and their devices, status and MMI turned into texts, messages, menus and page lines on
// the window's thread only, and the model freed while callbacks keep coming.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "player/shell/ci/ci_callback_registry.h"
#include "player/shell/ci/cica_model.h"
#include "player/shell/shell_messages.h"

namespace cica_model_test {

namespace {

// A card's CA rows: which inputs each device has, its combo partner, and the callbacks registered
// per device, which Fire calls on a thread of its own.
class DevicePort : public CiDevicePort {
 public:
  std::map<int, std::vector<int>> inputs{{0, {5, 7}}, {1, {6}}};
  std::map<int, int> partner{{0, 1}, {1, 0}};
  bool refuseStatus = false, refuseInit = false, refuseMmi = false;
  INT present1 = 1, present2 = 1;

  bool IsInputTypeSupported(int device, int type) override {
    for (int t : inputs[device])
      if (t == type) return true;
    return false;
  }
  int GetComboPairIndex(int device) override { return partner[device]; }
  BOOL ZelkCaSetStatusCallback(int device, ZelkCaCallback cb, LONG user) override {
    std::lock_guard lock(mutex_);
    if (refuseStatus && cb != nullptr) return FALSE;
    status_[device] = {cb, user};
    statusCalls.emplace_back(device, cb != nullptr);
    return TRUE;
  }
  BOOL ZelkCaSetMmiDataCallback(int device, ZelkCaCallback cb, LONG user) override {
    std::lock_guard lock(mutex_);
    if (refuseMmi && cb != nullptr) return FALSE;
    mmi_[device] = {cb, user};
    return TRUE;
  }
  BOOL ZelkCaInit(int device) override {
    inits.push_back(device);
    return refuseInit ? FALSE : TRUE;
  }
  BOOL ZelkCaClose(int device) override {
    closes.push_back(device);
    return TRUE;
  }
  BOOL GetCamSlotsExistence(int, INT* one, INT* two) override {
    *one = present1;
    *two = present2;
    return TRUE;
  }
  bool HasMmi(int device) {
    std::lock_guard lock(mutex_);
    return mmi_[device].first != nullptr;
  }
  // The device's thread delivering one callback, as it holds the registration then.
  void Fire(int device, bool mmi, std::vector<BYTE> data) {
    std::pair<ZelkCaCallback, LONG> target;
    {
      std::lock_guard lock(mutex_);
      target = mmi ? mmi_[device] : status_[device];
    }
    std::thread([target, data]() mutable {
      if (target.first != nullptr) target.first(data.data(), target.second);
    }).join();
  }
  // The registration as it stood, for a device thread that keeps calling with it.
  std::pair<ZelkCaCallback, LONG> Status(int device) {
    std::lock_guard lock(mutex_);
    return status_[device];
  }

  std::vector<std::pair<int, bool>> statusCalls;
  std::vector<int> inits, closes;

 private:
  std::mutex mutex_;
  std::map<int, std::pair<ZelkCaCallback, LONG>> status_, mmi_;
};

std::vector<BYTE> Status(int kind, const char* name = nullptr, size_t nameBytes = 0) {
  std::vector<BYTE> data(kCaStatusSize, 0);
  data[0] = static_cast<BYTE>(kind);
  if (name != nullptr) std::memcpy(data.data() + 2, name, nameBytes);
  return data;
}

std::vector<BYTE> Mmi(int kind, const std::string& text = {}) {
  std::vector<BYTE> data(kMmiRecordSize, 0);
  data[0] = static_cast<BYTE>(kind);
  std::memcpy(data.data() + kMmiTextOffset, text.data(), std::min(text.size(), kMmiTextMax));
  return data;
}

class MainWindow : public CWnd {
 public:
  CCicaModel* model = nullptr;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> posted;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CI_DEVICE_EVENT) {
      std::unique_ptr<CiDeviceEvent> event(reinterpret_cast<CiDeviceEvent*>(lParam));
      if (model != nullptr) model->HandleDeviceEvent(std::move(event));
      return 0;
    }
    if (message == WM_CI_STATUS || message == WM_CI_SLOT_TEXT) posted.emplace_back(message, wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

CString Text(int id) {
  switch (id) {
    case 598: return CString(u"No CAM module");
    case 599: return CString(u"CAM module is starting");
    case 600: return CString(u"%s inserted");
    case 601: return CString(u"CAM module ready");
    default: return CString();
  }
}

class CicaModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CiMain";
    RegisterClassExW(&wc);
    ASSERT_TRUE(window_.CreateEx(0, u"CiMain", u"", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    uiThread_ = std::this_thread::get_id();
  }
  void TearDown() override {
    window_.model = nullptr;
    model_.reset();
    Pump();
    window_.DestroyWindow();
  }
  CCicaModel& Make(int device = 0) {
    CCicaModel::Host host;
    host.text = Text;
    host.showMenu = [this](const CCicaModel::Slot& slot) {
      EXPECT_EQ(std::this_thread::get_id(), uiThread_);
      menus.push_back(slot.mmi[0]);
    };
    host.showText = [this](const CString& text) {
      EXPECT_EQ(std::this_thread::get_id(), uiThread_);
      texts.push_back(text);
    };
    model_ = std::make_unique<CCicaModel>(window_.m_hWnd, port_, device, host);
    window_.model = model_.get();
    return *model_;
  }

  DevicePort port_;
  MainWindow window_;
  std::unique_ptr<CCicaModel> model_;
  std::thread::id uiThread_;
  std::vector<int> menus;
  std::vector<CString> texts;
};

// Each slot's standard picks the device that has it: the card's own or its combo partner.
TEST_F(CicaModelTest, SlotsTakeTheDeviceWithTheirStandard) {
  struct Case {
    int standard1, standard2;
    int result, device1, type1, device2, type2;
  };
  static constexpr Case kCases[] = {
      {3, 0, 1, 1, 6, -1, 0},   // DVB-S on a card without it: the partner
      {1, 4, 1, 0, 5, 0, 7},    // both on the card itself
      {4, 2, 1, 0, 7, 1, 8},    // ATSC on neither: the partner is asked all the same
      {0, 1, 0, -1, 0, -1, 0},  // no slot 1: nothing at all
      {9, 1, 1, -1, 0, -1, 0},  // slot 1 unknown: slot 2 waits for it, though the start counts
  };
  for (const Case& c : kCases) {
    CCicaModel& model = Make();
    EXPECT_EQ(model.InitQ520Cica(c.standard1, c.standard2), c.result) << c.standard1 << "/" << c.standard2;
    EXPECT_EQ(model.GetSlot1Device(), c.device1);
    EXPECT_EQ(model.GetSlot2Device(), c.device2);
    if (const auto* slot = model.GetSlot(0)) { EXPECT_EQ(slot->inputType, c.type1); }
    if (const auto* slot = model.GetSlot(1)) { EXPECT_EQ(slot->inputType, c.type2); }
  }
}

TEST_F(CicaModelTest, LaterStartSetsUpSlotTwo) {
  CCicaModel& model = Make();
  EXPECT_EQ(model.InitQ520Cica(1, 0), 1);
  int present = 0, setUp = 0;
  model.GetSlotCounts(&present, &setUp);
  EXPECT_EQ(present, 2);
  EXPECT_EQ(setUp, 1);
  EXPECT_EQ(model.GetSlot2Device(), -1);
  EXPECT_EQ(model.InitQ520Cica(1, 4), 1);
  model.GetSlotCounts(&present, &setUp);
  EXPECT_EQ(setUp, 2);
  EXPECT_EQ(port_.inits, (std::vector<int>{0, 0}));
  EXPECT_EQ(model.UninitQ520Cica(), 1);
  // Both slots sit on device 0: its one CA interface is closed once (a second close fails on a
  // real device and made the stop report a failure).
  EXPECT_EQ(port_.closes, (std::vector<int>{0}));
}

// A device that refuses leaves no slot behind, and its status callback is cleared again.
TEST_F(CicaModelTest, RefusedSlotLeavesNothing) {
  port_.refuseInit = true;
  CCicaModel& model = Make();
  EXPECT_EQ(model.InitQ520Cica(1, 0), 1);
  EXPECT_EQ(model.GetSlot1Device(), -1);
  EXPECT_EQ(port_.statusCalls, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
  port_.refuseInit = false;
  port_.refuseStatus = true;
  EXPECT_EQ(model.InitQ520Cica(1, 0), 1);
  EXPECT_EQ(model.GetSlot1Device(), -1);
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
}

TEST_F(CicaModelTest, StatusFromTheDeviceThreadBecomesTextsAndMessages) {
  CCicaModel& model = Make();
  ASSERT_EQ(model.InitQ520Cica(1, 3), 1);  // slot 2: DVB-S on the partner, device 1
  EXPECT_EQ(model.GetSlotText(0), CString(u"No CAM module"));
  struct Case {
    int slot, device;
    std::vector<BYTE> data;
    const char16_t* text;
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> posted;
  };
  const std::string longName(kCaModuleNameMax + 10, 'M');  // no terminator within the field
  const Case kCases[] = {
      {1, 1, Status(1), u"CAM module is starting", {{WM_CI_SLOT_TEXT, 0, 0}}},
      {1, 1, Status(2, "Virtual CAM", 12), u"Virtual CAM inserted", {{WM_CI_SLOT_TEXT, 0, 0}}},
      {0, 0, Status(2, longName.data(), kCaModuleNameMax), nullptr, {{WM_CI_SLOT_TEXT, 0, 0}}},
      {1, 1, Status(3), u"CAM module ready", {{WM_CI_STATUS, 3, (1 << 16) | 6}, {WM_CI_SLOT_TEXT, 0, 0}}},
      {1, 1, Status(7), u"CAM module ready", {{WM_CI_SLOT_TEXT, 0, 0}}},
      {0, 0, Status(0), u"No CAM module", {{WM_CI_STATUS, 0, 5}, {WM_CI_SLOT_TEXT, 0, 0}}},
  };
  for (const Case& c : kCases) {
    window_.posted.clear();
    port_.Fire(c.device, false, c.data);
    EXPECT_TRUE(window_.posted.empty());  // nothing happens on the device's thread
    Pump();
    EXPECT_EQ(window_.posted, c.posted) << int(c.data[0]);
    const CString expected =
        c.text != nullptr ? CString(c.text) : CString((std::u16string(kCaModuleNameMax, u'M') + u" inserted").c_str());
    EXPECT_EQ(model.GetSlotText(c.slot), expected) << int(c.data[0]);
  }
  EXPECT_TRUE(model.GetSlot(1)->moduleReady);
  EXPECT_TRUE(port_.HasMmi(1));
  EXPECT_FALSE(port_.HasMmi(0));
}

// Both slots of the dual-CAM card sit on one device, which keeps one status callback (slot 2's,
// the last registered): byte 1 of each status names the slot it is about.
TEST_F(CicaModelTest, BothSlotsOnOneDeviceEachHearTheirOwnStatus) {
  CCicaModel& model = Make();
  ASSERT_EQ(model.InitQ520Cica(1, 4), 1);
  ASSERT_EQ(model.GetSlot1Device(), 0);
  ASSERT_EQ(model.GetSlot2Device(), 0);
  struct Case {
    BYTE kind, slotByte;
    int slot;  // the slot whose text changes
    const char16_t* text;
    LPARAM where;  // WM_CI_STATUS's lParam, 0 when none is posted
  };
  static constexpr Case kCases[] = {
      {1, 0, 0, u"CAM module is starting", 0},
      {3, 0, 0, u"CAM module ready", (0 << 16) | 5},
      {1, 1, 1, u"CAM module is starting", 0},
      {3, 1, 1, u"CAM module ready", (1 << 16) | 7},
      {0, 9, 1, u"No CAM module", (1 << 16) | 7},  // no such slot: the registered slot's
  };
  for (const Case& c : kCases) {
    window_.posted.clear();
    std::vector<BYTE> data = Status(c.kind);
    data[1] = c.slotByte;
    port_.Fire(0, false, data);
    Pump();
    EXPECT_EQ(model.GetSlotText(c.slot), CString(c.text)) << int(c.kind) << "/" << int(c.slotByte);
    bool statusPosted = false;
    for (const auto& [message, wParam, lParam] : window_.posted)
      if (message == WM_CI_STATUS) statusPosted = lParam == c.where;
    EXPECT_EQ(statusPosted, c.where != 0) << int(c.kind) << "/" << int(c.slotByte);
  }
  EXPECT_TRUE(model.GetSlot(0)->moduleReady);
  EXPECT_TRUE(model.GetSlot(1)->moduleReady);
}

// Slot 2 refused on slot 1's device: clearing its callback must not leave slot 1 deaf.
TEST_F(CicaModelTest, RefusedSecondSlotGivesTheDeviceBackToSlotOne) {
  CCicaModel& model = Make();
  ASSERT_EQ(model.InitQ520Cica(1, 0), 1);
  port_.refuseInit = true;
  ASSERT_EQ(model.InitQ520Cica(1, 4), 1);
  EXPECT_EQ(model.GetSlot2Device(), -1);
  ASSERT_NE(port_.Status(0).first, nullptr);
  port_.Fire(0, false, Status(3));
  Pump();
  EXPECT_TRUE(model.GetSlot(0)->moduleReady);
  EXPECT_EQ(model.GetSlotText(0), CString(u"CAM module ready"));
}

TEST_F(CicaModelTest, MmiOpensMenusAndShowsTextsOnTheWindowThread) {
  CCicaModel& model = Make();
  ASSERT_EQ(model.InitQ520Cica(1, 0), 1);
  port_.Fire(0, false, Status(3));
  Pump();
  ASSERT_TRUE(port_.HasMmi(0));
  const std::string full(kMmiTextMax + 40, 'T');  // longer than the field: taken at 256
  for (const auto& data : {Mmi(2), Mmi(3), Mmi(5), Mmi(4, "Smartcard inserted"), Mmi(4, full), Mmi(9), Mmi(1),
                           Mmi(0), Mmi(6)})
    port_.Fire(0, true, data);
  EXPECT_TRUE(menus.empty());
  Pump();
  EXPECT_EQ(menus, (std::vector<int>{2, 3, 5}));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], CString(u"Smartcard inserted"));
  EXPECT_EQ(texts[1].GetLength(), static_cast<int>(kMmiTextMax));
  EXPECT_EQ(model.GetSlot(0)->mmi[0], 6);  // the last record is kept
}

// The device keeps calling with the old registrations while the model goes: nothing reaches
// the freed slots, and what was already posted is dropped by the next model.
TEST_F(CicaModelTest, ModelFreedWhileCallbacksArrive) {
  CCicaModel& model = Make();
  ASSERT_EQ(model.InitQ520Cica(1, 3), 1);
  const auto one = port_.Status(0), two = port_.Status(1);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::vector<std::thread> device;
  for (auto target : {one, two}) {
    device.emplace_back([&, target] {
      std::vector<BYTE> data = Status(3);
      while (!stop) {
        target.first(data.data(), target.second);
        ++calls;
      }
    });
  }
  while (calls < 200) std::this_thread::yield();
  window_.model = nullptr;
  model_.reset();
  const int after = calls;
  while (calls < after + 200) std::this_thread::yield();
  stop = true;
  for (auto& t : device) t.join();
  EXPECT_EQ(CiCallbackRegistry::Instance().Count(), 0u);
  EXPECT_EQ(port_.Status(0).first, nullptr);
  EXPECT_EQ(port_.Status(1).first, nullptr);
  // A new model on the same window ignores the old one's queued events.
  CCicaModel& next = Make();
  ASSERT_EQ(next.InitQ520Cica(1, 0), 1);
  window_.posted.clear();
  Pump();
  EXPECT_TRUE(window_.posted.empty());
  EXPECT_EQ(next.GetSlotText(0), CString(u"No CAM module"));
}

TEST(CiText, BoundedByItsFieldOrAZero) {
  struct Case {
    const char* bytes;
    size_t max;
    const char16_t* text;
  };
  static constexpr Case kCases[] = {{"abc\0def", 7, u"abc"}, {"abcdef", 3, u"abc"}, {"", 5, u""}, {"x", 1, u"x"}};
  for (const Case& c : kCases)
    EXPECT_EQ(CiText8(reinterpret_cast<const BYTE*>(c.bytes), c.max), CString(c.text)) << c.bytes;
}

}  // namespace

}  // namespace cica_model_test
