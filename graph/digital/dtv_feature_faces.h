// Internal to graph/digital: the tear-off faces through which the digital graph object answers
// its feature interfaces. Each face shares the object's identity and count and works on the
// object's members; its slots are declared from the interface's own slot table.
#pragma once

#include "graph/digital/cdtvbuildgraph.h"
#include "graph/digital/dtv_subprogram_chain.h"
#include "interfaces/analog_graph_interfaces.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/power_broadcast_interface.h"

// Base of the faces: it adds no reference count of its own and sends all three IUnknown calls to
// the graph. A reference taken on a face therefore keeps the graph alive, and querying a face
// reaches the same interfaces as querying the graph, as COM identity requires.
template <class I>
class DtvTearOff : public I {
 public:
  // Only binds the reference and takes no count on the graph; a face that is a part of the graph
  // and also counted it would keep it from ever reaching zero.
  explicit DtvTearOff(CDTVBuildGraph& graph) : g_(graph) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return g_.QueryInterface(riid, ppv); }
  ULONG AddRef() override { return g_.AddRef(); }
  ULONG Release() override { return g_.Release(); }

 protected:
  // A plain reference, so a face must not be used after the graph is gone.
  CDTVBuildGraph& g_;
};

// Turns one entry of a slot table into a member declaration. With override, the compiler rejects
// an entry whose name or parameters don't match a virtual of the interface.
#define DTV_FACE_SLOT(name, params) HRESULT name params override;
// Defines a face as a nested class of the graph, which gives its methods access to the graph's
// private members through g_. The name must already be declared inside CDTVBuildGraph. The
// inherited constructor takes the graph, and the variadic part is the text of the slot
// declarations.
#define DTV_FACE(Face, Interface, ...)                               \
  class CDTVBuildGraph::Face final : public DtvTearOff<Interface> {  \
   public:                                                           \
    using DtvTearOff::DtvTearOff;                                    \
    __VA_ARGS__                                                      \
  };

// A versioned interface needs the slot table of each version it builds on, here three for
// IClosedCaptionControl3. If a table were left out, its pure virtual slots would stay
// unimplemented and the face would be abstract, so FeatureFaces could not hold it as a member.
DTV_FACE(CaptionFace, IClosedCaptionControl3, CORVEXA_ICLOSEDCAPTIONCONTROL_SLOTS(DTV_FACE_SLOT)
             CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS(DTV_FACE_SLOT) CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS(DTV_FACE_SLOT))
