#include "player/shell/command_switches.h"

#include "platform/win32/utf.h"

namespace {
struct Switch {
  std::u16string_view text;
  int command;
};
constexpr Switch kSwitches[] = {
    {u"/livetv", 32774}, {u"/recordedtv", 32777}, {u"/myvideo", 32779}, {u"/mytv", 32775}};
}  // namespace

bool IsRestartCommandLine(std::u16string_view commandLine) { return commandLine == u"//restart"; }

int PageCommandOfSwitches(std::u16string_view commandLine) {
  std::u16string lower(commandLine);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (const Switch& entry : kSwitches)
    if (lower.find(entry.text) != std::u16string::npos) return entry.command;
  return 0;
}

std::u16string CommandLineOf(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += u' ';
    line += Utf8ToUtf16(argv[i]);
  }
  return line;
}
