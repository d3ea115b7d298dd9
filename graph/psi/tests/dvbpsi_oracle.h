// libdvbpsi as a test oracle: its generators make sections from tables, its decoders read
// the sections our fixtures make. Only this test executable links it.
#pragma once

#include <cstdint>
#include <cstdbool>
#include <cstddef>
#include <sys/types.h>
#include <vector>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/atsc_mgt.h>
#include <dvbpsi/atsc_vct.h>
#include <dvbpsi/atsc_eit.h>
#include <dvbpsi/atsc_ett.h>
#include <dvbpsi/atsc_stt.h>
#include <dvbpsi/dr_40.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
}

#include "graph/psi/tests/test_support.h"

// Sections of a generated chain; the chain is freed.
std::vector<Bytes> TakeSections(dvbpsi_psi_section_t* chain);

// One libdvbpsi handle for one PID: PAT, PMT or the demultiplexed tables (SI and PSIP).
class DvbpsiDecoder {
 public:
  enum class Kind { PAT, PMT, Tables };
  explicit DvbpsiDecoder(Kind kind, uint16_t programNumber = 0);
  ~DvbpsiDecoder();
  DvbpsiDecoder(const DvbpsiDecoder&) = delete;
  DvbpsiDecoder& operator=(const DvbpsiDecoder&) = delete;

  dvbpsi_t* Handle() { return handle_; }
  // Transport packets; only those of `pid` are fed.
  void Push(const Bytes& ts, uint16_t pid);
  // Sections, packetized on a private PID first.
  void PushSections(const std::vector<Bytes>& sections);

  std::vector<dvbpsi_pat_t*> pats;
  std::vector<dvbpsi_pmt_t*> pmts;
  std::vector<dvbpsi_sdt_t*> sdts;
  std::vector<dvbpsi_nit_t*> nits;
  std::vector<dvbpsi_eit_t*> eits;
  std::vector<dvbpsi_atsc_mgt_t*> mgts;
  std::vector<dvbpsi_atsc_vct_t*> vcts;
  std::vector<dvbpsi_atsc_eit_t*> atscEits;
  std::vector<dvbpsi_atsc_ett_t*> etts;
  std::vector<dvbpsi_atsc_stt_t*> stts;

 private:
  static void NewTable(dvbpsi_t* handle, uint8_t tableId, uint16_t extension, void* data);
  struct Attached {
    uint8_t TableId;
    uint16_t Extension;
  };
  Kind kind_;
  dvbpsi_t* handle_;
  std::vector<Attached> attached_;
  uint8_t counter_ = 0;
};
