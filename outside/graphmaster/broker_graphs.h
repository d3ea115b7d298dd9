// The graph objects the broker hands out to the device core: its analog and digital objects wrap
// the graph library's (made by class id through the COM layer), unpacking the device's filter
// block into the library's initialisation and passing every other call through.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <mutex>
#include <string>

#include "interfaces/analog_graph_interfaces.h"
#include "interfaces/digital_graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "outside/camodule/virtual_cam_control.h"
#include "outside/camodule/virtual_cam_slots.h"
#include "outside/graphmaster/virtual_cable_scan.h"
#include "outside/graphmaster/rds_control.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

// The names the broker handed out with a filter block, found again by its first filter.
struct BrokerBlockNames {
  std::string name;  // the card's name
  std::string path;  // what the card is identified by
};
void RememberBrokerBlock(IBaseFilter* first, const BrokerBlockNames& names);
BrokerBlockNames BrokerBlockNamesOf(IBaseFilter* first);

class CGraphMasterAnalog : public ComObject<IGraphMasterAnalogGraph, IGraphMasterAnalogGraphEx> {
 public:
  // Asks the graph library for its analog object; `Created()` tells whether it answered.
  CGraphMasterAnalog();
  HRESULT Created() const { return created_; }

  HRESULT AnalogReserved0() override { return E_NOTIMPL; }
  HRESULT InitializeEx(IBaseFilter** filters) override { return Initialize(filters, false); }
  HRESULT UnInitialize() override;
  HRESULT PreviewMode(INT inputType, INT third, BOOL is525Line, BOOL graphAudio) override {
    return graph_->PreviewMode(inputType, third, is525Line, graphAudio);
  }
  HRESULT RecordMode(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, INT splitSize,
                     GraphNarrowRecordBlock block, INT zero) override;
  HRESULT TimeshiftMode(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, GraphNarrowRecordBlock block,
                        GraphTimeShiftSettings settings) override;
  HRESULT CloseVideo() override { return graph_->CloseVideo(); }
  HRESULT GetInterface(REFIID iid, void** out) override;
  HRESULT AnalogReserved1() override { return E_NOTIMPL; }
  HRESULT AnalogReserved2() override { return E_NOTIMPL; }
  HRESULT InitializeEx2(IBaseFilter** filters) override { return Initialize(filters, true); }
  HRESULT RecordModeEx(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, INT splitSize,
                       RecordFormatParams block, INT zero) override;
  HRESULT TimeshiftModeEx(INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, RecordFormatParams block,
                          GraphTimeShiftSettings settings) override;

 private:
  HRESULT Initialize(IBaseFilter** filters, bool strict);
  ComPtr<ISubAnalogGraph4> graph_;
  HRESULT created_ = E_FAIL;
  ComPtr<CRdsControl> rds_;  // the card's tuner hears RDS
};

class CGraphMasterDigital : public ComObject<IGraphMasterDigitalGraph, IGraphMasterDigitalGraph2> {
 public:
  CGraphMasterDigital();
  HRESULT Created() const { return created_; }

  HRESULT DigitalReserved0() override { return E_NOTIMPL; }
  HRESULT InitializeEx(IBaseFilter** filters) override;
  HRESULT UnInitialize() override { return graph_->UnInitialize(); }
  HRESULT PreviewMode() override { return graph_->PreviewMode(); }
  HRESULT RecordMode(GraphNarrowRecordBlock block, INT splitSize, INT zero) override;
  HRESULT TimeshiftMode(GraphTimeShiftSettings settings, const char* path) override;
  HRESULT CloseVideo() override { return graph_->CloseVideo(); }
  HRESULT GetInterface(REFIID iid, void** out) override;
  HRESULT DigitalReserved1() override { return E_NOTIMPL; }
  HRESULT DigitalReserved2() override { return E_NOTIMPL; }
  // The digital object has one initialisation; the later slot reaches it too.
  HRESULT InitializeEx2(IBaseFilter** filters) override { return InitializeEx(filters); }
  HRESULT RecordModeEx(RecordFormatParams block, INT splitSize, INT zero) override;
  HRESULT TimeshiftModeEx(GraphTimeShiftSettings settings, const WCHAR* path) override;

  // The virtual CAM of the card the object was initialised for (null when it has none).
  CVirtualCamSlots* Cam() const { return cam_.Get(); }

 private:
  ComPtr<ISubDigitalGraph3> graph_;
  HRESULT created_ = E_FAIL;
  // Answers the plain CA interface and the dual-CAM setting, which the library refuses.
  ComPtr<CVirtualCamSlots> cam_;
  // The module callbacks of the card's CAM when the library has no CA control for the card.
  ComPtr<CVirtualCamControl> camControl_;
  // The cable blind scan of a virtual card with cable multiplexes, which the library lacks.
  ComPtr<CVirtualCableScan> cableScan_;
};

CORVEXA_EXPORT_END
