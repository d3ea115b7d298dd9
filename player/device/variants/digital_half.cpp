/*
 * Carries out a digital tuner's player operations on one COM graph object, held in m_pDigital.
 * Create has to come first, then Initialize; Uninitialize shuts the graph down and drops it, after
 * which Create can make a new one. A typical operation asks the graph for the feature interface it
 * needs, makes one call on it and turns the outcome into 1 or 0. InitColorControlRange does more:
 * it may start a preview, reads the colour ranges and stores them on the card, using the three
 * range flags to avoid reading them again.
 */
#include "player/device/variants/digital_half.h"

#include "interfaces/digital_feature_interfaces.h"
#include "interfaces/dvbc_blind_scan.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "platform/com/combase.h"
#include "player/device/device_state.h"
#include "player/device/variants/graph_call.h"
#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {

// COM must already be initialised on the calling thread. Call this with no graph held, because the
// pointer is overwritten without a Release.
bool DigitalHalf::Create() {
  if (CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterDigitalGraph,
                       reinterpret_cast<void**>(&m_pDigital)) < 0 ||
      !m_pDigital) {
    // Other methods take a non-null m_pDigital to mean a usable graph, so a refused creation has
    // to leave it null.
    m_pDigital = nullptr;
    return false;
  }
  return true;
}

bool DigitalHalf::Initialize(IBaseFilter** filters) { return m_pDigital && m_pDigital->InitializeEx(filters) >= 0; }

// UnInitialize has to run while the reference is still held, so the release comes second. The
// destructor calls ReleaseGraph alone and does not uninitialise.
void DigitalHalf::Uninitialize() {
  if (m_pDigital) m_pDigital->UnInitialize();
  ReleaseGraph();
}

// Clearing the pointer makes a second call do nothing, which matters because the destructor calls
// this again after Uninitialize.
void DigitalHalf::ReleaseGraph() {
  if (m_pDigital) m_pDigital->Release();
  m_pDigital = nullptr;
}

// The body of this template stands only here, so its callers belong in this source file. The name
// is used for the trace text alone and does not select the call.
template <class F>
BOOL DigitalHalf::StreamMute(const char16_t* name, F&& call) {
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"[ENTRY]%s", name);
  const Asked a = Ask<IDTVStreamCtrl>(m_pDigital, IID_IDTVStreamCtrl, std::forward<F>(call));
  // Without the interface no call was made, so there is no result to trace.
  if (!a.obtained) return 0;
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"%s(bResult=%d)", name, a.ok() ? 1 : 0);
  return a.ok();
}
BOOL DigitalHalf::DTVSetStreamMute(BOOL mute) {
  return StreamMute(u"DTVSetStreamMute", [&](IDTVStreamCtrl* c) { return c->DTVSetStreamMute(mute); });
}
// The return value says whether the query worked; the mute state itself arrives through the
// pointer.
BOOL DigitalHalf::DTVGetStreamMute(INT* mute) {
  return StreamMute(u"DTVGetStreamMute", [&](IDTVStreamCtrl* c) { return c->DTVGetStreamMute(mute); });
}
BOOL DigitalHalf::DTVSetSubStreamMute(INT index, BOOL mute) {
  return StreamMute(u"DTVSetSubStreamMute", [&](IDTVStreamCtrl* c) { return c->DTVSetSubStreamMute(index, mute); });
}
BOOL DigitalHalf::DTVGetSubStreamMute(INT index, INT* mute) {
  return StreamMute(u"DTVGetSubStreamMute", [&](IDTVStreamCtrl* c) { return c->DTVGetSubStreamMute(index, mute); });
}

// Writes one forwarding method for each entry of the sub-program list. The header declares from
// the same list, so an entry added there gets both its declaration and its body. The args of an
// entry carry their own parentheses: name Foo with args (sub) becomes p->Foo(sub).
#define CORVEXA_DIGITAL_SUBPROGRAM_DEFINE(X, name, params, args)                                        \
  BOOL DigitalHalf::name params {                                                                      \
    return Ask<IDTVSubProgram2>(m_pDigital, IID_IDTVSubProgram2, [&](IDTVSubProgram2* p) { return p->name args; }) \
        .sok();                                                                                        \
  }
CORVEXA_VARIANT_SUBPROGRAM_PASS(_, CORVEXA_DIGITAL_SUBPROGRAM_DEFINE)
#undef CORVEXA_DIGITAL_SUBPROGRAM_DEFINE

