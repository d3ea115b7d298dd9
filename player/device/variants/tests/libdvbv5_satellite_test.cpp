// The committed-switch messages 100 to 115 against the ones libdvbv5's own satellite code sends
// for the same choice of switch input, band and polarisation. libdvbv5 talks to the kernel with
// ioctl; this binary stands in for the kernel at that call and keeps what would reach the LNB.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libdvbv5/dvb-fe.h>
#include <libdvbv5/dvb-sat.h>
#include <libdvbv5/dvb-v5-std.h>
#include <linux/dvb/frontend.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#include "player/device/variants/diseqc_controller.h"

namespace {

std::mutex g_mutex;
std::vector<std::vector<BYTE>> g_master;  // FE_DISEQC_SEND_MASTER_CMD messages
std::vector<int> g_tone, g_voltage;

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
        g_master.emplace_back(cmd->msg, cmd->msg + cmd->msg_len);
        return 0;
      }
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
      case FE_DISEQC_SEND_BURST:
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

}  // namespace
