// CVideoRenderer: the one real video renderer behind the old Video Renderer, the Overlay Mixer,
// VMR-7, VMR-9 and the EVR (the face is chosen by class id). It takes I420, YV12, YUY2 or RGB32
// pictures, converts them with libswscale into its window's BGRA surface (source rectangle to
// destination rectangle, border colour around), shows them at their times on the graph clock and
// hands the surface to the installed presenter. IVideoWindow and IBasicVideo as the graph
// forwards them; GetCurrentImage gives a 40-byte header and 32-bit bottom-up pixels.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/dshow/core/sample_picture.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/user/user_types.h"

enum class VideoRendererFace { VideoRenderer, OverlayMixer, Vmr7, Vmr9, Evr };

class COverlayInputPin;
class CRendererControls;
class CMixerPinConfig;

DS_GUID(CLSID_VideoRenderer, 0x70E102B0, 0x5556, 0x11CE, 0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DS_GUID(CLSID_OverlayMixer, 0xCD8743A1, 0x3736, 0x11D0, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);
DS_GUID(CLSID_VideoMixingRenderer, 0xB87BEB7B, 0x8D29, 0x423F, 0xAE, 0x4D, 0x65, 0x82, 0xC1, 0x01, 0x75, 0xAC);
DS_GUID(CLSID_VideoRendererDefault, 0x6BC1CFFA, 0x8FC1, 0x4261, 0xAC, 0x22, 0xCF, 0xB4, 0xCC, 0x38, 0xDB, 0x50);
DS_GUID(CLSID_VideoMixingRenderer9, 0x51B4ABF3, 0x748F, 0x4E3B, 0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A);
DS_GUID(CLSID_EnhancedVideoRenderer, 0xFA10746C, 0x9B63, 0x4B6C, 0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56);

class CVideoRenderer : public CRendererBase,
                       public IVideoWindow,
                       public IBasicVideo,
                       public IVMRAspectRatioControl,
                       public IVMRAspectRatioControl9,
                       public IVMRFilterConfig,
                       public IVMRFilterConfig9,
                       public IEVRFilterConfig,
                       public IMFGetService,
                       public IMFVideoRenderer {
 public:
  CVideoRenderer(VideoRendererFace face, IUnknown* pUnk, HRESULT* phr);
  ~CVideoRenderer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // Streams 1 to 3 (captions, teletext, subtitles, on-screen display) are 32-bit pictures with
  // alpha blended over stream 0, each shown from its time until the next; set while stopped and
  // unconnected, as the mixing renderers' stream count is.
  // The mixing renderers' and the EVR's stream configuration.
  HRESULT SetNumberOfStreams(DWORD streams) override;
  HRESULT GetNumberOfStreams(DWORD* streams) override;
  DWORD NumberOfStreams() const { return 1 + static_cast<DWORD>(m_overlayPins.size()); }
  HRESULT SetImageCompositor(IUnknown* compositor) override;
  HRESULT SetRenderingPrefs(DWORD flags) override;
  HRESULT GetRenderingPrefs(DWORD* flags) override;
  HRESULT SetRenderingMode(DWORD mode) override;
  HRESULT GetRenderingMode(DWORD* mode) override;

  // The EVR's services and renderer setup: an outside mixer or presenter is refused, the
  // renderer keeps drawing with its own.
  HRESULT GetService(REFGUID guidService, REFIID riid, void** ppv) override;
  HRESULT InitializeRenderer(IMFTransform* mixer, IMFVideoPresenter* presenter) override;

  // The process amplifier of stream 0, in the mixing renderers' units: brightness -100..100,
  // contrast 0..10, hue -180..180 degrees, saturation 0..10; applied from the next picture.
  struct ProcAmp {
    float brightness = 0;
    float contrast = 1;
    float hue = 0;
    float saturation = 1;
  };
  ProcAmp GetProcAmp();
  void SetProcAmp(const ProcAmp& values);
  // Where an overlay stream lies over the picture, in fractions of it, and its place in the
  // blending order (higher over lower; stream 0 is always 0).
  HRESULT SetStreamRect(DWORD stream, const MFVideoNormalizedRect& rect);
  HRESULT GetStreamRect(DWORD stream, MFVideoNormalizedRect* rect);
  HRESULT SetStreamOrder(DWORD stream, DWORD z);
  HRESULT GetStreamOrder(DWORD stream, DWORD* z);
  // The EVR's video window: the renderer draws straight into it (it is the caller's, not owned).
  HRESULT UseVideoWindow(HWND hwnd);
  HRESULT RepaintVideo();
  // The picture's shape (its pixel size when the format gives none).
  void PictureAspect(LONG* x, LONG* y) const {
    *x = m_aspectX;
    *y = m_aspectY;
  }
  // Called by an overlay pin with a copy of its picture (top row first, width * 4 a row).
  void AddOverlay(int stream, const REFERENCE_TIME* start, const REFERENCE_TIME* stop, int width, int height,
                  std::vector<BYTE> bgra);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  // The Overlay Mixer face answers IMixerPinConfig and IMixerPinConfig2 on each input pin.
  HRESULT PinQueryInterface(int stream, REFIID riid, void** ppv) override;
  HRESULT Render(IMediaSample* pSample, bool preroll) override;
  REFERENCE_TIME LateLimit() const override;
  bool ShowsPictures() const override { return true; }
  // Stopped, the held sample goes back to its allocator (the picture kept as a copy).
  void OnStop() override;
  // Black at the last picture's size in place of the picture shown: for a programme whose own
  // picture does not come, so another programme's is not left on screen.
  void ShowBlack();

#define CVR_DECLARE(name, params, args) HRESULT name params override;
  DS_VIDEO_WINDOW_METHODS(CVR_DECLARE)
  DS_BASIC_VIDEO_METHODS(CVR_DECLARE)
#undef CVR_DECLARE

  // Both mixing renderers' aspect-ratio controls (VMR-7's on that face, VMR-9's on that face):
  // letterboxed, the picture keeps its shape inside the destination and the border fills the rest.
  HRESULT GetAspectRatioMode(DWORD* lpdwARMode) override;
  HRESULT SetAspectRatioMode(DWORD dwARMode) override;

  VideoRendererFace Face() const { return m_face; }
  // The window's pixels as shown: BGRA, top row first, width * 4 bytes a row.
  std::vector<BYTE> WindowPixels(LONG* width, LONG* height);
  // The picture's own window, a child of the owner's (null until an owner is set).
  HWND VideoWindow() const { return m_hwnd; }
  // Draws the window's pixels into `dc` at its origin (its WM_PAINT).
  void PaintWindow(HDC dc);

 private:
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bgra;  // top row first
  };
  // m_frame into m_surface, then into the window; call with m_pictureLock held.
  void Compose();
  void ComposeSurface();
  // Rows of pixels to compose into: row y starts at first + y * pitch.
  struct WindowRows {
    BYTE* first;
    size_t pitch;
    BYTE* Row(LONG y) const { return first + static_cast<size_t>(y) * pitch; }
  };
  void ComposeInto(WindowRows surface, LONG w, LONG h);
  // The usual picture converted straight into the window's own pixels, when nothing covers any
  // of it; m_surface is then made again only when asked for.
  bool ComposeStraightIntoWindow();
  // m_frame's BGRA from the picture kept as it came, when it was shown straight from there.
  void FrameFromPlanar();
  void ShowInWindow();
  HRESULT AttachWindow();
  // Blends the overlays due at `time` (the picture's own time) into m_frame.
  void BlendOverlays(bool timed, REFERENCE_TIME time);

  struct Overlay {
    bool timed = false;
    REFERENCE_TIME start = 0;
    bool hasStop = false;
    REFERENCE_TIME stop = 0;
    int width = 0;
    int height = 0;
    std::vector<BYTE> bgra;
    // The rows that hold a pixel not wholly transparent (none: first > last), found once, so a
    // caption's empty rows are skipped at every picture.
    int firstShownRow = 0;
    int lastShownRow = -1;
    bool shown = false;  // blended over a picture once: due, whatever the picture's time
  };
  std::vector<std::unique_ptr<COverlayInputPin>> m_overlayPins;
  std::vector<std::vector<Overlay>> m_overlays;  // per overlay stream, oldest first
  void ResetSourceAndDestination();
  // The window's place as last asked by its owner (m_window is where the pictures are drawn).
  RECT Place();
  // The destination as the owner sees it: a default one follows the place asked.
  RECT Destination();
  // The source as the owner sees it: a default one is the whole picture.
  RECT Source();
  // Takes up the place, destination and aspect mode last asked; call with m_pictureLock held.
  void TakeAskedPlace();
  // After a change asked: drawn here at once when no picture is on its way and none is being
  // drawn; else the picture being drawn or the next one (or the window's paint) takes it up.
  void ShowAskedPlace();

  std::unique_ptr<CRendererControls> m_controls;
  std::mutex m_pinConfigLock;
  std::vector<std::unique_ptr<CMixerPinConfig>> m_pinConfigs;  // per pin, made when first asked for
  ProcAmp m_procAmp;
  std::vector<MFVideoNormalizedRect> m_streamRects;  // per overlay stream
  MFVideoNormalizedRect m_mainRect{0, 0, 1, 1};       // the main stream's part of the destination
  std::vector<DWORD> m_streamOrder;                  // per overlay stream
  bool m_ownsWindow = false;
  DWORD m_renderingPrefs = 0;

  struct Scalers;  // libswscale contexts, kept from picture to picture
  std::unique_ptr<Scalers> m_scalers;
  VideoRendererFace m_face;
  // Input format
  GUID m_subtype{};
  int m_width = 0;
  int m_height = 0;
  bool m_bottomUp = false;
  REFERENCE_TIME m_frameTime = 0;
  LONG m_aspectX = 0;  // the picture's shape; its pixel size when the format gives none
  LONG m_aspectY = 0;
  DWORD m_aspectMode = VMR_ARMODE_NONE;

  std::mutex m_pictureLock;
  Picture m_frame;              // last picture at its own size, overlays blended in
  std::vector<BYTE> m_clean;    // the same before blending, to blend again when they change
  std::vector<BYTE> m_planar;   // the last picture as it came (I420 or YV12), when shown from there
  // ... or its sample itself, held until the next picture, where the allocator has buffers to
  // spare: no copy.
  IMediaSample* m_heldSample = nullptr;
  const BYTE* m_heldData = nullptr;
  size_t m_heldBytes = 0;
  // ... or the decoder's own picture its sample carried by reference (ISamplePicture), kept by
  // that reference alone: upstream's buffer goes back at once, and nothing is copied.
  std::shared_ptr<const void> m_heldPicture;
  SamplePlanes m_heldPlanes;
  // The rows of the picture kept, from whichever of the three holds it.
  void PlanarPlanes(const BYTE* planes[4], int strides[4]) const;
  void ReleaseHeldSample();
  bool m_planarSwapped = false;  // YV12: V before U
  bool m_frameFromPlanar = false;  // m_frame's pixels are still to be made from m_planar
  bool m_frameTimed = false;
  REFERENCE_TIME m_frameTime0 = 0;
  struct Surface;  // the window's pixels: a bitmap drawn into the window as it is
  std::unique_ptr<Surface> m_surface;
  bool m_surfaceStale = false;  // the window was drawn straight, not from m_surface
  std::vector<BYTE> m_scaled;  // a destination reaching outside the window, before clipping
  RECT m_source{};
  RECT m_destination{};
  bool m_defaultSource = true;
  bool m_defaultDestination = true;

  // Window
  std::u16string m_caption;
  LONG m_style = 0;
  LONG m_styleEx = 0;
  LONG m_autoShow = -1;
  LONG m_windowState = 0;
  LONG m_backgroundPalette = 0;
  LONG m_visible = 0;
  RECT m_window{};  // where pictures are drawn: m_place once taken up (m_pictureLock)
  // A move never waits for a picture being drawn: the place is kept here and taken up by the next
  // picture or paint, or at once when no picture is on its way.
  std::mutex m_placeLock;
  RECT m_place{};
  bool m_windowSized = false;  // the owner set a size: keep it across picture sizes (m_placeLock)
  RECT m_askedDestination{};
  bool m_askedDefaultDestination = true;
  DWORD m_askedAspectMode = VMR_ARMODE_NONE;
  RECT m_askedSource{};
  bool m_askedDefaultSource = true;
  LONG m_askedVideoWidth = 0;  // the picture's size as the source is checked against
  LONG m_askedVideoHeight = 0;
  MFVideoNormalizedRect m_askedMainRect{0, 0, 1, 1};
  std::atomic<bool> m_placeAsked{false};
  OAHWND m_owner = 0;
  HWND m_hwnd = nullptr;
  OAHWND m_drain = 0;
  LONG m_borderColor = 0;  // 0x00BBGGRR
  LONG m_fullScreen = 0;
  LONG m_cursorHidden = 0;
};

CORVEXA_EXPORT_END
