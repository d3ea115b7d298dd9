// The digital object on a card of the virtual catalogue, as a host opens it: the classes its
// live-TV and time-shift chains are built of, the card bound by name, a DVB-T scan run until the
// program list is parsed, and its video renderer found whichever kind the chain chose.
#pragma once

#include <gtest/gtest.h>

#include "graph/digital/cdtvctrl.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cteletextfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "outside/tsdump/ts_dump_filter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/tuned_device.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/eventually.h"
#include "platform/win32/utf.h"
#include "tools/digital_stand_ins.h"

namespace digital_rig {

// The real decoders, renderers and Wave Effect, the card's classes, the maker's filters and the
// time-shift chain's multiplexer and buffer; `teletext` adds the Teletext Filter.
inline void RegisterClasses(bool teletext) {
  ASSERT_EQ(RegisterStockClassObjects(), S_OK);
  ASSERT_EQ(RegisterBdaClassObjects(), S_OK);
  ASSERT_EQ(RegisterRendererClasses(), S_OK);
  ASSERT_EQ(RegisterDecoderFilters(), S_OK);
  if (teletext) ASSERT_EQ(RegisterTeletextFilter(), S_OK);
  ASSERT_EQ(RegisterTSDumpFilter(), S_OK);
  ASSERT_EQ(RegisterPsiParserFilter(), S_OK);
  // The real Wave Effect before the maker library, which would serve a recording stand-in.
  ASSERT_EQ(RegisterWaveEffectFilter(), S_OK);
  ASSERT_EQ(RegisterMakerFilters(), S_OK);
  ASSERT_EQ(RegisterRecordClassObjects(), S_OK);
  ASSERT_EQ(RegisterCompressorClasses(), S_OK);
  ASSERT_EQ(RegisterRecordingFilters(), S_OK);
  RegisterDigitalStandIns();
}

// A new object initialised on the catalogue's card named `card`.
inline void Initialize(const char* card, CDTVCtrl** graph) {
  ComPtr<IBaseFilter> device;
  for (auto& [name, moniker] : ListTunerCards())
    if (Utf16ToUtf8(name) == card) moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device));
  ASSERT_TRUE(device) << card;
  *graph = new CDTVCtrl;
  ASSERT_EQ((*graph)->InitializeEx(nullptr, device.Get(), card, nullptr), S_OK) << card;
}

// The object running on the DVB-T multiplex at `frequency` until its program list is parsed.
inline void ScanDvbt(CDTVCtrl* graph, LONG frequency) {
  DVBTProgramInfoWEx scan{};
  scan.Frequency = frequency;
  scan.BandWidth = 8;
  scan.ONID = scan.TSID = scan.SID = 9;
  ASSERT_EQ(graph->SetDVBTProgram(scan), S_OK);
  graph->Run();
  ASSERT_TRUE(Eventually([&] {
    BOOL ok = FALSE;
    return SUCCEEDED(graph->IsParsingProgramOK(&ok)) && ok;
  }, 30000)) << frequency;
}

// The chain's video renderer, whichever of the four it is.
inline IBaseFilter* VideoRendererFilter(CDTVCtrl* graph) {
  for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
    if (IBaseFilter* f = graph->ChainFilter(role)) return f;
  return nullptr;
}

// The object stopped, its video closed and released.
inline void Close(CDTVCtrl** graph) {
  if (*graph == nullptr) return;
  (*graph)->Stop();
  (*graph)->CloseVideo();
  (*graph)->UnInitialize();
  (*graph)->Release();
  *graph = nullptr;
}

}  // namespace digital_rig
