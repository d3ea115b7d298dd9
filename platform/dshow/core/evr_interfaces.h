// The enhanced video renderer's own interfaces: its stream configuration, the renderer setup
// that takes an outside presenter, and the services it answers through IMFGetService (the
// display control under MR_VIDEO_RENDER_SERVICE; the mixer's stream rectangles and the video
// processor's process amplifier under MR_VIDEO_MIXER_SERVICE).
#pragma once

#include "platform/win32/export.h"
// Abstract COM contracts and the plain records passed through them. A caller starts at
// IMFGetService, names a service and an interface id, and then works on the pointer it gets back.
// The order of methods in each interface fixes the vtable slots callers are built against, so
// methods can't be moved or inserted. Protected destructors keep clients from deleting an object
// through its interface; they give it up with Release.
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"
#include "platform/dshow/core/uuids.h"
#include "platform/gdi/gdi_types.h"

struct HWND__;

DS_GUID(MR_VIDEO_RENDER_SERVICE, 0x1092A86C, 0xAB1A, 0x459A, 0xA3, 0x36, 0x83, 0x1F, 0xBC, 0x4D, 0x11, 0xFF);
DS_GUID(MR_VIDEO_MIXER_SERVICE, 0x073CD2FC, 0x6CF4, 0x40B7, 0x88, 0x59, 0xE8, 0x95, 0x52, 0xC8, 0x41, 0xF8);
DS_GUID(IID_IMFGetService, 0xFA993888, 0x4383, 0x415A, 0xA9, 0x30, 0xDD, 0x47, 0x2A, 0x8C, 0xF6, 0xF7);
DS_GUID(IID_IEVRFilterConfig, 0x83E91E85, 0x82C1, 0x4EA7, 0x80, 0x1D, 0x85, 0xDC, 0x50, 0xB7, 0x50, 0x86);
DS_GUID(IID_IMFVideoRenderer, 0xDFDFD197, 0xA9CA, 0x43D8, 0xB3, 0x41, 0x6A, 0xF3, 0x50, 0x37, 0x92, 0xCD);
DS_GUID(IID_IMFVideoPresenter, 0x29AFF080, 0x182A, 0x4A5D, 0xAF, 0x3B, 0x44, 0x8F, 0x3A, 0x63, 0x46, 0xCB);
DS_GUID(IID_IMFTransform, 0xBF94C121, 0x5B05, 0x4E6F, 0x80, 0x00, 0xBA, 0x59, 0x89, 0x61, 0x41, 0x4D);
DS_GUID(IID_IMFVideoDisplayControl, 0xA490B1E4, 0xAB84, 0x4D31, 0xA1, 0xB2, 0x18, 0x1E, 0x03, 0xB1, 0x07, 0x7A);
DS_GUID(IID_IMFVideoMixerControl, 0xA5C6C53F, 0xC202, 0x4AA5, 0x96, 0x95, 0x17, 0x5B, 0xA8, 0xC5, 0x08, 0xA5);
DS_GUID(IID_IMFVideoProcessor, 0x6AB0000C, 0xFECE, 0x4D1F, 0xA2, 0xAC, 0xA9, 0x57, 0x35, 0x30, 0x65, 0x6E);

// The cast turns an unsigned literal with its top bit set into a negative HRESULT, which is what
// FAILED tests for.
constexpr HRESULT MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2);
constexpr HRESULT MF_E_UNSUPPORTED_SERVICE = static_cast<HRESULT>(0xC00D36BA);
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = static_cast<HRESULT>(0xC00D36B3);

struct IMFGetService : IUnknown {
  // The service id chooses which part of the renderer answers and riid the interface wanted from
  // it. By COM rules the pointer handed out carries a reference the caller releases.
  virtual HRESULT GetService(REFGUID guidService, REFIID riid, void** ppvObject) = 0;

 protected:
  ~IMFGetService() = default;
};
COM_INTERFACE(IMFGetService, IID_IMFGetService);

struct IEVRFilterConfig : IUnknown {
  virtual HRESULT SetNumberOfStreams(DWORD dwMaxStreams) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* pdwMaxStreams) = 0;

 protected:
  ~IEVRFilterConfig() = default;
};
COM_INTERFACE(IEVRFilterConfig, IID_IEVRFilterConfig);

// Outside components a program may hand the renderer; only their identity is looked at here.
struct IMFTransform : IUnknown {
 protected:
  ~IMFTransform() = default;
};
COM_INTERFACE(IMFTransform, IID_IMFTransform);
struct IMFVideoPresenter : IUnknown {
 protected:
  ~IMFVideoPresenter() = default;
};
COM_INTERFACE(IMFVideoPresenter, IID_IMFVideoPresenter);

struct IMFVideoRenderer : IUnknown {
  virtual HRESULT InitializeRenderer(IMFTransform* pVideoMixer, IMFVideoPresenter* pVideoPresenter) = 0;

 protected:
  ~IMFVideoRenderer() = default;
};
COM_INTERFACE(IMFVideoRenderer, IID_IMFVideoRenderer);

// A rectangle in fractions of the picture: (0, 0, 1, 1) is all of it.
struct MFVideoNormalizedRect {
  // Edges, not a width and height: (0.5, 0, 1, 1) is the right half of the picture.
  float left;
  float top;
  float right;
  float bottom;
};

enum MFVideoAspectRatioMode {
  // The modes are bits: 0x1 | 0x2 | 0x4 gives the mask 0x7. With no bit set, nothing asks for the
  // picture's proportions to be kept.
  MFVideoARMode_None = 0,
  MFVideoARMode_PreservePicture = 0x1,
  MFVideoARMode_PreservePixel = 0x2,
  MFVideoARMode_NonLinearStretch = 0x4,
  MFVideoARMode_Mask = 0x7
};

