// The byte-stream scrambler that protects the stored program lists and channel plans.
//
// Enciphering and deciphering are one machinery in two modes: a 256-byte state made from the
// key, chunks of up to 256 bytes, each chunk chained from a fixed first byte. The enciphered
// file has exactly the length of the plain file and no header, so a foreign or truncated file
// deciphers "successfully" into garbage; only the XML load that follows can tell.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "platform/win32/types.h"

// The program's one key and first chaining byte. Every stored list and plan depends on them:
// never change either.
inline constexpr char16_t kScramblerKey[] = u"Vextrolima";
inline constexpr BYTE kScramblerInitialChain = 0x6B;

// Results of ScrambleFile and the helpers below. Only kScrambleDone is success.
inline constexpr int kScrambleDone = 1;
inline constexpr int kScrambleMissingArgument = -1;
inline constexpr int kScrambleCannotOpen = -2;
inline constexpr int kScrambleCannotClose = -3;
inline constexpr int kScrambleReadFailed = -4;
inline constexpr int kScrambleWriteFailed = -5;
inline constexpr int kScrambleBlockFailed = -6;
inline constexpr int kScrambleEmptyKey = -7;
inline constexpr int kScrambleStateFailed = -8;

inline constexpr int kScrambleEncipher = 0;
inline constexpr int kScrambleDecipher = 1;

inline constexpr int kScrambleChunkSize = 256;

// True only for the success value: every error code is negative but nonzero.
inline bool ScrambleSucceeded(int result) { return result == kScrambleDone; }

// File to file. The output is written beside its final name and renamed over it only when the
// run is complete, so a failed run leaves no output and an existing output file whole. Every
// failure is logged with its code.
int EncipherFile(LPCWSTR plainPath, LPCWSTR cipherPath, LPCWSTR key);
int DecipherFile(LPCWSTR cipherPath, LPCWSTR plainPath, LPCWSTR key);
// mode: kScrambleEncipher (0) or any other value to decipher. Narrow texts are UTF-8.
int ScrambleFile(const char* inputPath, const char* outputPath, const char* key, int mode);

// Deciphers a stored file straight into memory, so plain text never lands in a shared
// temporary file. `plain` is replaced only on success.
int DecipherToMemory(LPCWSTR cipherPath, LPCWSTR key, std::string& plain);
// Enciphers plain bytes into a stored file (written beside it and renamed over it).
int EncipherFromMemory(std::span<const BYTE> plain, LPCWSTR cipherPath, LPCWSTR key);

// The machinery, for callers that scramble buffers themselves.
// Fills `length` bytes of `expanded` from `keyLength` key bytes (a zero byte is taken to follow
// them); 1, or 0 when a buffer is missing or a length is below 1.
int ExpandScrambleKey(BYTE* expanded, int length, const BYTE* key, int keyLength);
// Makes the state permutation from the expanded key; 1, or 0 when a buffer is missing or the
// length is 0.
int ScrambleKeySchedule(const BYTE* expanded, BYTE* state, int length);
// One keystream step with modulus 1 … 256 (the current chunk's length).
BYTE ScrambleByte(BYTE* state, BYTE value, int modulus);
// One chunk with chaining restarted at `initialChain`; the state carries over to the next
// chunk. 1, or 0 for a null buffer or a length below 1 (or above 256).
int ScrambleBlock(const BYTE* input, BYTE* output, BYTE* state, BYTE initialChain, int length, int mode);
