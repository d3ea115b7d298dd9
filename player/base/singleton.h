// Process-wide single instance, created on first request and deleted explicitly at exit.
#pragma once

#include <mutex>

namespace KORVAN::BASE {

template <typename T>
class Singleton {
 public:
  // Returns the instance, creating it on the first call; null only when creation fails.
  static T* GetInstance() {
    std::lock_guard<std::mutex> lock(guard());
    if (!instance()) instance() = new (std::nothrow) T();
    return instance();
  }

  static void DestroyInstance() {
    std::lock_guard<std::mutex> lock(guard());
    delete instance();
    instance() = nullptr;
  }

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;

 private:
  static T*& instance() {
    static T* object = nullptr;
    return object;
  }
  static std::mutex& guard() {
    static std::mutex m;
    return m;
  }
};

}  // namespace KORVAN::BASE
