// The plug-in filter: one private method per operation, with the argument checks of the map.
#include "graph/core/maker/maker_ops_b.h"

namespace maker_ops {

namespace {

// Routes a numbered operation to the plug-in filter's private interface. PlugInOperation finds the
// position's row in kPlugInMap, applies that row's null checks to the argument array, queries the
// interface and hands over to Call, whose switch turns the untyped slots back into pointers and
// LONG values. The checks run before the query, so a refused argument never reaches the filter.
void* Pointer(LONG_PTR v) { return reinterpret_cast<void*>(v); }
LONG Value(LONG_PTR v) { return static_cast<LONG>(v); }

// Slots are read purely by index, so the caller must fill them in the parameter order of the
// chosen operation.
HRESULT Call(IPlugInFilter* f, int position, const PlugInArguments& a) {
  switch (position) {
    case 3: return f->Operation3(Pointer(a[0]), Pointer(a[1]), Value(a[2]), Value(a[3]), Value(a[4]), Pointer(a[5]));
    case 4: return f->Operation4(Pointer(a[0]), Value(a[1]));
    case 5: return f->Operation5(Pointer(a[0]), Pointer(a[1]), Value(a[2]));
    case 6: return f->Operation6(Pointer(a[0]), Pointer(a[1]));
    case 7: return f->Operation7(a[0], a[1], a[2]);
    case 8: return f->Operation8(Pointer(a[0]), Pointer(a[1]), Pointer(a[2]));
    case 9: return f->Operation9(Pointer(a[0]), Pointer(a[1]));
    case 10: return f->Operation10(Pointer(a[0]), Pointer(a[1]), Value(a[2]));
    case 11: return f->Operation11(Pointer(a[0]), Pointer(a[1]), Value(a[2]));
    case 12: return f->Operation12(Pointer(a[0]), Value(a[1]), Pointer(a[2]));
    case 13: return f->Operation13(Pointer(a[0]));
    case 14: return f->SetCallback(static_cast<IUnknown*>(Pointer(a[0])));
    case 15: return f->Operation15();
    case 16: return f->Operation16(Pointer(a[0]), Value(a[1]), Value(a[2]), Value(a[3]));
    case 17: return f->NotifySettingsChange(static_cast<DWORD>(a[0]), Pointer(a[1]));
    case 18: return f->Operation18(Pointer(a[0]), Value(a[1]), Value(a[2]));
    case 19: return f->Operation19(Pointer(a[0]), Value(a[1]), Pointer(a[2]));
    // Position 20 lands here, and so would a mapped position without a case of its own; unmapped
    // ones were turned away by the row lookup.
    default: return f->Operation20(Pointer(a[0]), Value(a[1]), Pointer(a[2]));
  }
}

}  // namespace

const PlugInMapRow* FindPlugInRow(int filterPosition) {
  for (const PlugInMapRow& row : kPlugInMap)
    if (row.filterPosition == filterPosition) return &row;
  return nullptr;
}

HRESULT PlugInOperation(IUnknown* plugIn, int filterPosition, const PlugInArguments& arguments) {
  const PlugInMapRow* row = FindPlugInRow(filterPosition);
  // An unknown position wins over a null plug-in: with both wrong the answer is E_INVALIDARG.
  if (!row) return E_INVALIDARG;
  if (!plugIn) return E_FAIL;
  // Each check names the argument (counted from 1) that must not be null.
  if (row->mustNotBeNull && !arguments[row->mustNotBeNull - 1]) return row->nullResult;
  // Zero means no second check, which is why the numbers start at 1: a 2 here tests arguments[1].
  if (row->alsoNotNull && !arguments[row->alsoNotNull - 1]) return row->nullResult;
  ComPtr<IPlugInFilter> filter;
  HRESULT hr = QueryPrivate(plugIn, filter);
  if (FAILED(hr)) return hr;
  return Call(filter.Get(), filterPosition, arguments);
}

}  // namespace maker_ops
