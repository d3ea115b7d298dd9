// Interfaces of video windows and audio renderers, which the graph manager also answers by
// passing each call to the renderer that has it. Each list keeps its slot order; the
// automation methods start right after IUnknown, as in the graph's other interfaces.
#pragma once

#include "platform/win32/export.h"
// Describes the audio, window and video interfaces as macro lists with one X(name, parameters,
// arguments) entry for each method, then expands each list into the pure virtuals of its
// interface. A class that passes calls on can expand the same list with a macro of its own, taking
// the parameters for the signature and the arguments for the inner call. The order of a list is
// therefore the vtable order, and an edit to an entry reaches each place that expands it.
CORVEXA_EXPORT_BEGIN

#include "platform/com/oleauto.h"
#include "platform/dshow/core/graph_interfaces.h"

DS_GUID(IID_IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// The three identifiers differ only in the last digit of the first field: 3 for audio, 4 for the
// window, 5 for video. Exchanging two would give a caller a pointer whose slots belong to another
// interface.
DS_GUID(IID_IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DS_GUID(IID_IBasicVideo, 0x56A868B5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

// X(name, parameters, arguments)
#define DS_BASIC_AUDIO_METHODS(X)          \
  X(put_Volume, (LONG lVolume), (lVolume)) \
  X(get_Volume, (LONG * plVolume), (plVolume)) \
  X(put_Balance, (LONG lBalance), (lBalance)) \
  X(get_Balance, (LONG * plBalance), (plBalance))

// Entries must not be sorted or regrouped. After the three IUnknown methods, put_Caption takes
// slot 3 counted from zero, get_Caption 4 and put_WindowStyle 5. Most properties list put before
// get, but BorderColor and FullScreenMode list get first; putting them in line with the rest would
// make a caller's get land in the put. Owner and message drain use OAHWND because a window handle
// needs pointer width, which LONG lacks on 64-bit targets. Every line but the last ends in a
// backslash, and a line comment inside the list would swallow the entries after it.
#define DS_VIDEO_WINDOW_METHODS(X)                                                                        \
  X(put_Caption, (BSTR strCaption), (strCaption))                                                         \
  X(get_Caption, (BSTR * strCaption), (strCaption))                                                       \
  X(put_WindowStyle, (LONG WindowStyle), (WindowStyle))                                                   \
  X(get_WindowStyle, (LONG * WindowStyle), (WindowStyle))                                                 \
  X(put_WindowStyleEx, (LONG WindowStyleEx), (WindowStyleEx))                                             \
  X(get_WindowStyleEx, (LONG * WindowStyleEx), (WindowStyleEx))                                           \
  X(put_AutoShow, (LONG AutoShow), (AutoShow))                                                            \
  X(get_AutoShow, (LONG * AutoShow), (AutoShow))                                                          \
  X(put_WindowState, (LONG WindowState), (WindowState))                                                   \
  X(get_WindowState, (LONG * WindowState), (WindowState))                                                 \
  X(put_BackgroundPalette, (LONG BackgroundPalette), (BackgroundPalette))                                 \
  X(get_BackgroundPalette, (LONG * pBackgroundPalette), (pBackgroundPalette))                             \
  X(put_Visible, (LONG Visible), (Visible))                                                               \
  X(get_Visible, (LONG * pVisible), (pVisible))                                                           \
  X(put_Left, (LONG Left), (Left))                                                                        \
  X(get_Left, (LONG * pLeft), (pLeft))                                                                    \
  X(put_Width, (LONG Width), (Width))                                                                     \
  X(get_Width, (LONG * pWidth), (pWidth))                                                                 \
  X(put_Top, (LONG Top), (Top))                                                                           \
  X(get_Top, (LONG * pTop), (pTop))                                                                       \
  X(put_Height, (LONG Height), (Height))                                                                  \
  X(get_Height, (LONG * pHeight), (pHeight))                                                              \
  X(put_Owner, (OAHWND Owner), (Owner))                                                                   \
  X(get_Owner, (OAHWND * Owner), (Owner))                                                                 \
  X(put_MessageDrain, (OAHWND Drain), (Drain))                                                            \
  X(get_MessageDrain, (OAHWND * Drain), (Drain))                                                          \
  X(get_BorderColor, (LONG * Color), (Color))                                                             \
  X(put_BorderColor, (LONG Color), (Color))                                                               \
  X(get_FullScreenMode, (LONG * FullScreenMode), (FullScreenMode))                                        \
  X(put_FullScreenMode, (LONG FullScreenMode), (FullScreenMode))                                          \
  X(SetWindowForeground, (LONG Focus), (Focus))                                                           \
  X(NotifyOwnerMessage, (OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam), (hwnd, uMsg, wParam, lParam)) \
  X(SetWindowPosition, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height))        \
  X(GetWindowPosition, (LONG * pLeft, LONG * pTop, LONG * pWidth, LONG * pHeight), (pLeft, pTop, pWidth, pHeight)) \
  X(GetMinIdealImageSize, (LONG * pWidth, LONG * pHeight), (pWidth, pHeight))                             \
  X(GetMaxIdealImageSize, (LONG * pWidth, LONG * pHeight), (pWidth, pHeight))                             \
  X(GetRestorePosition, (LONG * pLeft, LONG * pTop, LONG * pWidth, LONG * pHeight), (pLeft, pTop, pWidth, pHeight)) \
  X(HideCursor, (LONG HideCursor), (HideCursor))                                                          \
  X(IsCursorHidden, (LONG * CursorHidden), (CursorHidden))

// The frame time here is in seconds, unlike the field of the same name in the format blocks, which
// counts units of 100 ns: 400,000 there is 0.04 here. Methods without parameters still pass two
// empty pairs of parentheses, so that X gets three arguments and the declaration gets its (). The
// two IsUsingDefault methods have no output parameter and can answer only through their HRESULT.
// For GetCurrentImage the size is in bytes, although the buffer is typed as LONG.
#define DS_BASIC_VIDEO_METHODS(X)                                                                         \
  X(get_AvgTimePerFrame, (REFTIME * pAvgTimePerFrame), (pAvgTimePerFrame))                                \
  X(get_BitRate, (LONG * pBitRate), (pBitRate))                                                           \
  X(get_BitErrorRate, (LONG * pBitErrorRate), (pBitErrorRate))                                            \
  X(get_VideoWidth, (LONG * pVideoWidth), (pVideoWidth))                                                  \
  X(get_VideoHeight, (LONG * pVideoHeight), (pVideoHeight))                                               \
  X(put_SourceLeft, (LONG SourceLeft), (SourceLeft))                                                      \
  X(get_SourceLeft, (LONG * pSourceLeft), (pSourceLeft))                                                  \
  X(put_SourceWidth, (LONG SourceWidth), (SourceWidth))                                                   \
  X(get_SourceWidth, (LONG * pSourceWidth), (pSourceWidth))                                               \
  X(put_SourceTop, (LONG SourceTop), (SourceTop))                                                         \
  X(get_SourceTop, (LONG * pSourceTop), (pSourceTop))                                                     \
  X(put_SourceHeight, (LONG SourceHeight), (SourceHeight))                                                \
  X(get_SourceHeight, (LONG * pSourceHeight), (pSourceHeight))                                            \
  X(put_DestinationLeft, (LONG DestinationLeft), (DestinationLeft))                                       \
  X(get_DestinationLeft, (LONG * pDestinationLeft), (pDestinationLeft))                                   \
  X(put_DestinationWidth, (LONG DestinationWidth), (DestinationWidth))                                    \
  X(get_DestinationWidth, (LONG * pDestinationWidth), (pDestinationWidth))                                \
  X(put_DestinationTop, (LONG DestinationTop), (DestinationTop))                                          \
  X(get_DestinationTop, (LONG * pDestinationTop), (pDestinationTop))                                      \
  X(put_DestinationHeight, (LONG DestinationHeight), (DestinationHeight))                                 \
  X(get_DestinationHeight, (LONG * pDestinationHeight), (pDestinationHeight))                             \
  X(SetSourcePosition, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height))        \
  X(GetSourcePosition, (LONG * pLeft, LONG * pTop, LONG * pWidth, LONG * pHeight), (pLeft, pTop, pWidth, pHeight)) \
  X(SetDefaultSourcePosition, (), ())                                                                     \
  X(SetDestinationPosition, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height))   \
  X(GetDestinationPosition, (LONG * pLeft, LONG * pTop, LONG * pWidth, LONG * pHeight), (pLeft, pTop, pWidth, pHeight)) \
  X(SetDefaultDestinationPosition, (), ())                                                                \
  X(GetVideoSize, (LONG * pWidth, LONG * pHeight), (pWidth, pHeight))                                     \
  X(GetVideoPaletteEntries, (LONG StartIndex, LONG Entries, LONG * pRetrieved, LONG * pPalette),          \
    (StartIndex, Entries, pRetrieved, pPalette))                                                          \
  X(GetCurrentImage, (LONG * pBufferSize, LONG * pDIBImage), (pBufferSize, pDIBImage))                    \
  X(IsUsingDefaultSource, (), ())                                                                         \
  X(IsUsingDefaultDestination, (), ())

