/*
 * Checks a command line's numbers and files, and ends the process with one line on standard error
 * when something cannot be used: status 2 for an argument, 1 for a file. The number readers return
 * only values within the given range, so callers need no check of their own. The two functions
 * that look for a file's problem return words, empty when none was found, and the Require pair
 * turns those words into an exit. A registered cleanup runs only when an argument is refused, so
 * it must be set before the arguments are read.
 */
#include "tools/tool_args.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

const char* Tool() { return program_invocation_short_name; }

std::function<void()>& RefusalCleanup() {
  static std::function<void()> cleanup;
  return cleanup;
}

}  // namespace

void AnswerHelp(int argc, char** argv, const char* help) {
  // Help wins wherever it stands, even after a faulty option, provided this is called before the
  // arguments are checked.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0) continue;
    std::fputs(help, stdout);
    std::exit(0);
  }
}

void SetRefusalCleanup(std::function<void()> cleanup) { RefusalCleanup() = std::move(cleanup); }

void RefuseArguments(const std::string& what) {
  std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", Tool(), what.c_str(), Tool());
  // Taken first: a cleanup that refuses in turn exits at once.
  const std::function<void()> cleanup = std::exchange(RefusalCleanup(), nullptr);
  if (cleanup) cleanup();
  std::exit(2);
}

long ArgNumber(const char* option, const char* text, long low, long high, int base) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  const long value = text && *text ? std::strtol(text, &end, base) : 0;
  // The tests for null and empty text come first because end is still null then. "1g0" stops at
  // the "g", so *end is not zero and it is refused.
  if (!text || !*text || *end || errno == ERANGE || value < low || value > high)
    RefuseArguments(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not \"" + (text ? text : "") + "\"");
  return value;
}

std::vector<long> ArgNumberList(const char* option, const std::string& list, long low, long high) {
  std::vector<long> numbers;
  // "100,200" gives the pieces 0 to 3 and 4 to 7. The "<=" also visits an empty last piece, so
  // "100," is refused.
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(',', start), list.size());
    numbers.push_back(ArgNumber(option, list.substr(start, end - start).c_str(), low, high));
    start = end + 1;
  }
  return numbers;
}

double ArgDecimal(const char* option, const char* text, double low, double high) {
  char* end = nullptr;
  const double value = text && *text ? std::strtod(text, &end) : 0;
  // strtod accepts "nan", which would slip through both range comparisons.
  if (!text || !*text || *end || !std::isfinite(value) || value < low || value > high) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    RefuseArguments(std::string(option) + " takes a number from " + range + ", not \"" + (text ? text : "") + "\"");
  }
  return value;
}

std::string InputFileProblem(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return "no such file";
  if (std::filesystem::is_directory(status)) return "a folder, not a file";
  if (access(path.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  // Only regular files are measured; a pipe or device has no meaningful size.
  if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) == 0) return "the file is empty";
  return {};
}

std::string OutputFileProblem(const std::string& path) {
  if (path.empty()) return "no file name";
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "a folder: give a file name";
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare "p.png" has no parent path and means the current folder.
  if (folder.empty()) folder = ".";
  if (!std::filesystem::is_directory(folder, ec)) return "its folder " + folder.string() + " does not exist";
  // An existing file must itself be writable, a new one needs a writable folder.
  if (std::filesystem::exists(path, ec) ? access(path.c_str(), W_OK) != 0 : access(folder.c_str(), W_OK) != 0)
    return "cannot be written: " + std::string(std::strerror(errno));
  return {};
}

void RequireInputFile(const std::string& path) {
  const std::string problem = InputFileProblem(path);
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s: %s\n", Tool(), path.c_str(), problem.c_str());
  std::exit(1);
}

void RequireOutputFile(const std::string& path) {
  const std::string problem = OutputFileProblem(path);
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s: %s\n", Tool(), path.c_str(), problem.c_str());
  std::exit(1);
}

const char* HresultWords(long hr) {
  // Where long has 64 bits, a negative code is sign-extended to 0xFFFFFFFF80070005; the mask
  // brings it back to 0x80070005.
  switch (static_cast<unsigned long>(hr) & 0xFFFFFFFFul) {
    case 0x80070005ul: return "access denied";
    case 0x80070002ul: return "file not found";
    case 0x80070003ul: return "path not found";
    case 0x80070020ul: return "the file is in use";
    case 0x80070070ul: return "the disk is full";
    case 0x8007000Eul: return "out of memory";
    case 0x80070057ul: return "a parameter is wrong";
    case 0x80004001ul: return "not implemented";
    case 0x80040217ul: return "no combination of filters could make the connection";
    default: return "an unexpected failure";
  }
}
