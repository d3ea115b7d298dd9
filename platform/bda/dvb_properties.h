// What the Linux DVB back end hands the frontend for a tune: the DTV property list in the order
// the kernel wants it (clear, delivery system, parameters, tune last) with our units turned into
// the kernel's (Hz, or kHz of the intermediate frequency for satellites; symbols per second).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>
#include <vector>

#include "platform/bda/dvb_kernel.h"
#include "platform/bda/tune_settings.h"

std::vector<DtvCommand> DvbPropertiesFor(const TuneSettings& settings);
// The kernel's delivery system (SYS_*) for ours, and back.
uint32_t DvbDeliverySystem(DeliverySystem system);
std::optional<DeliverySystem> DeliverySystemOfDvb(uint32_t sys);
// Statistics to 0-100: strength from dBm (-90 .. -30) or relative; quality from C/N (0 .. 25 dB)
// or relative.
LONG StrengthPercent(const DvbStatistic& strength);
LONG QualityPercent(const DvbStatistic& cnr);

CORVEXA_EXPORT_END
