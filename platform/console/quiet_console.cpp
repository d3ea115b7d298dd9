/*
 * Takes the --verbose switch out of a program's arguments and, when it was absent, puts empty
 * handlers in place of three libraries' message output.
 */
#include "platform/console/quiet_console.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/win32/debug.h"

namespace {

void DropAvLine(void*, int, const char*, va_list) {}
void DropAlsaLine(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// Compacts argv in place: kept never passes i, so no unread argument is overwritten. {prog,
// --verbose, a} becomes {prog, a} with a count of 2.
bool TakeVerbose(int* argc, char** argv) {
  bool verbose = false;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  *argc = kept;
  return verbose;
}

void QuietConsole(bool verbose) {
  if (verbose) return;
  SetDebugOutputSink([](std::u16string_view) {});
  // A callback, not a level: filters that register later set their own level.
  av_log_set_callback(&DropAvLine);
  snd_lib_error_set_handler(&DropAlsaLine);
}