struct IMFVideoDisplayControl : IUnknown {
  // Pixel size and aspect ratio are separate answers because pixels needn't be square: a 720 x 576
  // picture with a 16:9 aspect is 1024 wide at that height.
  virtual HRESULT GetNativeVideoSize(SIZE* pszVideo, SIZE* pszARVideo) = 0;
  virtual HRESULT GetIdealVideoSize(SIZE* pszMin, SIZE* pszMax) = 0;
  // The source is in fractions and the destination in whole pixels, so a crop keeps its meaning
  // when the video's resolution changes.
  virtual HRESULT SetVideoPosition(const MFVideoNormalizedRect* pnrcSource, const RECT* prcDest) = 0;
  virtual HRESULT GetVideoPosition(MFVideoNormalizedRect* pnrcSource, RECT* prcDest) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD dwAspectRatioMode) = 0;
  virtual HRESULT GetAspectRatioMode(DWORD* pdwAspectRatioMode) = 0;
  // HWND is a pointer to HWND__, so the forward declaration is enough and no window header is
  // needed here.
  virtual HRESULT SetVideoWindow(HWND__* hwndVideo) = 0;
  virtual HRESULT GetVideoWindow(HWND__** phwndVideo) = 0;
  virtual HRESULT RepaintVideo() = 0;
  // The picture shown: 32-bit bottom-up pixels from CoTaskMemAlloc, which the caller frees.
  virtual HRESULT GetCurrentImage(BITMAPINFOHEADER* pBih, BYTE** pDib, DWORD* pcbDib, LONGLONG* pTimeStamp) = 0;
  // A COLORREF has red in its low byte: 0x000000FF is red, not blue.
  virtual HRESULT SetBorderColor(COLORREF Clr) = 0;
  virtual HRESULT GetBorderColor(COLORREF* pClr) = 0;
  virtual HRESULT SetRenderingPrefs(DWORD dwRenderFlags) = 0;
  virtual HRESULT GetRenderingPrefs(DWORD* pdwRenderFlags) = 0;
  virtual HRESULT SetFullscreen(BOOL fFullscreen) = 0;
  virtual HRESULT GetFullscreen(BOOL* pfFullscreen) = 0;

 protected:
  ~IMFVideoDisplayControl() = default;
};
COM_INTERFACE(IMFVideoDisplayControl, IID_IMFVideoDisplayControl);

// Where each stream lies over the picture (normalised) and their order; stream 0 stays at the
// bottom.
struct IMFVideoMixerControl : IUnknown {
  // The id names a stream and z its place in the stack, so reordering doesn't renumber the
  // streams.
  virtual HRESULT SetStreamZOrder(DWORD dwStreamID, DWORD dwZ) = 0;
  virtual HRESULT GetStreamZOrder(DWORD dwStreamID, DWORD* pdwZ) = 0;
  // Relative to the whole picture: (0.5, 0.5, 1, 1) puts the stream in the bottom right quarter.
  virtual HRESULT SetStreamOutputRect(DWORD dwStreamID, const MFVideoNormalizedRect* pnrcOutput) = 0;
  virtual HRESULT GetStreamOutputRect(DWORD dwStreamID, MFVideoNormalizedRect* pnrcOutput) = 0;

 protected:
  ~IMFVideoMixerControl() = default;
};
COM_INTERFACE(IMFVideoMixerControl, IID_IMFVideoMixerControl);

// A 16.16 value as the video processor reads it: Value + Fraction / 65536.
struct DXVA2_Fixed32 {
  // The low half comes first, so on a little-endian machine both halves read as one signed 32-bit
  // 16.16 number. The fraction is unsigned and adds upwards: -0.5 is Value -1 with Fraction 32768.
  USHORT Fraction;
  SHORT Value;
};
struct DXVA2_ValueRange {
  DXVA2_Fixed32 MinValue;
  DXVA2_Fixed32 MaxValue;
  DXVA2_Fixed32 DefaultValue;
  DXVA2_Fixed32 StepSize;
};
struct DXVA2_ProcAmpValues {
  DXVA2_Fixed32 Brightness;
  DXVA2_Fixed32 Contrast;
  DXVA2_Fixed32 Hue;
  DXVA2_Fixed32 Saturation;
};
// Four members of two 16-bit halves each: 4 * 4 = 16 bytes. A new member or padding would change
// the layout callers pass, and stops the build here.
static_assert(sizeof(DXVA2_ProcAmpValues) == 16);

enum {
  // One bit per property lets a call name several at once: brightness and saturation together are
  // 0x1 | 0x8 = 0x9.
  DXVA2_ProcAmp_None = 0,
  DXVA2_ProcAmp_Brightness = 0x1,
  DXVA2_ProcAmp_Contrast = 0x2,
  DXVA2_ProcAmp_Hue = 0x4,
  DXVA2_ProcAmp_Saturation = 0x8
};

// The video processor's process amplifier.
struct IMFVideoProcessor : IUnknown {
  // Takes one property, since the record holds a single range. The two calls below take a
  // combination of flags, which says which members of the values record count.
  virtual HRESULT GetProcAmpRange(DWORD dwProperty, DXVA2_ValueRange* pPropRange) = 0;
  virtual HRESULT GetProcAmpValues(DWORD dwFlags, DXVA2_ProcAmpValues* Values) = 0;
  virtual HRESULT SetProcAmpValues(DWORD dwFlags, DXVA2_ProcAmpValues* pValues) = 0;

 protected:
  ~IMFVideoProcessor() = default;
};
COM_INTERFACE(IMFVideoProcessor, IID_IMFVideoProcessor);

CORVEXA_EXPORT_END
