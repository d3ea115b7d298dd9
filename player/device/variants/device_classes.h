// The device classes: each is its halves, its mode rule and its routing table (device_classes.cpp).
#pragma once

#include "player/device/variants/variant_device.h"

namespace KORVAN::DEVICE {

// Analog inputs only: tuner, composite, S-Video, FM radio, component, HDMI, D-Sub.
class AnalogTV : public VariantDevice {
 public:
  explicit AnalogTV(const CardInfo& card);
};

// DVB-T, DMB-TH and DVB-C, no analog input.
class DigitalTV : public VariantDevice {
 public:
  explicit DigitalTV(const CardInfo& card);
  ~DigitalTV() override;
};

// An analog side and DVB-T (or DMB-TH, on some models DVB-C); starts in analog mode.
class HybridTV : public VariantDevice {
 public:
  explicit HybridTV(const CardInfo& card);
  ~HybridTV() override;
};

// A model of the DVB-T hybrid; every operation is the hybrid's.
class Q74B : public HybridTV {
 public:
  explicit Q74B(const CardInfo& card);
  ~Q74B() override;

 private:
  KORVAN::LOG::NamedLogger* m_pModelLogger;
};

// ATSC (8-VSB and QAM) only.
class CATSCTV : public VariantDevice {
 public:
  explicit CATSCTV(const CardInfo& card);
};

// ATSC and an analog side; starts in digital mode.
class CATSCHybridTV : public VariantDevice {
 public:
  explicit CATSCHybridTV(const CardInfo& card);
};

}  // namespace KORVAN::DEVICE
