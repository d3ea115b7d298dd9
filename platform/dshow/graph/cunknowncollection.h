// CUnknownCollection: a fixed list of objects handed out by position.
#pragma once

#include "platform/win32/export.h"
// The list is taken over at construction and only read afterwards, so the count and each object's
// position stay fixed.
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/dshow/core/collection_interfaces.h"

class CUnknownCollection : public ComObject<IAMCollection> {
 public:
  explicit CUnknownCollection(std::vector<ComPtr<IUnknown>> items) : m_items(std::move(items)) {}
  HRESULT get_Count(LONG* plCount) override;
  HRESULT Item(LONG lItem, IUnknown** ppUnk) override;
  HRESULT get__NewEnum(IUnknown** ppUnk) override;

 private:
  // These references keep the objects alive until the collection itself is destroyed.
  std::vector<ComPtr<IUnknown>> m_items;
};

CORVEXA_EXPORT_END
