// Interfaces of filters and pins, and the graph as a filter sees it. Methods keep their slot order.
#pragma once

#include "platform/win32/export.h"
// Contracts that tie filters, their pins and the graph together. A filter enters through
// AddFilter, shows its pins through EnumPins or FindPin, and is joined to others pin by pin; state
// changes then go to the filter, while flushes, segments and end of stream go to the pins.
// IPersist, IMediaFilter and IBaseFilter form one chain with a shared vtable, so a method added to
// a base shifts the slots of those derived from it.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/streaming_interfaces.h"

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// In DirectShow a graph takes its filters through paused on the way between stopped and running.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Declared ahead because the records and IPin below hold pointers to these types before they are
// defined.
struct IBaseFilter;
struct IFilterGraph;
struct IEnumMediaTypes;

struct PIN_INFO {
  IBaseFilter* pFilter;  // carries a reference the caller releases
  PIN_DIRECTION dir;
  // Room for 127 characters and the closing zero; longer names have to be cut.
  WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // carries a reference the caller releases
};

struct IPin : IUnknown {
  // Called on the output pin, which settles a media type and offers it to the other pin through
  // ReceiveConnection. The type may be null or partial here, but is complete in the second call.
  virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  // Undoes one end only, so breaking a connection takes a call on each of the two pins.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pPin) = 0;
  // The copy's format block belongs to the caller, who must free it.
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  // The string comes from CoTaskMemAlloc and the caller frees it. IBaseFilter::FindPin takes the
  // same id to get back to the pin.
  virtual HRESULT QueryId(LPWSTR* Id) = 0;
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
  // nPin works both ways: the size of the array going in, the number of pins coming out.
  virtual HRESULT QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
  virtual HRESULT EndOfStream() = 0;
  // Flushing may overtake queued samples so that a blocked Receive can return, whereas EndOfStream
  // keeps its place behind them.
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;

 protected:
  ~IPin() = default;
};

struct IEnumPins : IUnknown {
  // Fewer items than asked for gives S_FALSE, not an error; each pin handed out carries a
  // reference.
  virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cPins) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** ppEnum) = 0;

 protected:
  ~IEnumPins() = default;
};

// Next hands out media types the caller frees with DeleteMediaType.
struct IEnumMediaTypes : IUnknown {
  virtual HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cMediaTypes) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;

 protected:
  ~IEnumMediaTypes() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;

 protected:
  ~IPersist() = default;
};

struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // tStart is the clock time at which stream time is zero. A sample stamped 20,000,000 (2 s in 100
  // ns units) is due at tStart + 20,000,000.
  virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
  virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* pClock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** pClock) = 0;

 protected:
  ~IMediaFilter() = default;
};

struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
  virtual HRESULT FindPin(LPCWSTR Id, IPin** ppPin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
  // A null graph tells the filter it is leaving. By DirectShow's rules the filter keeps this
  // pointer without a reference, as the graph already holds the filter and a cycle would free
  // neither.
  virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  virtual HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) = 0;

 protected:
  ~IBaseFilter() = default;
};

struct IEnumFilters : IUnknown {
  virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cFilters) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;

 protected:
  ~IEnumFilters() = default;
};

struct IFilterGraph : IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  // Joins exactly these two pins, with no other filter put between them.
  virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT Reconnect(IPin* ppin) = 0;
  virtual HRESULT Disconnect(IPin* ppin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;

 protected:
  ~IFilterGraph() = default;
};

// How a filter tells the graph of events (end of stream, errors).
struct IMediaEventSink : IUnknown {
  // What the two parameters hold depends on the event code.
  virtual HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;

 protected:
  ~IMediaEventSink() = default;
};

// Reconnection of a running pin.
struct IPinConnection : IUnknown {
  virtual HRESULT DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  // The pin signals the event when end of stream arrives instead of passing it on, which shows
  // that the data ahead has drained.
  virtual HRESULT NotifyEndOfStream(HANDLE hNotifyEvent) = 0;
  virtual HRESULT IsEndPin() = 0;
  virtual HRESULT DynamicDisconnect() = 0;

 protected:
  ~IPinConnection() = default;
};

struct IAMovieSetup : IUnknown {
  virtual HRESULT Register() = 0;
  virtual HRESULT Unregister() = 0;

 protected:
  ~IAMovieSetup() = default;
};

// Identifiers for ComPtr conversions and IID_PPV_ARGS.
COM_INTERFACE(IPin, IID_IPin);
COM_INTERFACE(IEnumPins, IID_IEnumPins);
COM_INTERFACE(IEnumMediaTypes, IID_IEnumMediaTypes);
COM_INTERFACE(IPersist, IID_IPersist);
// This entry and the next name their direct parent, so they must change along with the inheritance
// above.
COM_INTERFACE_BASE(IMediaFilter, IID_IMediaFilter, IPersist);
COM_INTERFACE_BASE(IBaseFilter, IID_IBaseFilter, IMediaFilter);
COM_INTERFACE(IEnumFilters, IID_IEnumFilters);
COM_INTERFACE(IFilterGraph, IID_IFilterGraph);
COM_INTERFACE(IMediaEventSink, IID_IMediaEventSink);
COM_INTERFACE(IPinConnection, IID_IPinConnection);
COM_INTERFACE(IAMovieSetup, IID_IAMovieSetup);

CORVEXA_EXPORT_END
