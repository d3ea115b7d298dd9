// The player's command line: "//restart" as the whole text, and the area switches found anywhere
// in the lower-cased text.
#pragma once

#include <string>
#include <string_view>

// Exactly "//restart" (case-sensitive, nothing around it).
bool IsRestartCommandLine(std::u16string_view commandLine);
// The page command of the first switch, in the order "/livetv" 32774, "/recordedtv" 32777,
// "/myvideo" 32779, "/mytv" 32775; 0 when none is there.
int PageCommandOfSwitches(std::u16string_view commandLine);
// The text after the program name of argv, each argument separated by one space.
std::u16string CommandLineOf(int argc, char** argv);
