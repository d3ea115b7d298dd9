// CSbeSourceGraphEx: the stand-in for the maker's stream-buffer playback object. InitializeGraph
// opens a sink's stub file in a StreamBufferSource and builds a graph of its own behind it (the
// maker's decoders, the chosen video renderer, the audio renderer); every interface it answers
// acts on that graph. The profile's teletext and DVB subtitle streams, where the data-service
// setting asks for them, go through the Teletext and DVB Subtitle filters onto the picture as the
// live chain draws them. Its graph has no caption, on-screen display or audio-effect filter, so
// those interfaces answer E_FAIL as a graph object without them does.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <mutex>
#include <string>

#include "interfaces/digital_feature_interfaces.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/renderer_interfaces.h"

struct IMFVideoDisplayControl;
struct IAudioMixer;

class CSbeSourceGraphEx : public CUnknown,
                          public ISbeSourceGraph,
                          public IGraphFilterSetting,
                          public IBaseGraph,
                          public IBaseVideoCtrl,
                          public ITimeshiftControl,
                          public ILiveControl3,
                          public IClosedCaptionControl3,
                          public ITeletextControl,
                          public ITeletextPageControl3,
                          public ISbeSubtitleControl,
                          public IOSDCtrl,
                          public IAudioEffectCtrl {
 public:
  CSbeSourceGraphEx(IUnknown* pUnk, HRESULT* phr);
  ~CSbeSourceGraphEx() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

#define SSG_DECLARE(name, params) HRESULT name params override;
  CORVEXA_ISBESOURCEGRAPH_SLOTS(SSG_DECLARE)
  CORVEXA_IGRAPHFILTERSETTING_SLOTS(SSG_DECLARE)
  CORVEXA_IBASEGRAPH_SLOTS(SSG_DECLARE)
  CORVEXA_IBASEVIDEOCTRL_SLOTS(SSG_DECLARE)
  CORVEXA_ITIMESHIFTCONTROL_SLOTS(SSG_DECLARE)
  CORVEXA_ILIVECONTROL_SLOTS(SSG_DECLARE)
  CORVEXA_ILIVECONTROL2_SLOTS(SSG_DECLARE)
  CORVEXA_ILIVECONTROL3_SLOTS(SSG_DECLARE)
  CORVEXA_ICLOSEDCAPTIONCONTROL_SLOTS(SSG_DECLARE)
  CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS(SSG_DECLARE)
  CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS(SSG_DECLARE)
  CORVEXA_ITELETEXTCONTROL_SLOTS(SSG_DECLARE)
  CORVEXA_ITELETEXTPAGECONTROL_SLOTS(SSG_DECLARE)
  CORVEXA_ITELETEXTPAGECONTROL2_SLOTS(SSG_DECLARE)
  CORVEXA_ITELETEXTPAGECONTROL3_SLOTS(SSG_DECLARE)
  CORVEXA_ISBESUBTITLECONTROL_SLOTS(SSG_DECLARE)
  CORVEXA_IOSDCTRL_SLOTS(SSG_DECLARE)
  CORVEXA_IAUDIOEFFECTCTRL_SLOTS(SSG_DECLARE)
#undef SSG_DECLARE

  // The graph built by InitializeGraph (null before and after), for tests and tools.
  IGraphBuilder* Graph() const { return m_graph.Get(); }
  IBaseFilter* Source() const { return m_source.Get(); }
  IBaseFilter* VideoRenderer() const { return m_videoRenderer.Get(); }
  IBaseFilter* TeletextFilter() const { return m_teletext.Get(); }
  IBaseFilter* SubtitleFilter() const { return m_subtitles.Get(); }

 private:
  HRESULT BuildPlayback(const std::u16string& stub);
  HRESULT ConnectStream(IPin* pin);
  // A teletext or DVB subtitle stream through its filter onto the video renderer; S_FALSE for a
  // stream that is neither or that the data-service setting leaves out.
  HRESULT ConnectDataStream(IPin* pin);
  // The teletext filter's interface `Face`, under the lock; null without the filter.
  template <class Face>
  ComPtr<Face> TeletextFace();
  HRESULT MakeVideoRenderer();
  ComPtr<IPin> ConnectAudioMixer(IPin* decoded);
  // Buffered window and playback position, in 100-ns units.
  HRESULT Window(LONGLONG* earliest, LONGLONG* latest, LONGLONG* current);
  HRESULT SeekTo(LONGLONG position);
  HRESULT Bytes(LONGLONG* buffered, LONGLONG* played);
  HRESULT WriteSnapshot(const std::string& path);

  std::recursive_mutex m_lock;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IBaseFilter> m_source;
  ComPtr<IMediaSeeking> m_seeking;
  ComPtr<IMediaControl> m_control;
  ComPtr<IMediaEventEx> m_events;
  ComPtr<IBaseFilter> m_videoRenderer;
  ComPtr<IBaseFilter> m_audioRenderer;
  ComPtr<IAudioMixer> m_audioMixer;  // the viewer's sound channel, when the mixer could be made
  ComPtr<IBaseFilter> m_teletext;   // the Teletext Filter, when the profile carries teletext
  ComPtr<IBaseFilter> m_subtitles;  // the DVB Subtitle Filter, when it carries subtitles
  ComPtr<IVideoWindow> m_videoWindow;
  ComPtr<IBasicVideo> m_basicVideo;
  ComPtr<IBasicAudio> m_basicAudio;
  ComPtr<IMFVideoDisplayControl> m_display;  // the EVR's, when the renderer choice is the EVR

  // Settings handed over before InitializeGraph.
  LONG m_videoRender = 3;  // 0 and 1 Overlay Mixer, 2 VMR-7, 3 VMR-9, 4 EVR
  LONG m_dataServices = 0;  // 0x2 teletext, 0x4 DVB subtitles rendered when the profile has them
  LONG m_videoDecoderKind = 1;
  std::u16string m_videoDecoderName;
  LONG m_audioDecoderKind = 1;
  std::u16string m_audioDecoderName;

  HWND m_parent = nullptr;
  RECT m_videoRect{0, 0, 0, 0};
  bool m_paused = false;
  UINT m_overScan[4] = {0, 0, 0, 0};  // top, left, bottom, right
  LONG m_keepAspect = 1;
  LONG m_dxva = 0;
  LONG m_audioChannel = 0;  // the host's choice, applied again when the graph is rebuilt
  LONG m_mutedVolume = 0;
  bool m_muted = false;
};

// Makes the class creatable through CoCreateInstance in this process; later calls do nothing.
HRESULT RegisterSbePlaybackClass();

CORVEXA_EXPORT_END
