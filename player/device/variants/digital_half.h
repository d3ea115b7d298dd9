// The digital common part: the broker's digital graph object, its graph settings and the colour
// ranges read from it. The DVB-T and ATSC halves add their program control and guide.
#pragma once

#include "player/device/variants/device_half.h"
#include "player/device/variants/graph_call.h"

namespace KORVAN::DEVICE {

class DigitalHalf : public DeviceHalf {
 public:
  using DeviceHalf::DeviceHalf;
  ~DigitalHalf() override { ReleaseGraph(); }

  IGraphMasterDigitalGraph* Graph() const { return m_pDigital; }
  // Creates the graph object; false (and no object) when the broker refuses it.
  bool Create();
  // Initialises the created object; a failing object stays until Uninitialize.
  virtual bool Initialize(IBaseFilter** filters);
  virtual void Uninitialize();
  // The current digital input (5 DVB-T, 7 DVB-C, 8 ATSC, 10 DMB-TH); false when unknown.
  virtual bool CurrentInput(INT* type) = 0;
  // The digital input the device was set to; only a half serving two delivery families keeps it.
  virtual void SelectInput(INT) {}

  BOOL SetTimeshiftMode(INT mode) override;
  BOOL SetVideoRender(INT choice) override;
  BOOL SetOSDMode(INT mode) override;
  // Conditional access through the graph's CA control; slots and choices go as bytes.
  BOOL ZelkCaInit() override;
  BOOL ZelkCaClose() override;
  BOOL ZelkCaSetStatusCallback(ZelkCaCallback callback, INT user) override;
  BOOL ZelkCaEnterMenu(INT slot) override;
  BOOL ZelkCaCloseMenu(INT slot) override;
  BOOL ZelkCaSendCurrentAnswerText(INT slot, const char* text, INT length) override;
  BOOL ZelkCaSendSelectedChoice(INT slot, INT choice) override;
  BOOL ZelkCaSetMmiDataCallback(ZelkCaCallback callback, INT user) override;
#define CORVEXA_DIGITAL_CA_DECLARE(op, method, params, args, values) BOOL method params override;
  CORVEXA_VARIANT_CA_OPERATIONS(CORVEXA_DIGITAL_CA_DECLARE)
#undef CORVEXA_DIGITAL_CA_DECLARE
  // Stream mute of the main program and of the sub-programs; "[ENTRY]<name>" on entry and
  // "<name>(bResult=%d)" once the interface was handed out.
  BOOL DTVSetStreamMute(BOOL mute) override;
  BOOL DTVGetStreamMute(INT* mute) override;
  BOOL DTVSetSubStreamMute(INT index, BOOL mute) override;
  BOOL DTVGetSubStreamMute(INT index, INT* mute) override;
  // H.264 record capabilities of this half's graph object.
  BOOL GetH264SupportProfile(INT analog, INT a, INT* b, INT* c, INT* d) override;
  BOOL GetH264SupportFormat(INT analog, INT standard, INT profile, INT level, INT* m1, INT* m2, INT* m3, INT* m4,
                            INT* m5, INT* m6, INT* m7, INT* m8, INT* m9) override;
  BOOL IsH264SupportFormat(INT analog, INT standard, INT profile, INT level, INT x1, INT x2, INT x3, INT x4, INT x5,
                           INT x6, INT x7, INT x8, INT x9) override;
  BOOL GetH264SupportFormatEx(INT analog, INT source, INT standard, INT profile, INT level, INT* m1, INT* m2,
                              INT* m3, INT* m4, INT* m5, INT* m6, INT* m7, INT* m8, INT* m9) override;
  BOOL IsH264SupportFormatEx(INT analog, INT source, INT standard, INT profile, INT level, INT x1, INT x2, INT x3,
                             INT x4, INT x5, INT x6, INT x7, INT x8, INT x9) override;
  BOOL GetH264SupportParamEx(INT analog, INT source, INT* a, INT* b, INT* c, INT* d) override;
  // Sub-programs (several programs of the multiplex shown at once); 1 only on S_OK.
  BOOL IsSupport1TMP() override;
  BOOL Get1TMPAudioPID(INT sub, INT index, INT* pid, INT* type, WCHAR* language) override;
  BOOL Set1TMPVideoDestPos(INT sub, RECT rect) override;
#define CORVEXA_DIGITAL_SUBPROGRAM_DECLARE(X, name, params, args) BOOL name params override;
  CORVEXA_VARIANT_SUBPROGRAM_PASS(_, CORVEXA_DIGITAL_SUBPROGRAM_DECLARE)
#undef CORVEXA_DIGITAL_SUBPROGRAM_DECLARE
  CORVEXA_VARIANT_GRAPH_FEATURES_DECLARE
  // The digital graph's ranges, once per renderer kind. A temporary preview that cannot start
  // answers 0 and keeps the graph object: dropping it left the device digitally dead.
  BOOL InitColorControlRange(INT rendererChoice) override;

 protected:
  void ReleaseGraph();
  template <class F>
  BOOL StreamMute(const char16_t* name, F&& call);

  IGraphMasterDigitalGraph* m_pDigital = nullptr;
  bool m_bOverlayRangesRead = false;
  bool m_bDefaultRangesRead = false;
  bool m_bEvrRangesRead = false;
};

}  // namespace KORVAN::DEVICE
