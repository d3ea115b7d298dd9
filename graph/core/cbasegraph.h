// CBaseGraph: the base of the analog and digital graphs. Owns the graph manager and its controls,
// answers IBaseGraph, IBaseVideoCtrl and IBaseEVRControl, hosts the renderer's window, takes
// snapshots, and carries the graph utilities (pins, chains, running object table).
#pragma once

#include <string>
#include <vector>

#include "interfaces/graph_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/user/user_types.h"

class CBaseGraph : public IBaseGraph, public IBaseVideoCtrl, public IBaseEVRControl {
 public:
  CBaseGraph() = default;
  CBaseGraph(const CBaseGraph&) = delete;
  CBaseGraph& operator=(const CBaseGraph&) = delete;
  virtual ~CBaseGraph();

  HRESULT BuildGraph();
  void ReleaseGraph();

#define CBG_DECLARE(name, params) HRESULT name params override;
  CORVEXA_IBASEGRAPH_SLOTS(CBG_DECLARE)
  CORVEXA_IBASEVIDEOCTRL_SLOTS(CBG_DECLARE)
  CORVEXA_IBASEEVRCONTROL_SLOTS(CBG_DECLARE)
#undef CBG_DECLARE

  virtual HRESULT CreateVideoWindow4EVR(BOOL visible, DWORD windowStyle);
  virtual HRESULT DeleteVideoWindow4EVR();
  virtual HRESULT RegisterWindowClass4EVR(HWND parent);
  virtual HRESULT UnregisterWindowClass4EVR();

  // Snapshots through the classic renderer: a bitmap file header then the packed image.
  HRESULT GetCurrentImage(BYTE** block);  // freed with CoTaskMemFree
  HRESULT SaveCurrentImage(LPCWSTR path);
  HRESULT SaveCurrentImageA(const char* path);
  // Snapshots through the EVR: file header, the 40-byte info header, then the pixels.
  HRESULT GetCurrentImageEVR(BYTE** block);  // freed with CoTaskMemFree
  HRESULT SaveCurrentImageEVR(LPCWSTR path);
  HRESULT SaveCurrentImageEVRA(const char* path);

  // What a derived graph does once it has connected the EVR: the renderer's display and mixer
  // controls replace IVideoWindow and IBasicVideo, and the parent window is set again.
  HRESULT AttachEVR(IBaseFilter* evr);

  // Graph utilities on the graph builder of this object.
  void RemoveFilterChain(IBaseFilter* filter, BOOL removeFilters) { RemoveFilterChain(m_pGraphBuilder.Get(), filter, removeFilters); }
  // Disconnects everything downstream of `filter` (and removes those filters when asked).
  static void RemoveFilterChain(IGraphBuilder* graph, IBaseFilter* filter, BOOL removeFilters);
  HRESULT AddGraphToRot();
  void RemoveGraphFromRot();

  // Graph utilities on what they are given.
  static HRESULT GetPin(IBaseFilter* filter, PIN_DIRECTION direction, int index, IPin** pin);
  static HRESULT GetPinByMediaType(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* majorType,
                                   const GUID* subtype, BOOL unconnectedOnly, IPin** pin);
  static IPin* GetOutPin(IBaseFilter* filter, int index);
  static IPin* GetInPin(IBaseFilter* filter, int index);
  static HRESULT CountFilterPins(IBaseFilter* filter, ULONG* inputs, ULONG* outputs);
  static BOOL IsFilterConnected(IBaseFilter* filter);
  static HRESULT CreateRegisteredFilterByName(LPCWSTR name, IBaseFilter** filter);
  static HRESULT CreateRegisteredFilterByNameA(const char* name, IBaseFilter** filter);
  static HRESULT SeekToFrame(IMediaSeeking* seeking, double framesPerSecond, LONGLONG frame);
  static HRESULT GetDurationString(IMediaSeeking* seeking, std::u16string* text);
  // The rebuild of a stream-buffer time-shift: the released sink took its stub and backing files
  // with it, so the new sink locks its profile into the same stub name and the playback object
  // is handed a stub that names a live buffer. S_FALSE when the sink is already locked.
  // A graph file: a compound file whose stream "ActiveMovieGraph" holds the graph's filters and
  // connections.
  static HRESULT SaveGraphFile(IGraphBuilder* graph, LPCWSTR path);
  static HRESULT LoadGraphFile(IGraphBuilder* graph, LPCWSTR path);
  static HRESULT RelockStreamBufferSink(IBaseFilter* sink, LPCWSTR stubFile);

  // The position of the pixels in a packed image (BITMAPINFOHEADER first), counted from the start
  // of a bitmap file: the header, the colour masks and the colour table it declares. 0 when the
  // header does not fit the image.
  static DWORD PixelOffsetOf(const BYTE* packed, size_t size);
  // The renderer's current picture as a whole bitmap file: the classic renderer's packed image
  // behind a file header whose pixel offset comes from the image's header; the EVR's picture as
  // file header, 40-byte info header and pixels.
  static HRESULT ReadPackedImageFile(IBasicVideo* video, std::vector<BYTE>* file);
  static HRESULT ReadEVRImageFile(IMFVideoDisplayControl* display, std::vector<BYTE>* file);

  // What the host window procedure posts to the parent for `message` (full screen or not).
  static bool ForwardsToParent(UINT message, bool fullScreen);

  HWND HostWindow() const { return m_hHostWnd; }
  HWND ParentWindow() const { return m_hParentWnd; }
  ATOM ClassAtom() const { return m_classAtom; }
  IGraphBuilder* GraphBuilder() const { return m_pGraphBuilder.Get(); }

 protected:
  static LRESULT VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  DWORD m_dwRotRegister = 0;
  BOOL m_bAtEnd = FALSE;
  HWND m_hParentWnd = nullptr;
  ComPtr<IGraphBuilder> m_pGraphBuilder;
  ComPtr<IVideoWindow> m_pVideoWindow;
  ComPtr<IMediaControl> m_pMediaControl;
  ComPtr<IMediaEventEx> m_pMediaEvent;
  ComPtr<IMediaPosition> m_pMediaPosition;
  ComPtr<IBasicAudio> m_pBasicAudio;
  ComPtr<IBasicVideo> m_pBasicVideo;
  ComPtr<IMFVideoDisplayControl> m_pDisplayControl;
  ComPtr<IMFVideoMixerControl> m_pMixerControl;
  HWND m_hHostWnd = nullptr;
  ATOM m_classAtom = 0;
  WNDCLASSEXW m_windowClass{};
  HINSTANCE m_classInstance = nullptr;
  DWORD m_dwHostWindowStyle = 0;
  BOOL m_bVisible = FALSE;
};
