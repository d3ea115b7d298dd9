// Interfaces of the graph manager as an application sees it, and of the filter mapper.
// Methods keep their slot order; the automation interfaces (control, position) start their
// own methods right after IUnknown, since nothing here dispatches by name.
#pragma once

#include "platform/win32/export.h"
// Declares, as pure virtual interfaces, the calls by which an application builds, runs, seeks and
// watches a filter graph, and the plain records by which filters are registered and searched for.
// Nothing executes here: the contract is the order of the virtual methods, since a caller reaches
// each one by its vtable slot. The interface destructors are protected and non-virtual, so an
// object can't be deleted through one of these pointers and the destructors take no slot; lifetime
// goes through AddRef and Release.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/filter_interfaces.h"

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
using REFTIME = double;  // seconds

// These slots come after those of IFilterGraph, so a method added to that base would shift every
// one of them.
struct IGraphBuilder : IFilterGraph {
  virtual HRESULT Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  virtual HRESULT Render(IPin* ppinOut) = 0;
  virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) = 0;
  virtual HRESULT SetLogFile(DWORD_PTR hFile) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT ShouldOperationContinue() = 0;

 protected:
  ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // The state is asked for with a timeout in milliseconds because a graph can still be changing
  // state after Run or Pause has returned.
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
  // Shares its name with IGraphBuilder::RenderFile but takes one string instead of two, as
  // AddSourceFilter below also differs from its namesake. A class that implements both interfaces
  // has to override both overloads.
  virtual HRESULT RenderFile(LPCWSTR strFilename) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR strFilename, IUnknown** ppUnk) = 0;
  virtual HRESULT get_FilterCollection(IUnknown** ppUnk) = 0;
  virtual HRESULT get_RegFilterCollection(IUnknown** ppUnk) = 0;
  virtual HRESULT StopWhenReady() = 0;

 protected:
  ~IMediaControl() = default;
};

struct IMediaEvent : IUnknown {
  virtual HRESULT GetEventHandle(OAEVENT* hEvent) = 0;
  // What the two parameters mean depends on the event code; they are LONG_PTR because some codes
  // carry a pointer or a handle in them. After a successful call, hand the same three values to
  // FreeEventParams, or whatever the event owns leaks.
  virtual HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
  virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
  virtual HRESULT CancelDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT RestoreDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;

 protected:
  ~IMediaEvent() = default;
};

#define AM_MEDIAEVENT_NONOTIFY 0x01

// Only appends to IMediaEvent, so a pointer to this interface also serves wherever the base is
// expected.
struct IMediaEventEx : IMediaEvent {
  virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
  virtual HRESULT SetNotifyFlags(LONG lNoNotifyFlags) = 0;
  virtual HRESULT GetNotifyFlags(LONG* lplNoNotifyFlags) = 0;

 protected:
  ~IMediaEventEx() = default;
};

// Each value is a bit of its own, so abilities combine by OR: absolute seeking in both directions
// is 0x1 | 0x2 | 0x4 = 0x7.
enum AM_SEEKING_SEEKING_CAPABILITIES {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100
};

// The two lowest bits hold one number, not two flags: incremental (0x3) has the bits of both
// absolute and relative. Mask before comparing: 0x5 & AM_SEEKING_PositioningBitsMask gives 0x1,
// absolute, with AM_SEEKING_SeekToKeyFrame left over. Testing the absolute bit alone would also
// match incremental.
enum AM_SEEKING_SEEKING_FLAGS {
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  AM_SEEKING_IncrementalPositioning = 0x3,
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
};

struct IMediaSeeking : IUnknown {
  virtual HRESULT GetCapabilities(DWORD* pCapabilities) = 0;
  virtual HRESULT CheckCapabilities(DWORD* pCapabilities) = 0;
  virtual HRESULT IsFormatSupported(const GUID* pFormat) = 0;
  virtual HRESULT QueryPreferredFormat(GUID* pFormat) = 0;
  virtual HRESULT GetTimeFormat(GUID* pFormat) = 0;
  virtual HRESULT IsUsingTimeFormat(const GUID* pFormat) = 0;
  virtual HRESULT SetTimeFormat(const GUID* pFormat) = 0;
  virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* pStop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* pCurrent) = 0;
  // The target comes before the source, and both values are LONGLONG, so swapped arguments are
  // easy to miss.
  virtual HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                    const GUID* pSourceFormat) = 0;
  // Each position has its own flag word, so one can move while the other stays: pass
  // AM_SEEKING_NoPositioning for the one to leave alone. The positions are passed by pointer
  // because AM_SEEKING_ReturnTime asks for the resulting time to be written back.
  virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
  virtual HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
  virtual HRESULT SetRate(double dRate) = 0;
  virtual HRESULT GetRate(double* pdRate) = 0;
  virtual HRESULT GetPreroll(LONGLONG* pllPreroll) = 0;

 protected:
  ~IMediaSeeking() = default;
};