CORVEXA_VARIANT_H264_DEFINE(DigitalHalf, m_pDigital)
CORVEXA_VARIANT_GRAPH_FEATURES_DEFINE(DigitalHalf, m_pDigital)
#define CORVEXA_DIGITAL_OSD(X, name, params, args, words) CORVEXA_VARIANT_OSD_DEFINE(DigitalHalf, m_pDigital, name, params, words)
CORVEXA_VARIANT_OSD_CALLS(CORVEXA_DIGITAL_OSD, _)
#undef CORVEXA_DIGITAL_OSD

BOOL DigitalHalf::IsSupport1TMP() {
  // Being handed the interface is the whole test. The reference it brings is given back at once,
  // as nothing is called on it.
  IDTVSubProgram2* p = nullptr;
  if (!m_pDigital || m_pDigital->GetInterface(IID_IDTVSubProgram2, reinterpret_cast<void**>(&p)) < 0 || !p) return 0;
  p->Release();
  return 1;
}

// The language comes as up to 10 bytes of 8-bit text; at most 4 wide characters are handed on.
BOOL DigitalHalf::Get1TMPAudioPID(INT sub, INT index, INT* pid, INT* type, WCHAR* language) {
  char code[10] = {};
  const Asked a = Ask<IDTVSubProgram2>(m_pDigital, IID_IDTVSubProgram2, [&](IDTVSubProgram2* p) {
    return p->Get1TMPAudioPID(sub, index, pid, type, reinterpret_cast<BYTE*>(code));
  });
  // The language buffer is written only after success, so a failed query leaves it as the caller
  // had it.
  if (!a.sok()) return 0;
  LanguageCodeInto(code, language);
  return 1;
}

// The rectangle is passed on as its four edges, not as a size: left 100, top 50, right 420, bottom
// 230 goes out as those numbers, not with a width of 320 and a height of 180.
BOOL DigitalHalf::Set1TMPVideoDestPos(INT sub, RECT rect) {
  return Ask<IDTVSubProgramVideoCtrl>(m_pDigital, IID_IDTVSubProgramVideoCtrl, [&](IDTVSubProgramVideoCtrl* v) {
           return v->Set1TMPVideoDestPos(sub, rect.left, rect.top, rect.right, rect.bottom);
         }).sok();
}

BOOL DigitalHalf::SetTimeshiftMode(INT mode) { return SetTimeshiftModeOn(m_pDigital, mode); }
BOOL DigitalHalf::SetVideoRender(INT choice) { return SetVideoRenderOn(m_pDigital, choice); }
BOOL DigitalHalf::SetOSDMode(INT mode) { return SetOSDModeOn(m_pDigital, mode); }

// The interface is asked for again on each call. This class keeps no IZelkCaCtrl pointer, so there
// is none to clear when the graph is released.
template <class F>
static BOOL Ca(IGraphMasterDigitalGraph* graph, F&& call) {
  return Ask<IZelkCaCtrl>(graph, IID_IZelkCaCtrl, std::forward<F>(call)).ok();
}
BOOL DigitalHalf::ZelkCaInit() { return Ca(m_pDigital, [](IZelkCaCtrl* c) { return c->ZelkCaInit(); }); }
BOOL DigitalHalf::ZelkCaClose() { return Ca(m_pDigital, [](IZelkCaCtrl* c) { return c->ZelkCaClose(); }); }
// Neither value is stored here, so the callback has to stay valid for as long as the CA control
// may use it. The user value is a 32-bit INT, too narrow for a 64-bit pointer.
BOOL DigitalHalf::ZelkCaSetStatusCallback(ZelkCaCallback callback, INT user) {
  return Ca(m_pDigital, [&](IZelkCaCtrl* c) { return c->ZelkCaSetStatusCallback(callback, user); });
}
// The cast keeps the low 8 bits, so slots must lie within 0 to 255; 256 would arrive as 0.
BOOL DigitalHalf::ZelkCaEnterMenu(INT slot) {
  return Ca(m_pDigital, [&](IZelkCaCtrl* c) { return c->ZelkCaEnterMenu(static_cast<BYTE>(slot)); });
}
BOOL DigitalHalf::ZelkCaCloseMenu(INT slot) {
  return Ca(m_pDigital, [&](IZelkCaCtrl* c) { return c->ZelkCaCloseMenu(static_cast<BYTE>(slot)); });
}
// The length also travels as one byte, which limits a text to 255 characters; 300 would arrive as
// 44.
BOOL DigitalHalf::ZelkCaSendCurrentAnswerText(INT slot, const char* text, INT length) {
  return Ca(m_pDigital, [&](IZelkCaCtrl* c) {
    return c->ZelkCaSendCurrentAnswerText(static_cast<BYTE>(slot), text, static_cast<BYTE>(length));
  });
}
BOOL DigitalHalf::ZelkCaSendSelectedChoice(INT slot, INT choice) {
  return Ca(m_pDigital, [&](IZelkCaCtrl* c) {
    return c->ZelkCaSendSelectedChoice(static_cast<BYTE>(slot), static_cast<BYTE>(choice));
  });
}
BOOL DigitalHalf::ZelkCaSetMmiDataCallback(ZelkCaCallback callback, INT user) {
  return Ca(m_pDigital, [&](IZelkCaCtrl* c) { return c->ZelkCaSetMmiDataCallback(callback, user); });
}

