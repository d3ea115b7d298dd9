// Callbacks handed across slots that carry only 32-bit values (a device's band sweep takes its
// caller's function and context as three LONGs): the caller registers the pair and passes the
// token; the component that reports calls through the token. Tokens are never 0 and never reused
// in a process's life; a call on a token that is gone does nothing.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/win32/types.h"

// (event, value 1, value 2, context)
using TokenCallback = void (*)(INT event, INT value1, INT value2, void* context);

LONG RegisterCallToken(TokenCallback callback, void* context);
// Drops the token and waits for the calls already running on it. Never from inside its callback.
void RemoveCallToken(LONG token);
// Runs the token's callback; false when the token is unknown.
bool CallThroughToken(LONG token, INT event, INT value1, INT value2);

// Registers on construction, removes on destruction.
class ScopedCallToken {
 public:
  ScopedCallToken(TokenCallback callback, void* context) : token_(RegisterCallToken(callback, context)) {}
  ~ScopedCallToken() { RemoveCallToken(token_); }
  ScopedCallToken(const ScopedCallToken&) = delete;
  ScopedCallToken& operator=(const ScopedCallToken&) = delete;
  LONG Token() const { return token_; }

 private:
  LONG token_;
};

CORVEXA_EXPORT_END
