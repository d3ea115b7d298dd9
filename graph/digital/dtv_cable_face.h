// The digital object's cable faces: IDVBCProgramControl while the graph receives cable, and
// IDtvSystem, which switches a demodulator between the systems it takes (DVB-T and DVB-C, or
// DVB-T and DMB-TH, which the DVB-T provider tunes as the demodulator is set). A
// cable program is a DVB-T record with its carrier's symbol rate and modulation: tuning, the
// program list and the current program go through the object's DVB-T program control.
#pragma once

#include <atomic>

#include "interfaces/program_control_interfaces.h"

// What the faces need of the digital object.
class DtvCableOwner {
 public:
  virtual IUnknown* CableOwner() = 0;  // identity and lifetime
  virtual IDVBTProgramControl3* CableTerrestrial() = 0;
  virtual LONG CableNetworkType() = 0;
  virtual HRESULT CableSwitchNetwork(LONG networkType) = 0;
  // The systems the device's demodulator takes, as IDtvSystem's bits.
  virtual LONG CableSupportedSystems() = 0;
  // A dual terrestrial demodulator's system: DMB-TH or DVB-T for the next DVB-T request.
  virtual HRESULT CableSelectDmbTh(bool dmbTh) = 0;
  virtual bool CableDmbThSelected() = 0;

 protected:
  ~DtvCableOwner() = default;
};

class CDtvCableFace final : public IDVBCProgramControl, public IDtvSystem {
 public:
  explicit CDtvCableFace(DtvCableOwner& owner) : owner_(owner) {}
  CDtvCableFace(const CDtvCableFace&) = delete;
  CDtvCableFace& operator=(const CDtvCableFace&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_.CableOwner()->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return owner_.CableOwner()->AddRef(); }
  ULONG Release() override { return owner_.CableOwner()->Release(); }

  // IDTVControl: the DVB-T program control's.
#define CORVEXA_CABLE_SHARED(name, params, args) \
  HRESULT name params override { return owner_.CableTerrestrial()->name args; }
  CORVEXA_IDTVCONTROL_SLOTS(CORVEXA_CABLE_SHARED)
#undef CORVEXA_CABLE_SHARED

  HRESULT SetDVBCProgram(DVBCProgramInfo record) override;
  HRESULT GetDVBCProgram(DVBCProgramInfo* record) override;
  HRESULT GetDVBCProgramInfoCount(LONG* count) override;
  HRESULT GetDVBCProgramInfo(LONG index, DVBCProgramInfo* record) override;

  HRESULT GetSupportDtvSystem(LONG* systems) override;
  HRESULT GetDtvSystem(LONG* system) override;
  HRESULT SetDtvSystem(LONG system) override;

  // The carrier of the last cable program set: symbol rate (kS/s) and BDA modulation, -1 unset.
  LONG SymbolRate() const { return symbolRate_.load(); }
  LONG Modulation() const { return modulation_.load(); }

 private:
  DtvCableOwner& owner_;
  std::atomic<LONG> symbolRate_{-1};
  std::atomic<LONG> modulation_{-1};
};
