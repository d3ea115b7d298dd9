// Private to graph/psi/guide: the growable array of the guide lists. Records stay where they
// are as the list grows, and a cleared list keeps its storage for the next refill: the wide
// records are kilobytes each and a count refills tens of megabytes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class GuideList {
 public:
  static constexpr size_t kChunk = 64;

  // A new last element; it holds whatever an earlier refill left there until assigned.
  T& emplace_back() {
    if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<T[]>(kChunk));
    return (*this)[size_++];
  }
  void push_back(const T& value) { emplace_back() = value; }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  class const_iterator {
   public:
    const_iterator(const GuideList* list, size_t at) : list_(list), at_(at) {}
    const T& operator*() const { return (*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

   private:
    const GuideList* list_;
    size_t at_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};