// Counterpart of Ca for ISnakeCaCtrl, whose operations take no slot. Their declarations come from
// the CA operation list in the header, so an operation added to that list needs a body here.
template <class F>
static BOOL Plain(IGraphMasterDigitalGraph* graph, F&& call) {
  return Ask<ISnakeCaCtrl>(graph, IID_ISnakeCaCtrl, std::forward<F>(call)).ok();
}
BOOL DigitalHalf::SnakeCaInit() { return Plain(m_pDigital, [](ISnakeCaCtrl* c) { return c->SnakeCaInit(); }); }
BOOL DigitalHalf::SnakeCaClose() { return Plain(m_pDigital, [](ISnakeCaCtrl* c) { return c->SnakeCaClose(); }); }
// The pointer goes through without a type or a size, so the caller must supply the record layout
// the interface expects.
BOOL DigitalHalf::SnakeCaIoCtl(void* status) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaIoCtl(status); });
}
BOOL DigitalHalf::SnakeCaMmiCtl(void* status) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaMmiCtl(status); });
}
BOOL DigitalHalf::SnakeCaSystemId(INT* id) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaSystemId(id); });
}
BOOL DigitalHalf::SnakeCaCloseMmi() { return Plain(m_pDigital, [](ISnakeCaCtrl* c) { return c->SnakeCaCloseMmi(); }); }
BOOL DigitalHalf::SnakeCaDisplay(void* display) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaDisplay(display); });
}
BOOL DigitalHalf::SnakeCaEnterMenu() { return Plain(m_pDigital, [](ISnakeCaCtrl* c) { return c->SnakeCaEnterMenu(); }); }
// No length goes along with the text, unlike in the Zelk call, and the flag is narrowed to one
// byte.
BOOL DigitalHalf::SnakeCaSendCurrentAnswerText(const char* text, INT flag) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaSendCurrentAnswerText(text, static_cast<BYTE>(flag)); });
}
BOOL DigitalHalf::SnakeCaSetDisplayAck() {
  return Plain(m_pDigital, [](ISnakeCaCtrl* c) { return c->SnakeCaSetDisplayAck(); });
}
BOOL DigitalHalf::SnakeCaGetDisplayAck(INT* ack) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaGetDisplayAck(ack); });
}
BOOL DigitalHalf::SnakeCaSendSelectedChoice(INT choice) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaSendSelectedChoice(static_cast<BYTE>(choice)); });
}
BOOL DigitalHalf::SnakeCaSendMisc(void* record) {
  return Plain(m_pDigital, [&](ISnakeCaCtrl* c) { return c->SnakeCaSendMisc(record); });
}

// The dual-CAM operations trace their failures to the debugger output, named as below.
template <class F>
static BOOL DualCam(IGraphMasterDigitalGraph* graph, const char16_t* name, const char16_t* call, F&& f) {
  if (!graph) {
    DebugTrace(u"[Error][%s] %s\n", name, u"iDigital == NULL");
    return 0;
  }
  IDualCamSetting* dual = nullptr;
  // Only S_OK is accepted here, whereas IsSupport1TMP takes any non-negative result.
  if (graph->GetInterface(IID_IDualCamSetting, reinterpret_cast<void**>(&dual)) != S_OK || !dual) {
    DebugTrace(u"[Error][%s] Can't Find Interface [%s] \n", name, u"IDualCamSetting");
    return 0;
  }
  // A null call name means that finding the interface is already the answer, so f is not run.
  const HRESULT hr = call ? f(dual) : S_OK;
  // Released before the result is looked at, so that both the failing and the successful path give
  // the reference back.
  dual->Release();
  // Only negative results fail; S_FALSE counts as success.
  if (hr < 0) {
    DebugTrace(u"[Error][%s] %s\n", name, call);
    return 0;
  }
  return 1;
}
// The lambda is there to satisfy the template and never runs, because the call name is null.
BOOL DigitalHalf::IsSupportDualCAM() {
  return DualCam(m_pDigital, u"KORVAN::DEVICE::DigitalTV::IsSupportDualCAM", nullptr,
                 [](IDualCamSetting*) { return S_OK; });
}
BOOL DigitalHalf::SetCamStandard(INT* a, INT* b, INT* c, INT* d) {
  // The values are read through these pointers, so a null one ends the call before anything is
  // traced.
  if (!a || !b || !c || !d) return 0;
  return DualCam(m_pDigital, u"KORVAN::DEVICE::DigitalTV::SetCamStandard", u"SetCamStandard",
                 [&](IDualCamSetting* dual) { return dual->SetCamStandard(*a, *b, *c, *d); });
}
BOOL DigitalHalf::GetCamSlotsExistence(INT* slot1, INT* slot2) {
  return DualCam(m_pDigital, u"KORVAN::DEVICE::DigitalTV::GetCamSlotsExistence", u"GetCamSlotsExistence",
                 [&](IDualCamSetting* dual) { return dual->GetCamSlotsExistence(slot1, slot2); });
}

