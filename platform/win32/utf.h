// UTF-8 <-> UTF-16 conversion. Invalid input (bad sequences, lone surrogates) becomes U+FFFD;
// bounded copies never split a sequence.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
