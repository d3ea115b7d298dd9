// The command line as every tool reads it: --help (or -h) answers on stdout with what the tool
// does and its options; a number that is not whole or out of range, or a file the tool cannot
// use, is refused with a message in words and exit status 2 (usage) or 1 (the file).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Prints `help` to stdout and exits 0 when an argument is --help or -h.
void AnswerHelp(int argc, char** argv, const char* help);

// `text` as a whole number in [low, high] (base 16 also takes a 0x prefix); otherwise says
// "<tool>: <option> takes a whole number from <low> to <high>, not "<text>"" and exits 2.
long ArgNumber(const char* option, const char* text, long low, long high, int base = 10);
// Whole numbers joined by commas ("3787,3801"), each as ArgNumber takes it.
std::vector<long> ArgNumberList(const char* option, const std::string& list, long low, long high);
// The same for a decimal number.
double ArgDecimal(const char* option, const char* text, double low, double high);

// A usage fault: "<tool>: <what>" and where the options are listed, then exit 2.
[[noreturn]] void RefuseArguments(const std::string& what);
// shellctl: what a refusal runs before the exit (once), so a tool that refuses a word late, with
// its own threads up, ends them first instead of leaving them to the exit's destructors.
void SetRefusalCleanup(std::function<void()> cleanup);

// What keeps `path` from being read as a stream file ("no such file", "a folder", "empty"),
// or empty when it can be read.
std::string InputFileProblem(const std::string& path);
// What keeps a file from being written at `path` (a folder, a missing or unwritable folder), or
// empty when it can be.
std::string OutputFileProblem(const std::string& path);
// Says "<tool>: <path>: <problem>" and exits 1 when the file cannot be read or written.
void RequireInputFile(const std::string& path);
void RequireOutputFile(const std::string& path);

// A failure code of the media layer in words ("access denied", "path not found" ...).
const char* HresultWords(long hr);
