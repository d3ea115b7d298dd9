// Enciphers or deciphers a file with the program's scrambler key, to make and inspect the
// stored program lists and channel plans (data/ files).
//
//   scramble encipher <plain file> <stored file>
//   scramble decipher <stored file> <plain file>
#include <cstdio>
#include <cstring>

#include "platform/win32/file.h"
#include "player/base/scrambler.h"
#include "tools/tool_args.h"

namespace {

// Words for a failed result; main calls it after ScrambleSucceeded has said no, so there is no
// case for success. A code without a case here reads "internal failure", and main prints its
// number beside it.
const char* Meaning(int result) {
  switch (result) {
    case kScrambleMissingArgument: return "a path or the key is missing";
    case kScrambleCannotOpen: return "the input cannot be opened or the output cannot be created";
    case kScrambleCannotClose: return "a file cannot be closed";
    case kScrambleReadFailed: return "reading the input failed";
    case kScrambleWriteFailed: return "writing the output failed";
    case kScrambleEmptyKey: return "the key is empty";
    default: return "internal failure";
  }
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "scramble: enciphers or deciphers a file with the program's scrambler key, to make and inspect\n"
             "the stored program lists and channel plans.\n"
             "\n"
             "usage: scramble encipher PLAIN STORED\n"
             "       scramble decipher STORED PLAIN\n");
  // The count is tested first, so argv[1] is compared only when it exists.
  if (argc != 4 || (std::strcmp(argv[1], "encipher") != 0 && std::strcmp(argv[1], "decipher") != 0)) {
    std::fprintf(stderr, "usage: scramble encipher|decipher <input> <output>\n");
    return 2;
  }
  const bool encipher = std::strcmp(argv[1], "encipher") == 0;
  // Entry i belongs to argv[2 + i], which the refusal below uses to name the offending argument.
  // An empty entry means the name was not accepted.
  const std::optional<std::u16string> paths[2] = {PathFromNative(argv[2]), PathFromNative(argv[3])};
  for (int i = 0; i < 2; ++i) {
    if (!paths[i]) {
      std::fprintf(stderr, "scramble: the file name \"%s\" is not UTF-8 or holds a backslash; refused\n",
                   PrintableName(argv[2 + i]).c_str());
      return 2;
    }
  }
  // Both entries hold a value here, as the loop returned otherwise; no file has been touched until
  // now.
  const std::u16string& input = *paths[0];
  const std::u16string& output = *paths[1];
  // The input comes first in both directions, so argv[2] is read and argv[3] is written whichever
  // word was given.
  const int result = encipher ? EncipherFile(input.c_str(), output.c_str(), kScramblerKey)
                              : DecipherFile(input.c_str(), output.c_str(), kScramblerKey);
  if (!ScrambleSucceeded(result)) {
    std::fprintf(stderr, "scramble: %s %s -> %s failed (%d): %s\n", argv[1], argv[2], argv[3], result,
                 Meaning(result));
    return 1;
  }
  return 0;
}
