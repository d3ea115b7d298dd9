/*
 * Builds length-prefixed strings, tagged values and byte vectors on the C heap. New strings come
 * from allocateBytes, and SysFreeString steps back over the prefix to reach the block that malloc
 * returned. A conversion goes from VariantChangeType into convert, which fills a separate variant,
 * and the destination is cleared only once that result exists; VariantCopy keeps the same order.
 * Because the destination is cleared by its tag, it must hold a valid variant, from VariantInit
 * for instance, before either call.
 */
#include "platform/com/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr size_t kPrefixBytes = sizeof(DWORD);

// One allocation: byte length, the bytes, then zeros up to and including a whole zero
// character (odd byte lengths get one padding zero first).
BSTR allocateBytes(const void* source, size_t byteLength) {
  // At most 7 bytes are added to the data (4 prefix, 2 terminator, 1 padding), so this cap keeps
  // both the length and the total within a DWORD.
  if (byteLength > std::numeric_limits<DWORD>::max() - 8) return nullptr;
  // Three bytes take 4 + 3 + 2 + 1 = 10, and five characters take 4 + 10 + 2 + 0 = 16.
  size_t total = kPrefixBytes + byteLength + sizeof(OLECHAR) + (byteLength & 1);
  auto* block = static_cast<char*>(std::malloc(total));
  if (!block) return nullptr;
  DWORD prefix = static_cast<DWORD>(byteLength);
  std::memcpy(block, &prefix, kPrefixBytes);
  char* data = block + kPrefixBytes;
  if (source) {
    std::memcpy(data, source, byteLength);
  } else {
    std::memset(data, 0, byteLength);
  }
  std::memset(data + byteLength, 0, total - kPrefixBytes - byteLength);
  return reinterpret_cast<BSTR>(data);
}

size_t terminatedLength(const OLECHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  // Stops at the first zero character; text with embedded zeros has to go through
  // SysAllocStringLen.
  return allocateBytes(text, terminatedLength(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return allocateBytes(text, size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return allocateBytes(bytes, length); }

void SysFreeString(BSTR text) {
  // Only the exact pointer an allocation returned may come here, since the block start is computed
  // from it.
  if (text) std::free(reinterpret_cast<char*>(text) - kPrefixBytes);
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  DWORD prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - kPrefixBytes, kPrefixBytes);
  return prefix;
}

// The division drops an odd last byte: a 3-byte string counts as 1 character.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

INT SysReAllocStringLen(BSTR* text, const OLECHAR* source, UINT length) {
  if (!text) return FALSE;
  // Copy first: source may point into the old string.
  BSTR fresh = SysAllocStringLen(source, length);
  if (!fresh) return FALSE;
  SysFreeString(*text);
  *text = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* text, const OLECHAR* source) {
  if (!text) return FALSE;
  // A null source succeeds and leaves a null string, whereas SysReAllocStringLen with a null
  // source makes a zero-filled string of the given length.
  if (!source) {
    SysFreeString(*text);
    *text = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(text, source, static_cast<UINT>(terminatedLength(source)));
}

// ---- VARIANT ----

namespace {

// Gatekeeper for the public VARIANT functions: an unlisted tag says nothing reliable about which
// union field is live or owned, so they refuse it. VT_ARRAY is accepted only combined with VT_UI1.
bool isKnownType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1:
    case VT_UI4:
    case VT_ARRAY | VT_UI1:
      return true;
    default:
      return false;
  }
}

struct Range {
  int64_t low;
  int64_t high;
};

Range rangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
      return {std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max()};
    case VT_I4:
      return {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()};
    case VT_UI1:
      return {0, std::numeric_limits<BYTE>::max()};
    default:
      // Serves VT_UI4; convert has dealt with the other remaining types before it asks for a
      // range.
      return {0, std::numeric_limits<ULONG>::max()};
  }
}

// Widens to 64 bits so that large VT_UI4 values stay positive and one range check fits all
// targets. Any nonzero boolVal counts as -1.
int64_t integerValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_UI1:
      return v.bVal;
    case VT_UI4:
      return v.ulVal;
    case VT_BOOL:
      return v.boolVal ? -1 : 0;
    default:
      return 0;  // VT_EMPTY
  }
}

bool isSpace(OLECHAR c) { return c == u' ' || c == u'\t'; }

