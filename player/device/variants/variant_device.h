// A tuner device made of halves: an analog half, a digital half (DVB-T or ATSC) or both, a mode
// rule (none, or a flag and its start value) and a routing table that sends each operation to a
// half: fixed, by the mode, by the first argument, or refused in analog mode. What the classes do
// differently is named in their rules.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "player/device/tv_device.h"
#include "player/device/variants/analog_half.h"
#include "player/device/variants/digital_half.h"

namespace KORVAN::DEVICE {

enum class Route : unsigned char {
  Analog,       // the analog half in either mode
  Digital,      // the digital half in either mode
  ByMode,       // the half of the mode; analog mode without an analog object uses the digital half
  DigitalOnly,  // the digital half; refused (0) in analog mode
  ByFlag,       // the first argument: nonzero the analog half, 0 the digital half
};

struct RouteRow {
  Op op;
  Route route;
  const char16_t* log = nullptr;  // "Device %s(%d) ..." with the operation's values and the result
  BOOL absent = 0;                // the result when the chosen half is not part of the class
};

struct ClassRules {
  const char16_t* tag;  // class name and logger name
  bool hasMode = false;
  bool startsAnalog = false;
  std::span<const RouteRow> routes;

  // DeviceInitial.
  bool analogFirst = true;
  bool hardwareRequired = false;
  // A digital object the broker does not hand out leaves the device with its analog half only.
  bool digitalOptional = false;
  const char16_t* entryLog = nullptr;
  const char16_t* alreadyLog = u"Device had already initialized";

  // SetInSource: the analog half takes every type (the digital ones as crossbar code 0); the
  // hybrids switch the mode before or after the crossbar, take D-Sub or refuse it, and take
  // every digital type or only their own.
  bool crossbarTakesEveryType = false;
  bool modeBeforeCrossbar = false;
  bool dsubIsAnalog = true;
  INT digitalType = 0;  // 0: any type that is not analog

  // AppendInSources: one entry for every type from 5 (0) or for this digital type only; a
  // connector count of 0 lists one entry or none.
  INT listedDigitalType = 0;
  bool countZeroAsOne = true;

  // CheckVideo without a state: present (1), result 0, or the input asked as with a state.
  enum class NoState { Present, Fails, AskInput } checkVideoNoState = NoState::Fails;
  bool checkVideoKeepsResultOnInputFailure = false;
  const char16_t* checkVideoLog = nullptr;
  const char16_t* changeStateLog = nullptr;
};

class VariantDevice : public TVDevice {
 public:
  VariantDevice(const CardInfo& card, const ClassRules& rules);
  ~VariantDevice() override;

  const char16_t* GetClassName() const override { return m_rules.tag; }
  BOOL DeviceInitial(BOOL force) override;
  BOOL DeviceUninitial() override;
  BOOL ChangeState2(INT stateId) override;
  // Only in the playback state: its inner preview on the graph object of the mode.
  BOOL SetPIPPreview(HWND window, INT option) override;
  // The playback state's AC-3 switch there; else the digital object's, logged.
  BOOL EnableAC3Support(BOOL on) override;

  BOOL SetInSource(INT type, INT index) override;
  BOOL GetCurrentInSource(INT* type, INT* index) override;
  virtual void AppendInSources(INT type, std::vector<InputSourceEntry>* list);
  BOOL CheckVideo(INT* present) override;
  BOOL InitColorControlRange(INT analog, INT rendererChoice) override;
  BOOL IsDualDtvSystem(INT* dual) override;
  BOOL IsMultiDtvSystem(INT* multi) override;

#define CORVEXA_VARIANT_DECLARE_BASE(op, method, params, args, values) BOOL method params override;
#define CORVEXA_VARIANT_DECLARE_NEW(op, method, params, args, values) virtual BOOL method params;
  CORVEXA_VARIANT_BASE_OPERATIONS(CORVEXA_VARIANT_DECLARE_BASE)
  // Most added operations are in TVDevice's class table too (they override its zero answers),
  // nine are new; one declaration serves both, so clang's missing-override check is off here.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  CORVEXA_VARIANT_NEW_OPERATIONS(CORVEXA_VARIANT_DECLARE_NEW)
#ifdef __clang__
#pragma clang diagnostic pop
#endif
#undef CORVEXA_VARIANT_DECLARE_BASE
#undef CORVEXA_VARIANT_DECLARE_NEW

  bool InAnalogMode() const { return m_bAnalogMode; }
  // The guide-entry callback, for the halves' guide events.
  void DeliverEpgEntry(CEpgEntry* entry) const {
    if (m_pfnEpgCallback) m_pfnEpgCallback(entry, m_pEpgContext);
  }
  IGraphMasterAnalogGraph* AnalogGraph() const { return m_pAnalogHalf ? m_pAnalogHalf->Graph() : nullptr; }
  IGraphMasterDigitalGraph* DigitalGraph() const { return m_pDigitalHalf ? m_pDigitalHalf->Graph() : nullptr; }

 protected:
  // What the halves know of the device; declared first so that it outlives them.
  DeviceContext m_ctx;
  // The halves a class is made of; set by its constructor.
  std::unique_ptr<AnalogHalf> m_pAnalogHalf;
  std::unique_ptr<DigitalHalf> m_pDigitalHalf;

 private:
  const RouteRow* Row(Op op) const;
  DeviceHalf* HalfFor(const RouteRow* row, BOOL flag = 0);
  bool UsesAnalog() const { return m_bAnalogMode && AnalogGraph(); }
  void ReleaseHalves();
  bool IsAnalogType(INT type) const;

  const ClassRules& m_rules;
  bool m_bAnalogMode;
};

}  // namespace KORVAN::DEVICE
