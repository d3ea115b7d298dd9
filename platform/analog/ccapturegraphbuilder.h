// Capture Graph Builder 2: finds pins by direction, category and major type, finds interfaces
// on a filter and its neighbours, and wires a source's pin through an optional intermediate
// filter to a sink (RenderStream), on the graph it is given.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/stock_interfaces.h"

DEFINE_GUID(CLSID_CaptureGraphBuilder2, 0xBF87B6E1, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_ICaptureGraphBuilder2, 0x93E5A4E0, 0x2D50, 0x11D2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D);
DEFINE_GUID(LOOK_UPSTREAM_ONLY, 0xAC798BE0, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(LOOK_DOWNSTREAM_ONLY, 0xAC798BE1, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);

struct IAMCopyCaptureFileProgress;

struct ICaptureGraphBuilder2 : IUnknown {
  virtual HRESULT SetFiltergraph(IGraphBuilder* pfg) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** ppfg) = 0;
  virtual HRESULT SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf, IFileSinkFilter** ppSink) = 0;
  virtual HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid, void** ppint) = 0;
  virtual HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                               IBaseFilter* pfRenderer) = 0;
  virtual HRESULT ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                                REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) = 0;
  virtual HRESULT AllocCapFile(LPCOLESTR lpstr, ULONGLONG dwlSize) = 0;
  virtual HRESULT CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int32_t fAllowEscAbort,
                                  IAMCopyCaptureFileProgress* pCallback) = 0;
  virtual HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                          BOOL fUnconnected, int32_t num, IPin** ppPin) = 0;

 protected:
  ~ICaptureGraphBuilder2() = default;
};
COM_INTERFACE(ICaptureGraphBuilder2, IID_ICaptureGraphBuilder2);

class CCaptureGraphBuilder : public CUnknown, public ICaptureGraphBuilder2 {
 public:
  CCaptureGraphBuilder(IUnknown* pUnk, HRESULT* phr);
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetFiltergraph(IGraphBuilder* pfg) override;
  HRESULT GetFiltergraph(IGraphBuilder** ppfg) override;
  HRESULT SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**) override { return E_NOTIMPL; }
  HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid, void** ppint) override;
  // The source's matching unconnected output pins are tried in order: each is connected to the
  // intermediate's input and continues from its output, then to the sink's first input that
  // takes it (directly, else through the graph's intelligent connect), or rendered when there
  // is no sink. E_FAIL when no pin could be wired.
  HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                       IBaseFilter* pfRenderer) override;
  // Every output pin of the category and type (on the filter, else on every filter of the graph)
  // that answers IAMStreamControl starts and stops at these times: null now, MAXLONGLONG never.
  // E_FAIL when no pin takes them.
  HRESULT ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                        REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) override;
  HRESULT AllocCapFile(LPCOLESTR, ULONGLONG) override { return E_NOTIMPL; }
  HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int32_t, IAMCopyCaptureFileProgress*) override { return E_NOTIMPL; }
  HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType, BOOL fUnconnected,
                  int32_t num, IPin** ppPin) override;

 private:
  ComPtr<IGraphBuilder> graph_;
};

// Makes the Capture Graph Builder, Smart Tee and VBI Codec creatable in this process (once).
HRESULT RegisterAnalogClassObjects();

CORVEXA_EXPORT_END
