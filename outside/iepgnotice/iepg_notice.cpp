/*
 * Reads the data folder from the registry, copies a request file into it under a free number, and
 * turns a watch command into message parameters. No message is sent here: the caller posts the
 * returned values to the player. Failures come back as an empty result, with a text in `fault`
 * when placing a request.
 */
#include "outside/iepgnotice/iepg_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/win32/registry.h"

namespace iepg_notice {
namespace {

constexpr const char16_t* kIepgKey = u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG";

std::optional<long> Number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits one 16-bit word: "12x" stops early, an empty text is
  // an error, and 65536 is out of range.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 0xFFFF) return std::nullopt;
  return value;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked, so the rest is offered again.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::u16string DataFolder() {
  char16_t buffer[1024] = {};
  // The size is in bytes, not characters; a value too long for the buffer fails and gives an empty
  // folder.
  DWORD bytes = sizeof buffer;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kIepgKey, u"Data Path", RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  return buffer;
}

std::optional<int> PlaceRequest(const std::filesystem::path& request, const std::filesystem::path& folder,
                                std::string& fault) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(request, error)) {
    fault = "not a file: " + request.string();
    return std::nullopt;
  }
  // On failure file_size returns the largest value, so that case is refused here as well.
  if (std::filesystem::file_size(request, error) > kMaxRequestBytes || error) {
    fault = "too large for a request: " + request.string();
    return std::nullopt;
  }
  std::ifstream in(request, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && !in.eof()) {
    fault = "cannot read " + request.string();
    return std::nullopt;
  }
  for (int n = 1; n < 1000000; ++n) {
    const std::filesystem::path target = folder / (std::to_string(n) + ".iepg");
    // O_EXCL makes testing for a free number and taking it one step; EEXIST moves on to the next.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      fault = "cannot create " + target.string();
      return std::nullopt;
    }
    const bool whole = WriteAll(fd, bytes);
    ::close(fd);
    if (!whole) {
      // A partial copy must not stay behind as a request or hold its number.
      std::filesystem::remove(target, error);
      fault = "cannot write " + target.string();
      return std::nullopt;
    }
    return n;
  }
  fault = "no free request number in " + folder.string();
  return std::nullopt;
}

std::optional<std::pair<WPARAM, LPARAM>> WatchParameters(std::string_view kind, std::string_view channel) {
  if (kind == "analog") {
    const auto number = Number(channel);
    if (!number) return std::nullopt;
    return std::pair<WPARAM, LPARAM>{1, static_cast<LPARAM>(*number << 16)};
  }
  if (kind == "atsc") {
    const size_t dot = channel.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // The first dot splits, so "7.1.2" fails on its minor part "1.2".
    const auto major = Number(channel.substr(0, dot)), minor = Number(channel.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    return std::pair<WPARAM, LPARAM>{2, static_cast<LPARAM>((*major << 16) | *minor)};
  }
  return std::nullopt;
}

}  // namespace iepg_notice
