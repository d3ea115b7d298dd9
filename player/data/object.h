// The common base of the player's data and device objects.
#pragma once

namespace KORVAN::BASE {

// No data. The destructor is protected and not virtual: every owner deletes an object through
// its concrete type, never through this base.
class Object {
 public:
  Object() = default;
  // The class's name; lists and the collector also name their logger with it.
  virtual const char16_t* GetClassName() const = 0;

 protected:
  ~Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

}  // namespace KORVAN::BASE
