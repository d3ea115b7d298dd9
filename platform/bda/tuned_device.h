// A card tuned the way the tools and players tune one: its device filter and the network
// provider of the standard in a graph, a tune request by parameters or plan channel, and the
// device's transport-stream output ready to connect.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <utility>
#include <vector>

#include "platform/bda/device_interfaces.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/com/rot.h"
#include "platform/dshow/core/filter_interfaces.h"

struct TuneChoice {
  std::string card;      // friendly name or list number; empty: the first card that takes the standard
  std::string standard;  // "DVB-T", "DVB-T2", "DVB-C", "DVB-S", "DVB-S2", "ATSC", "ATSC-QAM", "DMB-TH"
  long frequencyKHz = 0;
  long channel = 0;  // ATSC: US air plan; DVB-T and DMB-TH: European UHF/VHF plan
  long bandwidthMHz = 8;
  long symbolRateKs = 0;
  long modulation = -1;   // BDA numbering; -1 the standard's own
  char polarisation = 0;  // 'H', 'V', 'L', 'R'
  long port = -1;         // switch port 0-3
  long lnb[3] = {-1, -1, -1};  // low, high oscillator and switch frequency in kHz; -1: universal
};

struct TunedDevice {
  std::u16string name;
  ComPtr<IBaseFilter> device;
  ComPtr<IBaseFilter> provider;
  ComPtr<ITuner> tuner;
  ComPtr<IPin> transport;  // the device's MPEG-2 transport output
  ComPtr<IBDA_SignalStatistics> statistics;
};

// The cards of the BDA tuner category, with their friendly names (RegisterBdaClassObjects first).
std::vector<std::pair<std::u16string, ComPtr<IMoniker>>> ListTunerCards();
// European UHF (21-69) and VHF band III (5-12) channel centres in kHz; 0 outside.
long DvbTChannelKHz(long channel);
// Adds the card and its provider to `graph`, connects and tunes them. A failure says why in `error`.
HRESULT OpenTunedDevice(const TuneChoice& choice, IFilterGraph* graph, TunedDevice* out, std::string* error);

CORVEXA_EXPORT_END
