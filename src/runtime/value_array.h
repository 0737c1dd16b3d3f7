// A one-dimensional array that carries its element count, with 1-based indices.
// An index outside the bounds is the runtime's fatal error.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Marked noreturn, so operator[] needs no return path after a failed bounds check.
[[noreturn]] void ReportIndexOutOfRange();

template <class T>
class ValueArray {
 public:
  ValueArray() = default;
  explicit ValueArray(std::vector<T> items) : items_(std::move(items)) {}

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // Valid indices run from 1 to Count(): with three items, 1 to 3 pass, while 0 and 4 fail.
  bool Has(std::int32_t index) const { return index >= 1 && index <= Count(); }

  T& operator[](std::int32_t index) {
    if (!Has(index)) ReportIndexOutOfRange();
    // Turns the 1-based index into the vector's 0-based position.
    return items_[static_cast<std::size_t>(index - 1)];
  }
  const T& operator[](std::int32_t index) const {
    if (!Has(index)) ReportIndexOutOfRange();
    return items_[static_cast<std::size_t>(index - 1)];
  }

  void Append(T item) { items_.push_back(std::move(item)); }
  void Clear() { items_.clear(); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // Compares the element vectors, so arrays are equal when they hold equal items in the same
  // order.
  friend bool operator==(const ValueArray&, const ValueArray&) = default;

 private:
  std::vector<T> items_;
};