// Turns one list entry into a declaration: X(put_Volume, (LONG lVolume), (lVolume)) becomes
// virtual HRESULT put_Volume (LONG lVolume) = 0; with the parentheses coming from the entry
// itself. They also keep the commas of a longer parameter list inside a single macro argument. The
// args parameter is unused here, but has to be accepted because each entry supplies it. The
// semicolon is part of the macro, which is why the lists have no separators.
#define DS_PURE_METHOD(name, params, args) virtual HRESULT name params = 0;

// Volume and balance are in hundredths of a decibel. Volume runs from -10000 (silence) to 0
// (full), so -600 is 6 dB down; balance runs from -10000 to 10000, with 0 in the centre.
struct IBasicAudio : IUnknown {
  DS_BASIC_AUDIO_METHODS(DS_PURE_METHOD)

 protected:
  ~IBasicAudio() = default;
};

// Captions are BSTRs, which carry their length in front of the text, so a plain wide string can't
// stand in for one; the string that get_Caption returns is the caller's to release with
// SysFreeString. On/off properties such as Visible and AutoShow are LONGs in the automation style,
// where true is -1, so test for nonzero and don't compare with 1.
struct IVideoWindow : IUnknown {
  DS_VIDEO_WINDOW_METHODS(DS_PURE_METHOD)

 protected:
  ~IVideoWindow() = default;
};

// Works with two rectangles: the source selects a part of the video picture, and the destination
// says where in the window that part is drawn. Each can be set one value at a time or whole; the
// single call avoids passing through a half-changed rectangle.
struct IBasicVideo : IUnknown {
  DS_BASIC_VIDEO_METHODS(DS_PURE_METHOD)

 protected:
  ~IBasicVideo() = default;
};

// Identifiers for ComPtr conversions and IID_PPV_ARGS.
COM_INTERFACE(IBasicAudio, IID_IBasicAudio);
COM_INTERFACE(IVideoWindow, IID_IVideoWindow);
COM_INTERFACE(IBasicVideo, IID_IBasicVideo);

CORVEXA_EXPORT_END
