// Walking a table of forwarding rows without writing each row's arguments: one stand-in argument
// converts to whatever the operation takes (zero for numbers and records, a zeroed block for a
// pointer, a fresh object for a pointer to a class, null for windows and callbacks), and the
// number of arguments is the first that the operation accepts. Each row becomes a plain function
// that answers an Answer, so a table of rows is one constexpr array walked by one loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/mfc/cstring.h"
#include "platform/user/user_types.h"

namespace control_testing {

// What a row answered: its value as a number (a text or pointer: 1 when not empty or null).
struct Answer {
  long long value = 0;
  bool operator==(const Answer&) const = default;
};

inline constexpr size_t kScratchBytes = 128 * 1024;  // the largest record a row fills is 103432 bytes
alignas(64) inline unsigned char g_rowScratch[16][kScratchBytes];

// Never destroyed, so the leak check at exit still finds what it holds.
inline std::vector<uintptr_t>& HandedOut() {
  static auto* words = new std::vector<uintptr_t>;
  return *words;
}

// One stand-in argument, slot I. It is one pointer-sized zero, so a log line that formats it
// reads 0 (or a null text).
template <int I>
struct AnyArgument {
  intptr_t zero = 0;
  template <class T>
  operator T() const {
    if constexpr (std::is_same_v<T, HWND> || std::is_function_v<std::remove_pointer_t<T>>) {
      return nullptr;
    } else if constexpr (std::is_pointer_v<T>) {
      using U = std::remove_cv_t<std::remove_pointer_t<T>>;
      if constexpr (std::is_void_v<U> || std::is_trivially_copyable_v<U>) {
        // What the last call handed out through this block (a picture, a service list) stays
        // reachable: the walk does not know which blocks hold task memory.
        uintptr_t word = 0;
        std::memcpy(&word, g_rowScratch[I], sizeof word);
        if (word) HandedOut().push_back(word);
        std::memset(g_rowScratch[I], 0, kScratchBytes);
        return reinterpret_cast<T>(g_rowScratch[I]);
      } else {
        static U object[16];
        object[I] = U{};
        return &object[I];
      }
    } else {
      return T{};
    }
  }
};

template <class F, int... I>
auto CallWith(F& f, std::integer_sequence<int, I...>) -> decltype(f(AnyArgument<I>{}...)) {
  return f(AnyArgument<I>{}...);
}

// The call with the fewest stand-in arguments the operation accepts.
template <int N = 0, class F>
auto CallAnyArity(F&& f) {
  if constexpr (requires { CallWith(f, std::make_integer_sequence<int, N>{}); }) {
    return CallWith(f, std::make_integer_sequence<int, N>{});
  } else {
    static_assert(N < 15, "no arity up to 15 fits the operation");
    if constexpr (N < 15) return CallAnyArity<N + 1>(f);
  }
}

// Whether the operation accepts N stand-in arguments.
template <class F, int N>
constexpr bool CallableAt() {
  return requires(F& f) { CallWith(f, std::make_integer_sequence<int, N>{}); };
}

// Whether the operation accepts some number of stand-in arguments up to 15.
template <class F, int N = 0>
constexpr bool Callable() {
  if constexpr (requires(F& f) { CallWith(f, std::make_integer_sequence<int, N>{}); }) {
    return true;
  } else if constexpr (N < 15) {
    return Callable<F, N + 1>();
  } else {
    return false;
  }
}

template <class R>
Answer AnswerOf(R&& result) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, CString>) {
    return {result.IsEmpty() ? 0 : 1};
  } else if constexpr (std::is_pointer_v<T>) {
    using U = std::remove_pointer_t<T>;
    if constexpr (!std::is_same_v<T, HWND> && !std::is_void_v<U>) {
      if constexpr (std::is_base_of_v<IUnknown, U>) {
        if (result) result->Release();  // the interface operations hand out a reference
      }
    }
    return {result ? 1 : 0};
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return {static_cast<long long>(result)};
  } else {
    return {result == T{} ? 0 : 1};
  }
}

// The call's answer; an operation without a result answers 0.
template <class F>
Answer AnswerOfCall(F&& f) {
  if constexpr (std::is_void_v<decltype(CallAnyArity(f))>) {
    CallAnyArity(f);
    return {};
  } else {
    return AnswerOf(CallAnyArity(f));
  }
}

// The number of arguments of a member function, where its name names one.
template <class R, class C, class... P>
constexpr int ArityOf(R (C::*)(P...)) {
  return static_cast<int>(sizeof...(P));
}
template <class R, class C, class... P>
constexpr int ArityOf(R (C::*)(P...) const) {
  return static_cast<int>(sizeof...(P));
}

// The answer of a call with N stand-in arguments.
template <int N, class F>
Answer AnswerOfArity(F& f) {
  if constexpr (std::is_void_v<decltype(CallWith(f, std::make_integer_sequence<int, N>{}))>) {
    CallWith(f, std::make_integer_sequence<int, N>{});
    return {};
  } else {
    return AnswerOf(CallWith(f, std::make_integer_sequence<int, N>{}));
  }
}

}  // namespace control_testing

// A row of a forwarding table as a plain function of (object, index): `object.name(index, ...)`,
// or `object.name(...)` for an operation that takes no device index (the mixer's).
#define CONTROL_TESTING_ROW_CALL(Object, name)                                                              \
  [](Object& object, INT index) {                                                                           \
    auto withIndex = [&](auto... a) -> decltype(object.name(index, a...)) { return object.name(index, a...); }; \
    auto withoutIndex = [&](auto... a) -> decltype(object.name(a...)) { return object.name(a...); };         \
    static_assert(::control_testing::Callable<decltype(withIndex)>() ||                                     \
                      ::control_testing::Callable<decltype(withoutIndex)>(),                                \
                  #name " takes no stand-in arguments");                                                    \
    if constexpr (::control_testing::Callable<decltype(withIndex)>())                                       \
      return ::control_testing::AnswerOfCall(withIndex);                                                    \
    else                                                                                                    \
      return ::control_testing::AnswerOfCall(withoutIndex);                                                 \
  }

// A row whose target is one operation of `Target` (not overloaded): the number of arguments is
// read from it, less `skip` the object supplies itself (the device index); an overloaded target
// is probed as above.
#define CONTROL_TESTING_TARGET_ROW_CALL(Object, name, Target, target, skip)                                  \
  [](Object& object, INT index) {                                                                            \
    auto withIndex = [&](auto... a) -> decltype(object.name(index, a...)) { return object.name(index, a...); }; \
    return [&]<class T = Target>() {                                                                         \
      if constexpr (requires { &T::target; })                                                                \
        return ::control_testing::AnswerOfArity<::control_testing::ArityOf(&T::target) - (skip)>(withIndex); \
      else                                                                                                   \
        return ::control_testing::AnswerOfCall(withIndex);                                                   \
    }();                                                                                                     \
  }
