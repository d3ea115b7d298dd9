// The rows of a table test this run walks. CTest may run a long table as several entries at once
// (corvexa_test's PARTS), each naming its share in CORVEXA_TEST_ROWS as "FIRST-LAST" (counted from
// 0, both included); a run without it walks every row.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

// The share of `table` this run walks; a share that is malformed or lies outside the table fails
// the test (an entry that walks nothing would pass unseen) and walks nothing.
template <class T>
std::span<const T> TestRows(std::span<const T> table) {
  const char* rows = std::getenv("CORVEXA_TEST_ROWS");
  if (rows == nullptr || *rows == '\0') return table;
  size_t first = 0, last = 0;
  int used = 0;
  if (std::sscanf(rows, "%zu-%zu%n", &first, &last, &used) != 2 || rows[used] != '\0' || first > last ||
      last >= table.size()) {
    ADD_FAILURE() << "CORVEXA_TEST_ROWS=\"" << rows << "\" is not a share of a table of " << table.size() << " rows";
    return {};
  }
  return table.subspan(first, last - first + 1);
}

template <class T, size_t N>
std::span<const T> TestRows(const T (&table)[N]) {
  return TestRows(std::span<const T>(table, N));
}

