// Language texts used as formats: a translated text whose conversions do not fit the arguments
// the caller passes would read arguments that are not there. Each text is checked first; one
// that does not fit gives way to the built-in text, and says so once per text id.
#pragma once

#include <string>
#include <string_view>

// `kinds` names the arguments in order: 's' a wide text, 'd' a 32-bit integer. True when every
// conversion of `format` takes the next argument of its kind ("%%" takes none), none is left
// over unread is fine, and no conversion wants more than there is.
bool FormatFitsArguments(std::u16string_view format, std::u16string_view kinds);

// `text` formatted with the arguments when it fits them, else `defaultText` (which must fit).
// A text that does not fit is logged once per `textId`.
std::u16string FormatResourceText(int textId, const std::u16string& text, const char16_t* defaultText,
                                  const char16_t* kinds, ...);
