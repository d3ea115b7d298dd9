// DvbKernel: the one seam between the Linux DVB back end and the kernel's DVB devices (frontend,
// demux, DVR). The real one makes the ioctls and reads; tests install a fake that records the
// calls and plays statistics and DVR data.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One DTV property (command number and value, as in linux/dvb/frontend.h).
struct DtvCommand {
  uint32_t cmd;
  uint32_t data;
  bool operator==(const DtvCommand&) const = default;
};

// A statistic as the frontend reports it.
struct DvbStatistic {
  enum Scale { None, Decibel, Relative } scale = None;
  int64_t value = 0;  // Decibel: 0.001 dB (dBm for strength); Relative: 0-65535
};

class DvbKernel {
 public:
  virtual ~DvbKernel() = default;
  // A descriptor, or -errno.
  virtual int Open(const std::string& path, bool readWrite) = 0;
  virtual void Close(int fd) = 0;
  // Frontend: name and the delivery systems it lists (SYS_* numbers).
  virtual int GetInfo(int fd, std::string* name, std::vector<uint32_t>* systems) = 0;
  virtual int SetProperties(int fd, const std::vector<DtvCommand>& commands) = 0;
  virtual int ReadStatus(int fd, uint32_t* status) = 0;  // FE_HAS_* bits
  virtual int ReadStatistics(int fd, DvbStatistic* strength, DvbStatistic* cnr) = 0;
  virtual int SetVoltage(int fd, int volts) = 0;  // 13, 18, or 0 for off
  virtual int SetTone(int fd, bool on) = 0;
  virtual int SendDiseqc(int fd, const uint8_t* message, size_t length) = 0;
  virtual int SendBurst(int fd, int burst) = 0;  // 0 A, 1 B
  // Demux: the whole transport stream to the DVR device.
  virtual int FilterWholeStream(int fd) = 0;
  // DVR: bytes read, 0 when nothing came within timeoutMs, -errno (-EOVERFLOW: the kernel's
  // buffer overflowed and data was lost).
  virtual long Read(int fd, uint8_t* buffer, size_t size, int timeoutMs) = 0;
};

// The real kernel.
std::unique_ptr<DvbKernel> MakeSystemDvbKernel();

CORVEXA_EXPORT_END
