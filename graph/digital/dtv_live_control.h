// The digital object's live controls (ILiveControl, 2 and 3 on one sub-object): still pictures,
// overscan, colour through the renderer or the maker's decoder, overlay, aspect, hardware
// decoding, video information and mute. With a time-shift playback object the calls go to it.
#pragma once

#include "interfaces/graph_feature_interfaces.h"
#include "platform/dshow/core/evr_interfaces.h"

class CDTVBuildGraph;
struct IPin;

// An EVR value range in hundredths (the host's unit): the step at least 1 in magnitude, the ends
// moved inside the true range by a step where rounding took them past it, the default clamped.
struct HundredthsRange {
  LONG minimum, maximum, step, defaultValue;
};
HundredthsRange EvrRangeInHundredths(const DXVA2_ValueRange& range);
// A hundredths value as the EVR's 16.16 fixed point, and back (rounded half away from zero).
DXVA2_Fixed32 HundredthsToFixed(LONG value);
LONG FixedToHundredths(DXVA2_Fixed32 value);

class CDtvLiveControl final : public ILiveControl3 {
 public:
  explicit CDtvLiveControl(CDTVBuildGraph& graph) : m_graph(graph) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

#define CORVEXA_LIVE_SLOT(name, params) HRESULT name params override;
  CORVEXA_ILIVECONTROL_SLOTS(CORVEXA_LIVE_SLOT)
  CORVEXA_ILIVECONTROL2_SLOTS(CORVEXA_LIVE_SLOT)
  CORVEXA_ILIVECONTROL3_SLOTS(CORVEXA_LIVE_SLOT)
#undef CORVEXA_LIVE_SLOT

  // The stored overscan margins applied again to the renderer in use (a new renderer or window
  // shows the whole frame).
  HRESULT ReapplyOverscan();

 private:
  // The playback object's interface when one exists (null: none, *result unset).
  template <class I>
  bool Forwarded(REFIID iid, HRESULT* result, I** face);
  HRESULT NotStopped();
  HRESULT OverlayPin(IPin** pin);
  HRESULT StillPicture(int slot, BYTE** image, const char* path, LPCWSTR widePath);
  HRESULT ColourRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue, LONG* flags);
  HRESULT ColourValue(LONG property, LONG* value, LONG* flags);
  HRESULT Overscan(UINT top, UINT left, UINT bottom, UINT right, bool uniform);

  CDTVBuildGraph& m_graph;
};
