#include "graph/psi/program_records.h"

#include <cstring>
#include <type_traits>

#include "platform/win32/utf.h"

namespace {

template <typename T>
T Zeroed() {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memset(&value, 0, sizeof value);
  return value;
}

template <size_t N>
std::u16string_view View(const WCHAR (&field)[N]) {
  return TextFieldView(field, N);
}

// The integers before the texts are laid out alike in the narrow and wide layouts.
template <typename To, typename From>
void CopyIntegers(To& to, const From& from, size_t count) {
  std::memcpy(&to, &from, count * sizeof(LONG));
}

}  // namespace

std::u16string_view TextFieldView(const WCHAR* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n] != 0) ++n;
  return {field, n};
}

void CopyTextField(WCHAR* field, size_t units, std::u16string_view text) {
  if (units == 0) return;
  size_t n = text.size() < units - 1 ? text.size() : units - 1;
  // Never leave half a surrogate pair at the cut.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  // An empty view may have no data at all (a text the broadcast left out).
  if (n > 0) std::memcpy(field, text.data(), n * sizeof(WCHAR));
  std::memset(field + n, 0, (units - n) * sizeof(WCHAR));
}

void CopyTextField(char* field, size_t bytes, std::u16string_view text) {
  if (bytes == 0) return;
  std::string narrow = Utf16ToUtf8(text);
  size_t n = narrow.size() < bytes - 1 ? narrow.size() : bytes - 1;
  while (n > 0 && n < narrow.size() && (static_cast<BYTE>(narrow[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, narrow.data(), n);
  std::memset(field + n, 0, bytes - n);
}

namespace {

template <typename To, size_t N, size_t M>
void CopyText(To (&to)[N], const WCHAR (&from)[M]) {
  CopyTextField(to, N, View(from));
}

// The DVB layouts differ in their integer count and text width; the names follow the integers.
template <typename To, typename From>
To WithIntegersAndNames(const From& from, size_t integers) {
  auto to = Zeroed<To>();
  CopyIntegers(to, from, integers);
  CopyText(to.NetworkName, from.NetworkName);
  CopyText(to.ProviderName, from.ProviderName);
  CopyText(to.ServiceName, from.ServiceName);
  return to;
}

}  // namespace

DVBTProgramInfoW ToDVBTProgramInfoW(const DVBTProgramInfoWEx& from) {
  return WithIntegersAndNames<DVBTProgramInfoW>(from, 12);
}

DVBTProgramInfo ToDVBTProgramInfo(const DVBTProgramInfoWEx& from) {
  return WithIntegersAndNames<DVBTProgramInfo>(from, 12);
}

DVBSProgramInfoW ToDVBSProgramInfoW(const DVBSProgramInfoWEx& from) {
  return WithIntegersAndNames<DVBSProgramInfoW>(from, 17);
}

DVBSProgramInfo ToDVBSProgramInfo(const DVBSProgramInfoWEx& from) {
  return WithIntegersAndNames<DVBSProgramInfo>(from, 17);
}

ATSCProgramInfoW ToATSCProgramInfoW(const ATSCProgramInfoWEx2& from) {
  auto to = Zeroed<ATSCProgramInfoW>();
  CopyIntegers(to, from, 13);
  CopyText(to.ShortName, from.ShortName);
  CopyText(to.LongName, from.LongName);
  return to;
}

ATSCProgramInfo ToATSCProgramInfo(const ATSCProgramInfoWEx2& from) {
  auto to = Zeroed<ATSCProgramInfo>();
  // The narrow layout has no Modulation: the four integers before it, then the eight after.
  std::memcpy(&to.Frequency, &from.Frequency, 4 * sizeof(LONG));
  std::memcpy(&to.VideoPID, &from.VideoPID, 8 * sizeof(LONG));
  CopyText(to.ShortName, from.ShortName);
  CopyText(to.LongName, from.LongName);
  return to;
}