// Covers much the same ground as IMediaSeeking, but in seconds held in a double instead of
// integers in a selectable time format. 1.5 here corresponds to 15,000,000 in units of 100 ns.
struct IMediaPosition : IUnknown {
  virtual HRESULT get_Duration(REFTIME* plength) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME llTime) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* pllTime) = 0;
  virtual HRESULT get_StopTime(REFTIME* pllTime) = 0;
  virtual HRESULT put_StopTime(REFTIME llTime) = 0;
  virtual HRESULT get_PrerollTime(REFTIME* pllTime) = 0;
  virtual HRESULT put_PrerollTime(REFTIME llTime) = 0;
  virtual HRESULT put_Rate(double dRate) = 0;
  virtual HRESULT get_Rate(double* pdRate) = 0;
  virtual HRESULT CanSeekForward(LONG* pCanSeekForward) = 0;
  virtual HRESULT CanSeekBackward(LONG* pCanSeekBackward) = 0;

 protected:
  ~IMediaPosition() = default;
};

// Registration records of a filter: what the mapper stores and intelligent connect reads.
#define MERIT_PREFERRED 0x800000
// Merits compare as plain numbers, and the four general levels lie 0x200000 apart, which leaves
// room for values in between such as MERIT_NORMAL + 1.
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
#define MERIT_DO_NOT_USE 0x200000
// Both compressor merits lie below MERIT_DO_NOT_USE (0x100050 < 0x200000), so a search that
// demands more than that level passes them over.
#define MERIT_SW_COMPRESSOR 0x100000
#define MERIT_HW_COMPRESSOR 0x100050

// Holds pointers, not copies, so the identifiers must outlive every use of the record; static
// constants suit this.
struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct REGFILTERPINS {
  LPCWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  LPCWSTR strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};

struct REGPINMEDIUM {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
};

// The same four properties that REGFILTERPINS keeps in separate BOOL fields, here as bits: an
// output pin that may have many instances is 0x8 | 0x4 = 0xC.
#define REG_PINFLAG_B_ZERO 0x1
#define REG_PINFLAG_B_RENDERER 0x2
#define REG_PINFLAG_B_MANY 0x4
#define REG_PINFLAG_B_OUTPUT 0x8

struct REGFILTERPINS2 {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
};

struct REGFILTER2 {
  DWORD dwVersion;  // 1: rgPins, 2: rgPins2
  DWORD dwMerit;
  // Counts the entries of whichever array dwVersion selects, so the version, this count and the
  // matching pointer have to be set together.
  ULONG cPins;
  const REGFILTERPINS* rgPins;
  const REGFILTERPINS2* rgPins2;
};

// Identifiers are written by value into the caller's array, so there is nothing to release for
// each element, unlike an enumerator that hands out interfaces.
struct IEnumGUID : IUnknown {
  virtual HRESULT Next(ULONG celt, GUID* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumGUID** ppenum) = 0;

 protected:
  ~IEnumGUID() = default;
};

// Matching filters come back as class identifiers, best merit first (no monikers here).
struct IFilterMapper2 : IUnknown {
  virtual HRESULT CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) = 0;
  virtual HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID Filter) = 0;
  virtual HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IUnknown** ppMoniker,
                                 const CLSID* pclsidCategory, LPCWSTR szInstance, const REGFILTER2* prf2) = 0;
  // The type counts are in pairs of major type and subtype: with cInputTypes of 2, pInputTypes
  // must point to four GUIDs. The output side follows the same layout.
  virtual HRESULT EnumMatchingFilters(IEnumGUID** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                      BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                      const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                      BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                      const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) = 0;

 protected:
  ~IFilterMapper2() = default;
};

// Identifiers for ComPtr conversions and IID_PPV_ARGS.
COM_INTERFACE_BASE(IGraphBuilder, IID_IGraphBuilder, IFilterGraph);
COM_INTERFACE(IMediaControl, IID_IMediaControl);
COM_INTERFACE(IMediaEvent, IID_IMediaEvent);
COM_INTERFACE_BASE(IMediaEventEx, IID_IMediaEventEx, IMediaEvent);
COM_INTERFACE(IMediaSeeking, IID_IMediaSeeking);
COM_INTERFACE(IMediaPosition, IID_IMediaPosition);
COM_INTERFACE(IEnumGUID, IID_IEnumGUID);
COM_INTERFACE(IFilterMapper2, IID_IFilterMapper2);

CORVEXA_EXPORT_END