DTV_FACE(TeletextFace, ITeletextControl, CORVEXA_ITELETEXTCONTROL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(TeletextPageFace, ITeletextPageControl3, CORVEXA_ITELETEXTPAGECONTROL_SLOTS(DTV_FACE_SLOT)
             CORVEXA_ITELETEXTPAGECONTROL2_SLOTS(DTV_FACE_SLOT) CORVEXA_ITELETEXTPAGECONTROL3_SLOTS(DTV_FACE_SLOT))
DTV_FACE(SubtitleFace, IDVBSubtitleControl, CORVEXA_IDVBSUBTITLECONTROL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(MhegFace, IMHEGControl, CORVEXA_IMHEGCONTROL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(WMFormatFace, IWMFormat, CORVEXA_IWMFORMAT_SLOTS(DTV_FACE_SLOT))
DTV_FACE(FilterInfoFace, IGraphFilterInfo, CORVEXA_IGRAPHFILTERINFO_SLOTS(DTV_FACE_SLOT))
DTV_FACE(SettingFace, IGraphFilterSetting2, CORVEXA_IGRAPHFILTERSETTING_SLOTS(DTV_FACE_SLOT)
             CORVEXA_IGRAPHFILTERSETTING2_SLOTS(DTV_FACE_SLOT))
DTV_FACE(OsdFace, IOSDCtrl, CORVEXA_IOSDCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(PowerFace, IPowerBroadcastCtrl, HRESULT ProcessResume() override; HRESULT ProcessSuspend() override;)
DTV_FACE(AudioEffectFace, IAudioEffectCtrl, CORVEXA_IAUDIOEFFECTCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(SubAudioEffectFace, ISubProgramAudioEffectCtrl, CORVEXA_ISUBPROGRAMAUDIOEFFECTCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(NetStreamFace, INetStreamCtrl, CORVEXA_INETSTREAMCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(NetFormatFace, INetStreamingSupportFormat, CORVEXA_INETSTREAMINGSUPPORTFORMAT_SLOTS(DTV_FACE_SLOT))
DTV_FACE(AC3Face, IAC3AudioCfg, CORVEXA_IAC3AUDIOCFG_SLOTS(DTV_FACE_SLOT))
DTV_FACE(StatsFace, IGetStatsData, CORVEXA_IGETSTATSDATA_SLOTS(DTV_FACE_SLOT))
DTV_FACE(ZoomFace, IZoomingSetting, CORVEXA_IZOOMINGSETTING_SLOTS(DTV_FACE_SLOT))
DTV_FACE(SubProgramFace, IDTVSubProgram2, CORVEXA_IDTVSUBPROGRAM_SLOTS(DTV_FACE_SLOT)
             CORVEXA_IDTVSUBPROGRAM2_SLOTS(DTV_FACE_SLOT))
DTV_FACE(SubVideoFace, IDTVSubProgramVideoCtrl, CORVEXA_IDTVSUBPROGRAMVIDEOCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(SubEvrFace, IDTVSubProgramEVRCtrl, CORVEXA_IDTVSUBPROGRAMEVRCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(StreamMuteFace, IDTVStreamCtrl, CORVEXA_IDTVSTREAMCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(DeinterlaceFace, IDtvDeinterlaceCtrl, CORVEXA_IDTVDEINTERLACECTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(Video3dFace, I3dVideoCtrl2, CORVEXA_I3DVIDEOCTRL_SLOTS(DTV_FACE_SLOT) CORVEXA_I3DVIDEOCTRL2_SLOTS(DTV_FACE_SLOT))
DTV_FACE(TwoDTo3DFace, I2dTo3dCtrl, CORVEXA_I2DTO3DCTRL_SLOTS(DTV_FACE_SLOT))
DTV_FACE(UpScalingFace, IVideoUpScaling, CORVEXA_IVIDEOUPSCALING_SLOTS(DTV_FACE_SLOT))
DTV_FACE(EnhancementFace, IVideoEnhancementCtrlEx, CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS(DTV_FACE_SLOT)
             CORVEXA_IVIDEOENHANCEMENTCTRLEX_SLOTS(DTV_FACE_SLOT))
#undef DTV_FACE
#undef DTV_FACE_SLOT

class CDTVBuildGraph::FeatureFaces {
 public:
  // Every face gets the same graph. Members are built in the order they are declared below,
  // whatever the order of this list, so a new face needs both a member and an initialiser here.
  explicit FeatureFaces(CDTVBuildGraph& g)
      : caption(g), teletext(g), teletextPage(g), subtitle(g), mheg(g), wmFormat(g), filterInfo(g), setting(g),
        osd(g), power(g), audioEffect(g), subAudioEffect(g), netStream(g), netFormat(g), ac3(g), zoom(g),
        subProgram(g), subVideo(g), subEvr(g), streamMute(g), deinterlace(g), video3d(g), twoDTo3D(g),
        upScaling(g), enhancement(g), stats(g) {}
  // The faces are held by value, so an interface pointer to one stays valid exactly as long as
  // this object does, and handing one out allocates nothing.
  CaptionFace caption;
  TeletextFace teletext;
  TeletextPageFace teletextPage;
  SubtitleFace subtitle;
  MhegFace mheg;
  WMFormatFace wmFormat;
  FilterInfoFace filterInfo;
  SettingFace setting;
  OsdFace osd;
  PowerFace power;
  AudioEffectFace audioEffect;
  SubAudioEffectFace subAudioEffect;
  NetStreamFace netStream;
  NetFormatFace netFormat;
  AC3Face ac3;
  ZoomFace zoom;
  SubProgramFace subProgram;
  SubVideoFace subVideo;
  SubEvrFace subEvr;
  StreamMuteFace streamMute;
  DeinterlaceFace deinterlace;
  Video3dFace video3d;
  TwoDTo3DFace twoDTo3D;
  UpScalingFace upScaling;
  EnhancementFace enhancement;
  StatsFace stats;
};

// A maker filter's private interface: without the filter E_POINTER, without the interface
// E_FAIL, else the call's result.
template <class I, class Call>
HRESULT OnFilterFace(IBaseFilter* filter, Call call) {
  // Checked before the query, so callers can pass a filter that may not have been created and tell
  // that case from a missing interface.
  if (!filter) return E_POINTER;
  ComPtr<I> face;
  // The query's own error code is replaced by E_FAIL, and a success that yields no pointer is
  // treated the same way.
  if (FAILED(filter->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face))) || !face) return E_FAIL;
  // The pointer is borrowed: the local ComPtr releases it once the call returns, so a callable
  // that stores it must add its own reference.
  return call(face.Get());
}

// While the stream-buffer playback object exists, a slot goes to the same slot of its interface
// of the version that introduced the slot, with the same arguments and result (its query's
// failure when it lacks that interface).
#define DTV_FORWARD_TO_PLAYBACK(Interface, call)                                       \
  if (g_.m_spTimeshiftPlayback) {                                                      \
    ComPtr<Interface> playback_ = g_.PlaybackFace<Interface>();                        \
    return playback_ ? playback_->call : E_NOINTERFACE;                                \
  }

// Returns null both when there is no playback object and when that object lacks the interface. The
// forwarding macro tests for the object first, so a null there can only mean the interface is
// missing.
template <class I>
ComPtr<I> CDTVBuildGraph::PlaybackFace() {
  ComPtr<I> face;
  // The query's result is not kept, since the pointer alone tells success; the reference it adds
  // belongs to the returned ComPtr.
  if (m_spTimeshiftPlayback) m_spTimeshiftPlayback->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face));
  return face;
}