// The nine values are read from their addresses and handed on; the device reports from its own
// thread to the callback.
BOOL DigitalHalf::DvbcBlindScanW(void* callback, INT* run, INT* p1, INT* p2, INT* p3, INT* p4, INT* p5, INT* p6,
                                 INT* p7, void** context) {
  // All nine addresses are dereferenced below; the callback is passed on without a check.
  if (!run || !p1 || !p2 || !p3 || !p4 || !p5 || !p6 || !p7 || !context) return 0;
  // The callback must really have the DvbcBlindScanCallbackW signature, since the cast hides a
  // mismatch. The nine variables may go once this returns, but the callback and whatever *context
  // points to must last as long as the scan reports.
  return Ask<IDvbcBlindScan2>(m_pDigital, IID_IDvbcBlindScan2, [&](IDvbcBlindScan2* scan) {
           return scan->DvbcBlindScanW(reinterpret_cast<DvbcBlindScanCallbackW>(callback), *run, *p1, *p2, *p3, *p4,
                                       *p5, *p6, *p7, *context);
         }).ok();
}

// Only the handing out of the interface is tested, not the result of SetVideoRender. The code
// below uses m_pDigital directly and so relies on obtained being false for a null graph.
BOOL DigitalHalf::InitColorControlRange(INT rendererChoice) {
  if (!Ask<IGraphFilterSetting>(m_pDigital, IID_IGraphFilterSetting, [&](IGraphFilterSetting* s) {
         return s->SetVideoRender(rendererChoice);
       }).obtained)
    return 0;
  bool temporary = false;
  // In the blank state a preview is started just for the reading and closed again at the end.
  if (m_ctx.StateId() == kStateBlank) {
    if (m_pDigital->PreviewMode() < 0) return 0;
    temporary = true;
  }
  // The answer travels in this variable, because what the lambda returns is dropped.
  BOOL result = 1;
  Ask<ILiveControl>(m_pDigital, IID_ILiveControl, [&](ILiveControl* live) {
    LONG overlay = 0;
    if (live->IsOverlay(&overlay) < 0) {
      if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"InitColorControlRange::IsOverlay failed");
      result = 0;
      return S_OK;
    }
    // Choice 0 is treated as 3. Choice 1 must then coincide with an active overlay and the others
    // with none: 0 becomes 3 and passes with overlay 0, but gives 0 with overlay 1.
    const INT choice = rendererChoice == 0 ? 3 : rendererChoice;
    if ((overlay == 1) != (choice == 1)) {
      result = 0;
      return S_OK;
    }
    // Without overlay, choice 4 has its own flag and the remaining choices share the default one.
    bool* read = overlay == 1 ? &m_bOverlayRangesRead : choice == 4 ? &m_bEvrRangesRead : &m_bDefaultRangesRead;
    if (*read) return S_OK;
    IBaseGraph* graph = nullptr;
    // For choice 4 the graph is run while the ranges are read. If it hands out no base graph, the
    // reading goes on without this.
    if (overlay != 1 && choice == 4 &&
        m_pDigital->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) >= 0 && graph)
      graph->Run();
    // A property the driver does not answer for is skipped, and the ranges still count as read
    // afterwards.
    for (INT property = 0; property <= 8; ++property) {
      LONG minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
      if (live->GetColorControlRange(property, &minimum, &maximum, &step, &value, &flags) < 0) continue;
      // The maximum is passed ahead of the minimum, the reverse of the order in which they were
      // read.
      m_ctx.card->SetColorRange(true, choice, property, ColorRange{1, maximum, minimum, step, value});
    }
    *read = true;
    if (graph) {
      graph->Stop();
      graph->Release();
    }
    return S_OK;
  });
  // The early returns above leave only the lambda, so a temporary preview is closed on those paths
  // too.
  if (temporary) m_pDigital->CloseVideo();
  return result;
}

}  // namespace KORVAN::DEVICE
