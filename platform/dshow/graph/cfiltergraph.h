// CFilterGraph: the filter graph manager. Holds the filters, connects them directly, by
// media-type negotiation or through registered filters by merit, drives their state
// (downstream filters first), collects their events and passes seeking to the filters that
// support it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dshow/graph/cgraphrenderercontrols.h"
#include "platform/dshow/core/critsec.h"
#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/base/media_time_seeking.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/win32/clock.h"

// Posts a graph notification to a window: (window, message, wParam 0, lParam instance data).
// The window layer installs PostMessage here; a host may install its own callback.
using GraphNotifyPoster = std::function<void(OAHWND hwnd, LONG message, WPARAM wParam, LPARAM lParam)>;
void SetGraphNotifyPoster(GraphNotifyPoster poster);

class CFilterGraph : public CUnknown,
                     public IGraphBuilder,
                     public IMediaControl,
                     public IMediaEventEx,
                     public IMediaEventSink,
                     public CMediaTimeSeeking,
                     public IMediaPosition,
                     public IMediaFilter {
 public:
  CFilterGraph(IUnknown* pUnk, HRESULT* phr);
  ~CFilterGraph() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Reconnect(IPin* ppin) override;
  HRESULT Disconnect(IPin* ppin) override;
  HRESULT SetDefaultSyncSource() override;
  // IGraphBuilder
  HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;
  HRESULT Render(IPin* ppinOut) override;
  HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  HRESULT SetLogFile(DWORD_PTR hFile) override;
  HRESULT Abort() override;
  HRESULT ShouldOperationContinue() override;
  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;
  HRESULT RenderFile(LPCWSTR strFilename) override;
  HRESULT AddSourceFilter(LPCWSTR strFilename, IUnknown** ppUnk) override;
  HRESULT get_FilterCollection(IUnknown** ppUnk) override;
  HRESULT get_RegFilterCollection(IUnknown** ppUnk) override;
  HRESULT StopWhenReady() override;
  // IMediaEvent / IMediaEventEx
  HRESULT GetEventHandle(OAEVENT* hEvent) override;
  HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  HRESULT CancelDefaultHandling(LONG lEvCode) override;
  HRESULT RestoreDefaultHandling(LONG lEvCode) override;
  HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
  HRESULT SetNotifyFlags(LONG lNoNotifyFlags) override;
  HRESULT GetNotifyFlags(LONG* lplNoNotifyFlags) override;
  // IMediaEventSink
  HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;
  // IMediaSeeking
  HRESULT GetCapabilities(DWORD* pCapabilities) override;
  HRESULT GetDuration(LONGLONG* pDuration) override;
  HRESULT GetStopPosition(LONGLONG* pStop) override;
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  HRESULT SetRate(double dRate) override;
  HRESULT GetRate(double* pdRate) override;
  HRESULT GetPreroll(LONGLONG* pllPreroll) override;
  // IMediaFilter: the graph's own clock choice (a null clock runs the graph without one)
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  HRESULT SetSyncSource(IReferenceClock* pClock) override;
  HRESULT GetSyncSource(IReferenceClock** pClock) override;
  // IMediaPosition (seconds)
  HRESULT get_Duration(REFTIME* plength) override;
  HRESULT put_CurrentPosition(REFTIME llTime) override;
  HRESULT get_CurrentPosition(REFTIME* pllTime) override;
  HRESULT get_StopTime(REFTIME* pllTime) override;
  HRESULT put_StopTime(REFTIME llTime) override;
  HRESULT get_PrerollTime(REFTIME* pllTime) override;
  HRESULT put_PrerollTime(REFTIME llTime) override;
  HRESULT put_Rate(double dRate) override;
  HRESULT get_Rate(double* pdRate) override;
  HRESULT CanSeekForward(LONG* pCanSeekForward) override;
  HRESULT CanSeekBackward(LONG* pCanSeekBackward) override;

 private:
  struct Entry {
    IBaseFilter* filter;
    std::u16string name;
  };
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  // Filters ordered so that each comes before every filter upstream of it.
  std::vector<IBaseFilter*> DownstreamFirst();
  std::vector<IMediaSeeking*> Seekers();  // each with a reference
  bool Contains(IBaseFilter* filter) const;
  HRESULT ChangeState(FILTER_STATE target);
  // The stream time reached (graph lock held): the position of a graph no filter seeks in.
  REFERENCE_TIME StreamTimeReached();
  void BeginCompletionTracking();
  void QueueEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
  HRESULT ConnectThroughRegistered(IPin* out, IPin* in, int depth);
  void DisconnectFilter(IBaseFilter* filter);
  std::u16string UniqueName(LPCWSTR wanted, bool* renamed) const;

  // The renderer of an interface: the first filter, in the order added, that answers it.
  HRESULT FindRendererInterface(REFIID riid, void** ppv);

  CCritSec m_graphLock;
  std::vector<Entry> m_filters;
  CGraphRendererControls m_rendererControls;
  FILTER_STATE m_state = State_Stopped;
  IReferenceClock* m_clock = nullptr;
  bool m_clockChosen = false;  // SetSyncSource was called, possibly with no clock
  REFERENCE_TIME m_pausedStreamTime = 0;
  REFERENCE_TIME m_runStart = 0;           // clock time of stream time 0 while running
  REFERENCE_TIME m_stoppedStreamTime = 0;  // how far the stream got before the last stop
  bool m_abort = false;

  ClockCondition m_eventWake;
  std::deque<Event> m_events;
  HANDLE m_eventHandle = nullptr;
  std::set<LONG> m_noDefaultHandling;
  OAHWND m_notifyWindow = 0;
  LONG m_notifyMessage = 0;
  LONG_PTR m_notifyInstance = 0;
  LONG m_notifyFlags = 0;
  size_t m_renderersExpected = 0;
  std::set<LONG_PTR> m_completed;
  bool m_completeSent = false;
};

CORVEXA_EXPORT_END
