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
  std::memcpy(field, text.data(), n * sizeof(WCHAR));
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

DVBTProgramInfoW ToDVBTProgramInfoW(const DVBTProgramInfoWEx& from) {
  auto to = Zeroed<DVBTProgramInfoW>();
  CopyIntegers(to, from, 12);
  CopyTextField(to.NetworkName, 260, View(from.NetworkName));
  CopyTextField(to.ProviderName, 260, View(from.ProviderName));
  CopyTextField(to.ServiceName, 260, View(from.ServiceName));
  return to;
}

DVBTProgramInfo ToDVBTProgramInfo(const DVBTProgramInfoWEx& from) {
  auto to = Zeroed<DVBTProgramInfo>();
  CopyIntegers(to, from, 12);
  CopyTextField(to.NetworkName, 260, View(from.NetworkName));
  CopyTextField(to.ProviderName, 260, View(from.ProviderName));
  CopyTextField(to.ServiceName, 260, View(from.ServiceName));
  return to;
}

DVBSProgramInfoW ToDVBSProgramInfoW(const DVBSProgramInfoWEx& from) {
  auto to = Zeroed<DVBSProgramInfoW>();
  CopyIntegers(to, from, 17);
  CopyTextField(to.NetworkName, 260, View(from.NetworkName));
  CopyTextField(to.ProviderName, 260, View(from.ProviderName));
  CopyTextField(to.ServiceName, 260, View(from.ServiceName));
  return to;
}

DVBSProgramInfo ToDVBSProgramInfo(const DVBSProgramInfoWEx& from) {
  auto to = Zeroed<DVBSProgramInfo>();
  CopyIntegers(to, from, 17);
  CopyTextField(to.NetworkName, 260, View(from.NetworkName));
  CopyTextField(to.ProviderName, 260, View(from.ProviderName));
  CopyTextField(to.ServiceName, 260, View(from.ServiceName));
  return to;
}

ATSCProgramInfoW ToATSCProgramInfoW(const ATSCProgramInfoWEx2& from) {
  auto to = Zeroed<ATSCProgramInfoW>();
  CopyIntegers(to, from, 13);
  CopyTextField(to.ShortName, 15, View(from.ShortName));
  CopyTextField(to.LongName, 260, View(from.LongName));
  return to;
}

ATSCProgramInfo ToATSCProgramInfo(const ATSCProgramInfoWEx2& from) {
  auto to = Zeroed<ATSCProgramInfo>();
  // The narrow layout has no Modulation: the four integers before it, then the eight after.
  std::memcpy(&to.Frequency, &from.Frequency, 4 * sizeof(LONG));
  std::memcpy(&to.VideoPID, &from.VideoPID, 8 * sizeof(LONG));
  CopyTextField(to.ShortName, 15, View(from.ShortName));
  CopyTextField(to.LongName, 260, View(from.LongName));
  return to;
}
