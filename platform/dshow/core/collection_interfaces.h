// Collections the graph manager hands out through its control interface: the filters in the
// graph and the filters registered in the store. Methods keep their slot order after IUnknown.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/oleauto.h"
#include "platform/dshow/core/graph_interfaces.h"

DS_GUID(IID_IAMCollection, 0x56A868B9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DS_GUID(IID_IFilterInfo, 0x56A868BA, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DS_GUID(IID_IRegFilterInfo, 0x56A868BB, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

struct IAMCollection : IUnknown {
  virtual HRESULT get_Count(LONG* plCount) = 0;
  virtual HRESULT Item(LONG lItem, IUnknown** ppUnk) = 0;
  virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;

 protected:
  ~IAMCollection() = default;
};

struct IFilterInfo : IUnknown {
  virtual HRESULT FindPin(BSTR strPinID, IUnknown** ppUnk) = 0;
  virtual HRESULT get_Name(BSTR* strName) = 0;
  virtual HRESULT get_VendorInfo(BSTR* strVendorInfo) = 0;
  virtual HRESULT get_Filter(IUnknown** ppUnk) = 0;
  virtual HRESULT get_Pins(IUnknown** ppUnk) = 0;
  virtual HRESULT get_IsFileSource(LONG* pbIsSource) = 0;
  virtual HRESULT get_Filename(BSTR* pstrFilename) = 0;
  virtual HRESULT put_Filename(BSTR strFilename) = 0;

 protected:
  ~IFilterInfo() = default;
};

struct IRegFilterInfo : IUnknown {
  virtual HRESULT get_Name(BSTR* strName) = 0;
  // Creates the filter, adds it to the graph and hands out its IFilterInfo.
  virtual HRESULT Filter(IUnknown** ppUnk) = 0;

 protected:
  ~IRegFilterInfo() = default;
};

COM_INTERFACE(IAMCollection, IID_IAMCollection);
COM_INTERFACE(IFilterInfo, IID_IFilterInfo);
COM_INTERFACE(IRegFilterInfo, IID_IRegFilterInfo);

CORVEXA_EXPORT_END
