// The analog object's interface map: one table, walked top to bottom by QueryInterface. The
// object's own rows come first, then those of its base part; the first match wins.
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "graph/core/nvidia_check.h"

namespace {

// The condition on a row. Applies evaluates it anew at every query, so it is a runtime test and
// not a property fixed when the object is made.
enum class When {
  Always,
  Card2dTo3d,  // card models 600 to 799
  NvidiaVGA,   // an NVIDIA card drives a display
};

// One line of the map. The row needs a function rather than a plain pointer because, with many
// base classes, each interface sits at its own address inside the object and only a cast on the
// real object yields it.
struct InterfaceRow {
  const IID* iid;
  IUnknown* (*face)(CATVCtrl*);
  When when;
};

template <class I>
IUnknown* Face(CATVCtrl* object) {
  return static_cast<I*>(object);
}

// ISubAnalogGraph4 is the object's identity pointer.
IUnknown* Identity(CATVCtrl* object) { return static_cast<ISubAnalogGraph4*>(object); }

// Numbered versions of an interface share the face of the newest one: IID_ILiveControl, 2 and 3
// all return ILiveControl3. This holds only as long as a newer version begins with the methods of
// the older ones. IID_IUnknown must keep returning the same pointer on every query, because COM
// clients compare it to tell objects apart. A new version needs a row of its own.
constexpr InterfaceRow kInterfaceMap[] = {
    {&IID_IAnalogFMQuickPreview, &Face<IAnalogFMQuickPreview>, When::Always},
    {&IID_IAnalogPreviewSetting, &Face<IAnalogPreviewSetting>, When::Always},
    {&IID_IAnalogSpecCtrl, &Face<IAnalogSpecCtrl>, When::Always},
    {&IID_IRecordSupportFormat, &Face<IRecordSupportFormat>, When::Always},
    {&IID_IH264RecordSupportFormat, &Face<IH264RecordSupportFormat>, When::Always},
    {&IID_IMP3RecordSupportFormat, &Face<IMP3RecordSupportFormat>, When::Always},
    {&IID_I2dTo3dCtrl, &Face<I2dTo3dCtrl>, When::Card2dTo3d},
    {&IID_IUnknown, &Identity, When::Always},
    {&IID_ISubAnalogGraph, &Face<ISubAnalogGraph4>, When::Always},
    {&IID_ISubAnalogGraph2, &Face<ISubAnalogGraph4>, When::Always},
    {&IID_ISubAnalogGraph3, &Face<ISubAnalogGraph4>, When::Always},
    {&IID_ISubAnalogGraph4, &Face<ISubAnalogGraph4>, When::Always},
    {&IID_IBaseGraph, &Face<IBaseGraph>, When::Always},
    {&IID_IBaseVideoCtrl, &Face<IBaseVideoCtrl>, When::Always},
    {&IID_ILiveControl, &Face<ILiveControl3>, When::Always},
    {&IID_ILiveControl2, &Face<ILiveControl3>, When::Always},
    {&IID_ILiveControl3, &Face<ILiveControl3>, When::Always},
    {&IID_IAnalogControl, &Face<IAnalogControl3>, When::Always},
    {&IID_IAnalogControl2, &Face<IAnalogControl3>, When::Always},
    {&IID_IAnalogControl3, &Face<IAnalogControl3>, When::Always},
    {&IID_IPowerBroadcastCtrl, &Face<IPowerBroadcastCtrl>, When::Always},
    {&IID_IBaseEVRControl, &Face<IBaseEVRControl>, When::Always},
    {&IID_ITimeshiftControl, &Face<ITimeshiftControl>, When::Always},
    {&IID_IClosedCaptionControl, &Face<IClosedCaptionControl3>, When::Always},
    {&IID_IClosedCaptionControl2, &Face<IClosedCaptionControl3>, When::Always},
    {&IID_IClosedCaptionControl3, &Face<IClosedCaptionControl3>, When::Always},
    {&IID_ITeletextControl, &Face<ITeletextControl>, When::Always},
    {&IID_ITeletextPageControl, &Face<ITeletextPageControl3>, When::Always},
    {&IID_ITeletextPageControl2, &Face<ITeletextPageControl3>, When::Always},
    {&IID_ITeletextPageControl3, &Face<ITeletextPageControl3>, When::Always},
    {&IID_IAtvVChip, &Face<IAtvVChip>, When::Always},
    {&IID_INetStreamingSupportFormat, &Face<INetStreamingSupportFormat>, When::Always},
    {&IID_INetStreamCtrl, &Face<INetStreamCtrl>, When::Always},
    {&IID_IRecordControl, &Face<IRecordControl2>, When::Always},
    {&IID_IRecordControl2, &Face<IRecordControl2>, When::Always},
    {&IID_I3PartyCodec, &Face<I3PartyCodec>, When::Always},
    {&IID_IWMFormat, &Face<IWMFormat>, When::Always},
    {&IID_IGraphFilterInfo, &Face<IGraphFilterInfo>, When::Always},
    {&IID_IGraphFilterSetting, &Face<IGraphFilterSetting2>, When::Always},
    {&IID_IGraphFilterSetting2, &Face<IGraphFilterSetting2>, When::Always},
    {&IID_IOSDCtrl, &Face<IOSDCtrl>, When::Always},
    {&IID_IAtvAudioRenderCfg, &Face<IAtvAudioRenderCfg>, When::Always},
    {&IID_IDeinterlaceCtrl, &Face<IDeinterlaceCtrl>, When::Always},
    {&IID_IAudioEffectCtrl, &Face<IAudioEffectCtrl>, When::Always},
    {&IID_IZoomingSetting, &Face<IZoomingSetting>, When::Always},
    {&IID_IVideoEnhancementCtrl, &Face<IVideoEnhancementCtrl>, When::Always},
    {&IID_IZelkPlugInCtrl, &Face<IZelkPlugInCtrl2>, When::Always},
    {&IID_IZelkPlugInCtrl2, &Face<IZelkPlugInCtrl2>, When::Always},
    {&IID_IATVPlugInCtrl, &Face<IATVPlugInCtrl>, When::Always},
    {&IID_IPlugInCallback, &Face<IPlugInCallback>, When::Always},
    {&IID_I3dVideoCtrl, &Face<I3dVideoCtrl2>, When::NvidiaVGA},
    {&IID_I3dVideoCtrl2, &Face<I3dVideoCtrl2>, When::Always},
    {&IID_IVideoUpScaling, &Face<IVideoUpScaling>, When::Always},
    {&IID_IATVStreamCtrl, &Face<IATVStreamCtrl>, When::Always},
    {&IID_IAnalogVideoQualityControl, &Face<IAnalogVideoQualityControl>, When::Always},
    {&IID_IGraphDeviceAPISetting, &Face<IGraphDeviceAPISetting>, When::Always},
    {&IID_IDeviceVolumeControl, &Face<IDeviceVolumeControl>, When::Always},
    {&IID_ISensitivityCtrl, &Face<ISensitivityCtrl>, When::Always},
    {&IID_IAudioInputCtrl, &Face<IAudioInputCtrl>, When::Always},
};

// Called only after the IID of a row has matched, so the graphics card check and its log lines
// cost nothing for queries about other interfaces.
bool Applies(When when, const CATVCtrl& object) {
  switch (when) {
    case When::Always:
      return true;
    case When::Card2dTo3d:
      // Both ends are included: 600 and 799 pass, 599 and 800 do not. The model is read at the
      // time of the query, so the answer follows the current value of m_nCardModelId.
      return object.m_nCardModelId >= 600 && object.m_nCardModelId <= 799;
    case When::NvidiaVGA: {
      LogMessage(0, "[CATVBaseGraph][QueryInterface][DEBUG] CheckNvidiaVGA");
      // The result is not kept here; each query for such a row runs the check again. Only
      // IID_I3dVideoCtrl carries this condition, while IID_I3dVideoCtrl2 is answered without it.
      const bool found = CheckNvidiaVGA();
      LogMessage(0, found ? "[CATVBaseGraph][QueryInterface][DEBUG] CheckNvidiaVGA succeed"
                          : "[CATVBaseGraph][QueryInterface][DEBUG] CheckNvidiaVGA Failed");
      return found;
    }
  }
  // Reached only by a value outside the enum; such a row is refused.
  return false;
}

}  // namespace

// The output is cleared before the walk, so a caller that gets E_NOINTERFACE also finds a null
// pointer.
HRESULT CATVCtrl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const InterfaceRow& row : kInterfaceMap) {
    // The IID is compared first and the condition only on a match. A refused condition continues
    // the walk instead of ending it, but as no IID is listed twice it comes out as E_NOINTERFACE.
    if (*row.iid != riid || !Applies(row.when, *this)) continue;
    IUnknown* face = row.face(this);
    // The reference is added through the very pointer that is returned, and it belongs to the
    // caller, who must release it.
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// True for the four versions of the analog graph interface only. IID_IUnknown is not counted,
// although the map answers it with the same pointer.
bool CATVCtrl::IsFamilyIdentifier(REFIID riid) const {
  return riid == IID_ISubAnalogGraph || riid == IID_ISubAnalogGraph2 || riid == IID_ISubAnalogGraph3 ||
         riid == IID_ISubAnalogGraph4;
}
