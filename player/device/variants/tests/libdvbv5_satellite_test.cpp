// The committed-switch messages 100 to 115 against the ones libdvbv5's own satellite code sends
// for the same choice of switch input, band and polarisation, and the Linux back end's kernel
// calls for a message and a tone burst against libdvbv5's dvb_fe_diseqc_cmd and
// dvb_fe_diseqc_burst. libdvbv5 talks to the kernel with ioctl; this binary stands in for the
// kernel at that call and keeps what would reach the LNB.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libdvbv5/dvb-fe.h>
#include <libdvbv5/dvb-sat.h>
#include <libdvbv5/dvb-v5-std.h>
#include <linux/dvb/frontend.h>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/bda/dvb_kernel.h"
#include "player/device/variants/diseqc_controller.h"

namespace {

std::mutex g_mutex;
std::vector<std::vector<BYTE>> g_master;  // FE_DISEQC_SEND_MASTER_CMD messages
std::vector<int> g_tone, g_voltage, g_burst;
std::vector<unsigned> g_masterLength;  // msg_len as the kernel got it

}  // namespace

// The fake kernel: the satellite controls are kept, anything else goes to the real call.
extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    switch (request) {
      case FE_DISEQC_SEND_MASTER_CMD: {
        auto* cmd = static_cast<dvb_diseqc_master_cmd*>(argument);
        g_master.emplace_back(cmd->msg, cmd->msg + std::min<size_t>(cmd->msg_len, sizeof cmd->msg));
        g_masterLength.push_back(cmd->msg_len);
        return 0;
      }
      case FE_DISEQC_SEND_BURST: g_burst.push_back(static_cast<int>(reinterpret_cast<intptr_t>(argument))); return 0;
      case FE_SET_TONE: g_tone.push_back(static_cast<int>(reinterpret_cast<intptr_t>(argument))); return 0;
      case FE_SET_VOLTAGE: g_voltage.push_back(static_cast<int>(reinterpret_cast<intptr_t>(argument))); return 0;
      case FE_GET_INFO: {
        auto* info = static_cast<dvb_frontend_info*>(argument);
        std::memset(info, 0, sizeof *info);
        std::strcpy(info->name, "fake satellite frontend");
        info->frequency_min = 950000;
        info->frequency_max = 2150000;
        return 0;
      }
      case FE_SET_PROPERTY: return 0;  // the delivery system is taken
      default: break;
    }
  }
  using Real = int (*)(int, unsigned long, ...);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, argument);
}

namespace {

using namespace KORVAN::DEVICE;

struct NullPath : DiseqcControlPath {
  INT GetDeviceCount() override { return 1; }
  INT SendDiSEqCCommand(INT*, DiSEqCPacket*) override { return 1; }
  INT ReceiveDiSEqCCommand(INT*, DiSEqCPacket*) override { return 1; }
  INT SetDiSEqCToneburst(INT*, INT*) override { return 1; }
  INT SetDiSEqCRepeats(INT*, INT*) override { return 1; }
};

// What libdvbv5 sends for a switch input, a downlink and a polarisation on the universal LNB.
std::vector<BYTE> Libdvbv5Message(int satNumber, uint32_t frequencyKHz, uint32_t polarisation) {
  dvb_v5_fe_parms* parms = dvb_fe_dummy();
  EXPECT_NE(parms, nullptr);
  if (!parms) return {};
  parms->lnb = dvb_sat_get_lnb(dvb_sat_search_lnb("UNIVERSAL"));
  parms->sat_number = satNumber;
  parms->diseqc_wait = 0;
  parms->num_systems = 1;
  parms->systems[0] = SYS_DVBS;
  EXPECT_EQ(dvb_set_sys(parms, SYS_DVBS), 0);
  dvb_fe_store_parm(parms, DTV_FREQUENCY, frequencyKHz);
  dvb_fe_store_parm(parms, DTV_POLARIZATION, polarisation);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_master.clear();
  }
  EXPECT_EQ(dvb_sat_set_parms(parms), 0);
  dvb_fe_close(parms);
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_master.empty() ? std::vector<BYTE>{} : g_master.back();
}