// Folds only the letters A to Z, so the result does not depend on the locale.
bool equalsIgnoringCase(std::u16string_view text, std::u16string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    OLECHAR a = text[i], b = word[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<OLECHAR>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<OLECHAR>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

std::u16string_view trimmed(BSTR text) {
  // The length comes from the prefix, so an embedded zero stays in the view and later fails as a
  // non-digit. A null string gives an empty view.
  std::u16string_view s(text ? text : u"", SysStringLen(text));
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Whole decimal number with optional sign. Anything past 32 bits only matters as overflow.
HRESULT parseInteger(std::u16string_view s, int64_t* value) {
  // Lies above every target's range yet far below 64 bits: the largest magnitude reached is 10 *
  // 2^40 + 9, so the multiplication cannot wrap. A value such as 5000000000 passes here and is
  // left to the range check in convert.
  constexpr uint64_t kLimit = uint64_t{1} << 40;
  bool negative = false;
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  // Blank text or a lone sign is a mismatch, not 0; only VT_EMPTY converts to 0.
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (OLECHAR c : s) {
    if (c < u'0' || c > u'9') return DISP_E_TYPEMISMATCH;
    if (overflow) continue;  // keep scanning: a bad character still means mismatch
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - u'0');
    overflow = magnitude > kLimit;
  }
  if (overflow) return DISP_E_OVERFLOW;
  *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return S_OK;
}

// The caller must have checked the range, because the casts below would silently cut the value.
void storeInteger(VARIANT* v, VARTYPE vt, int64_t value) {
  v->vt = vt;
  // Clears all 8 bytes first, so a narrow store leaves no old bytes beside it.
  v->llVal = 0;
  switch (vt) {
    case VT_I2:
      v->iVal = static_cast<SHORT>(value);
      break;
    case VT_I4:
      v->lVal = static_cast<LONG>(value);
      break;
    case VT_UI1:
      v->bVal = static_cast<BYTE>(value);
      break;
    default:
      v->ulVal = static_cast<ULONG>(value);
      break;
  }
}

HRESULT toText(const VARIANT& source, USHORT flags, VARIANT* out) {
  std::u16string text;
  if (source.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL)) {
    text = source.boolVal ? u"True" : u"False";
  } else if (source.vt != VT_EMPTY) {
    std::string digits = std::to_string(integerValue(source));
    text.assign(digits.begin(), digits.end());
  }
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!b) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

// Converts into `out` (a fresh variant); never touches the source.
HRESULT convert(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT* out) {
  // `out` is already VT_EMPTY, so any source, even VT_NULL, converts to it.
  if (vt == VT_EMPTY) return S_OK;
  // Must precede the rejections below, which would otherwise refuse VT_NULL, VT_ERROR and
  // VT_UNKNOWN to themselves.
  if (source.vt == vt) return VariantCopy(out, &source);
  if (source.vt == VT_NULL || source.vt == VT_ERROR || source.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL || vt == VT_ERROR || vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) return toText(source, flags, out);

  int64_t value = 0;
  if (source.vt == VT_BSTR) {
    std::u16string_view s = trimmed(source.bstrVal);
    // The words count only for a boolean target; "true" to VT_I4 goes on to parseInteger and is a
    // mismatch.
    if (vt == VT_BOOL && (equalsIgnoringCase(s, u"true") || equalsIgnoringCase(s, u"false"))) {
      out->vt = VT_BOOL;
      out->boolVal = equalsIgnoringCase(s, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    HRESULT hr = parseInteger(s, &value);
    if (FAILED(hr)) return hr;
  } else {
    value = integerValue(source);
  }

  if (vt == VT_BOOL) {
    out->vt = VT_BOOL;
    out->boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  Range range = rangeOf(vt);
  // VARIANT_TRUE becomes 255 in VT_UI1 and the largest ULONG in VT_UI4. A VT_I2 of -1 gets no such
  // treatment and overflows below.
  if (source.vt == VT_BOOL && value == -1 && range.low == 0) value = range.high;
  if (value < range.low || value > range.high) return DISP_E_OVERFLOW;
  storeInteger(out, vt, value);
  return S_OK;
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (!v) return;
  // Overwrites without releasing, so a variant that owns something needs VariantClear instead.
  std::memset(v, 0, sizeof(VARIANT));
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!isKnownType(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt == VT_BSTR) {
    SysFreeString(v->bstrVal);
  } else if (v->vt == VT_UNKNOWN && v->punkVal) {
    v->punkVal->Release();
  } else if (v->vt == (VT_ARRAY | VT_UI1)) {
    HRESULT hr = SafeArrayDestroy(v->parray);
    // A locked array stays in the variant, tag and pointer intact, so the clear can be repeated
    // after it is unlocked.
    if (FAILED(hr)) return hr;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (dest == source) return S_OK;
  if (!isKnownType(source->vt)) return DISP_E_BADVARTYPE;
  // Takes scalars as they are; for owning types the branches below turn the borrowed pointer into
  // one the copy owns.
  VARIANT copy = *source;
  if (source->vt == VT_BSTR && source->bstrVal) {
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                         SysStringByteLen(source->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (source->vt == VT_UNKNOWN && source->punkVal) {
    // Counted before dest is cleared, so the object survives even if dest held its last reference.
    source->punkVal->AddRef();
  } else if (source->vt == (VT_ARRAY | VT_UI1)) {
    const BYTE* bytes = nullptr;
    ULONG size = 0;
    HRESULT hr = VariantByteArray(source, &bytes, &size);
    if (FAILED(hr)) return hr;
    // Replaces the borrowed array pointer in `copy` without freeing it, as that array still
    // belongs to the source.
    hr = VariantFromBytes(bytes, size, &copy);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // dest could not be cleared (unknown tag or locked array), so the finished duplicate is freed
    // here or it would leak.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
  if (!dest || !source) return E_INVALIDARG;
  if (!isKnownType(source->vt) || !isKnownType(vt)) return DISP_E_BADVARTYPE;
  // True if either side is an array; arrays are only copied to the same type.
  if ((source->vt | vt) & VT_ARRAY) {
    if (source->vt != vt) return DISP_E_TYPEMISMATCH;
    return VariantCopy(dest, source);
  }
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = convert(*source, flags, vt, &result);
  // Nothing to free: convert sets `result` only when it succeeds.
  if (FAILED(hr)) return hr;
  hr = VariantClear(dest);  // may be the source: the result is already made
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

// Stricter than the header's check: with no exception for other pointer sizes, this source builds
// only where the layout is the 64-bit one.
static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8);

// ---- SAFEARRAY (byte vectors) ----

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
  if (vt != VT_UI1) return nullptr;
  auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!array) return nullptr;
  // An empty vector keeps pvData null, so null data is valid when the count is 0.
  if (count > 0) {
    array->pvData = std::calloc(count, 1);
    if (!array->pvData) {
      std::free(array);
      return nullptr;
    }
  }
  array->cDims = 1;
  array->cbElements = 1;
  array->rgsabound[0] = {count, lowerBound};
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  // Tested before anything is freed, so a refused array stays whole.
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  // Each access needs its own SafeArrayUnaccessData; until then SafeArrayDestroy, and VariantClear
  // on a variant holding the array, are refused.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // cLocks is unsigned: going below 0 would wrap to a huge count and leave the array locked.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT VariantFromBytes(const void* bytes, ULONG size, VARIANT* v) {
  if (!v || (!bytes && size > 0)) return E_INVALIDARG;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
  if (!array) return E_OUTOFMEMORY;
  if (size > 0) std::memcpy(array->pvData, bytes, size);
  // Earlier contents of `v` are dropped, not released, so it must own nothing here.
  VariantInit(v);
  v->vt = VT_ARRAY | VT_UI1;
  v->parray = array;
  return S_OK;
}

HRESULT VariantByteArray(const VARIANT* v, const BYTE** bytes, ULONG* size) {
  // Outputs are reset first, so after a mismatch the caller sees null and 0.
  if (bytes) *bytes = nullptr;
  if (size) *size = 0;
  if (!v || v->vt != (VT_ARRAY | VT_UI1) || !v->parray || v->parray->cDims != 1 || v->parray->cbElements != 1)
    return DISP_E_TYPEMISMATCH;
  // Takes no lock, so VariantClear on `v` may still free the bytes. An empty array gives S_OK with
  // a null pointer and size 0.
  if (bytes) *bytes = static_cast<const BYTE*>(v->parray->pvData);
  if (size) *size = v->parray->rgsabound[0].cElements;
  return S_OK;
}
