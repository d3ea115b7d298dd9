/*
 * Carries out the DvbKernel calls with ioctl, poll and read on descriptors that the caller opens,
 * keeps and closes. The class holds no state of its own, so each call depends only on its
 * arguments and the device. Failures come back as negative errno values rather than through errno.
 * For streaming, the demux must be set up with FilterWholeStream before the DVR descriptor has
 * data to read.
 */
#include "platform/bda/dvb_kernel.h"

#include <fcntl.h>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Wrap the system call directly: errno holds the reason only until another call changes it.
int Result(int r) { return r < 0 ? -errno : r; }

class SystemDvbKernel : public DvbKernel {
 public:
  int Open(const std::string& path, bool readWrite) override {
    // Non-blocking, so that waiting happens in poll, where Read can bound it.
    return Result(::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC));
  }
  void Close(int fd) override {
    if (fd >= 0) ::close(fd);
  }
  int GetInfo(int fd, std::string* name, std::vector<uint32_t>* systems) override {
    dvb_frontend_info info{};
    if (ioctl(fd, FE_GET_INFO, &info) < 0) return -errno;
    *name = info.name;
    dtv_property p{};
    // The kernel answers this query with a byte array, one delivery system per byte, which assign
    // widens to uint32_t below.
    p.cmd = DTV_ENUM_DELSYS;
    dtv_properties list{1, &p};
    if (ioctl(fd, FE_GET_PROPERTY, &list) < 0) return -errno;
    // The length is capped at the array size so that the copy cannot run past the buffer.
    systems->assign(p.u.buffer.data, p.u.buffer.data + std::min<uint32_t>(p.u.buffer.len, sizeof p.u.buffer.data));
    return 0;
  }
  int SetProperties(int fd, const std::vector<DtvCommand>& commands) override {
    std::vector<dtv_property> props(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
      props[i].cmd = commands[i].cmd;
      props[i].u.data = commands[i].data;
    }
    // The list only points into props, which therefore has to live until the ioctl returns.
    dtv_properties list{static_cast<uint32_t>(props.size()), props.data()};
    return Result(ioctl(fd, FE_SET_PROPERTY, &list));
  }
  int ReadStatus(int fd, uint32_t* status) override {
    fe_status_t s{};
    int r = Result(ioctl(fd, FE_READ_STATUS, &s));
    *status = static_cast<uint32_t>(s);
    return r;
  }
  int ReadStatistics(int fd, DvbStatistic* strength, DvbStatistic* cnr) override {
    dtv_property p[2]{};
    p[0].cmd = DTV_STAT_SIGNAL_STRENGTH;
    p[1].cmd = DTV_STAT_CNR;
    dtv_properties list{2, p};
    if (ioctl(fd, FE_GET_PROPERTY, &list) < 0) return -errno;
    auto take = [](const dtv_property& prop, DvbStatistic* out) {
      // A length of 0 means the driver offers no such statistic; the caller's value is left as it
      // was.
      if (prop.u.st.len == 0) return;
      // Entry 0 is the figure for the whole channel; further entries are for single layers.
      const dtv_stats& s = prop.u.st.stat[0];
      out->scale = s.scale == FE_SCALE_DECIBEL ? DvbStatistic::Decibel
                   : s.scale == FE_SCALE_RELATIVE ? DvbStatistic::Relative
                                                  : DvbStatistic::None;
      // Decibel values are signed, since strength in dBm is normally below zero; relative ones use
      // the unsigned member of the union.
      out->value = s.scale == FE_SCALE_DECIBEL ? s.svalue : static_cast<int64_t>(s.uvalue);
    };
    take(p[0], strength);
    take(p[1], cnr);
    return 0;
  }
  int SetVoltage(int fd, int volts) override {
    // Any value other than 18 or 13 switches the supply off.
    fe_sec_voltage v = volts == 18 ? SEC_VOLTAGE_18 : volts == 13 ? SEC_VOLTAGE_13 : SEC_VOLTAGE_OFF;
    return Result(ioctl(fd, FE_SET_VOLTAGE, v));
  }
  int SetTone(int fd, bool on) override { return Result(ioctl(fd, FE_SET_TONE, on ? SEC_TONE_ON : SEC_TONE_OFF)); }
  int SendDiseqc(int fd, const uint8_t* message, size_t length) override {
    dvb_diseqc_master_cmd cmd{};
    if (length > sizeof cmd.msg) return -EINVAL;
    std::memcpy(cmd.msg, message, length);
    cmd.msg_len = static_cast<uint8_t>(length);
    return Result(ioctl(fd, FE_DISEQC_SEND_MASTER_CMD, &cmd));
  }
  int SendBurst(int fd, int burst) override {
    return Result(ioctl(fd, FE_DISEQC_SEND_BURST, burst ? SEC_MINI_B : SEC_MINI_A));
  }
  int FilterWholeStream(int fd) override {
    ioctl(fd, DMX_SET_BUFFER_SIZE, 4 * 1024 * 1024);
    dmx_pes_filter_params f{};
    // One past the highest 13-bit PID, which the demux takes as a request for all of them.
    // DMX_OUT_TS_TAP sends the packets to the DVR device, and the filter lasts only while this
    // descriptor stays open.
    f.pid = 0x2000;
    f.input = DMX_IN_FRONTEND;
    f.output = DMX_OUT_TS_TAP;
    f.pes_type = DMX_PES_OTHER;
    f.flags = DMX_IMMEDIATE_START;
    return Result(ioctl(fd, DMX_SET_PES_FILTER, &f));
  }
  long Read(int fd, uint8_t* buffer, size_t size, int timeoutMs) override {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0) return -errno;
    if (ready == 0) return 0;
    ssize_t got = ::read(fd, buffer, size);
    // Data that poll announced can still be gone by now; that counts as a timeout, not an error.
    if (got < 0) return errno == EAGAIN ? 0 : -errno;
    return got;
  }
};

}  // namespace

std::unique_ptr<DvbKernel> MakeSystemDvbKernel() { return std::make_unique<SystemDvbKernel>(); }