TEST(Libdvbv5Satellite, CommittedSwitchMessagesMatchLibdvbv5) {
  NullPath path;
  DiSEqCController controller(&path);
  // libdvbv5's switch input 0-3 is our position and option bits.
  for (int input = 0; input < 4; ++input) {
    for (bool high : {false, true}) {
      for (bool horizontal : {false, true}) {
        const uint32_t k = static_cast<uint32_t>(input) << 2 | (horizontal ? 2u : 0u) | (high ? 1u : 0u);
        const uint32_t id = 100 + k;
        DiSEqCPacket packet{};
        ASSERT_EQ(controller.BuildPacket(id, &packet), 1);
        const std::vector<BYTE> ours(packet.message, packet.message + packet.length);
        const std::vector<BYTE> theirs =
            Libdvbv5Message(input, high ? 12188000 : 11362000, horizontal ? POLARIZATION_H : POLARIZATION_V);
        EXPECT_EQ(ours, theirs) << "id " << id;
      }
    }
  }
}

// What the Linux back end's kernel seam does for a message or a burst is what libdvbv5 does: one
// FE_DISEQC_SEND_MASTER_CMD with msg_len the message's length, FE_DISEQC_SEND_BURST with mini A/B.
TEST(Libdvbv5Satellite, BackEndKernelCallsEqualLibdvbv5s) {
  struct Sent {
    std::vector<std::vector<BYTE>> master;
    std::vector<unsigned> lengths;
    std::vector<int> burst;
  };
  auto take = [] {
    std::lock_guard<std::mutex> lock(g_mutex);
    Sent s{g_master, g_masterLength, g_burst};
    g_master.clear();
    g_masterLength.clear();
    g_burst.clear();
    return s;
  };
  const std::vector<std::vector<BYTE>> messages = {
      {0xE0, 0x10, 0x38, 0xF2},              // committed port, input 1, horizontal, low band
      {0xE2, 0x10, 0x26},                    // Select position B, three bytes
      {0xE0, 0x31, 0x6B, 0x0C},              // Goto 12
      {0xE0, 0x31, 0x6E, 0x01, 0x02, 0x03},  // six bytes, the most the kernel takes
  };
  std::unique_ptr<DvbKernel> kernel = MakeSystemDvbKernel();
  dvb_v5_fe_parms* parms = dvb_fe_dummy();
  ASSERT_NE(parms, nullptr);
  take();
  for (const std::vector<BYTE>& m : messages) {
    ASSERT_EQ(dvb_fe_diseqc_cmd(parms, static_cast<unsigned>(m.size()), m.data()), 0);
    const Sent theirs = take();
    ASSERT_EQ(kernel->SendDiseqc(3, m.data(), m.size()), 0);
    const Sent ours = take();
    EXPECT_EQ(ours.master, theirs.master);
    EXPECT_EQ(ours.lengths, theirs.lengths);
    EXPECT_EQ(ours.master, (std::vector<std::vector<BYTE>>{m}));
    EXPECT_EQ(ours.lengths, (std::vector<unsigned>{static_cast<unsigned>(m.size())}));
  }
  for (int burst : {0, 1}) {
    ASSERT_EQ(dvb_fe_diseqc_burst(parms, burst), 0);
    const Sent theirs = take();
    ASSERT_EQ(kernel->SendBurst(3, burst), 0);
    const Sent ours = take();
    EXPECT_EQ(ours.burst, theirs.burst);
    EXPECT_EQ(ours.burst, (std::vector<int>{burst ? SEC_MINI_B : SEC_MINI_A}));
  }
  dvb_fe_close(parms);
}

}  // namespace
