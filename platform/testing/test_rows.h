// The rows of a table test this run walks. CTest may run a long table as several entries at once
// (corvexa_test's PARTS), each naming its share in CORVEXA_TEST_ROWS as "K/N": the K-th of N
// equal shares, counted from 1. Shares are cut from the table's own length, so the N entries
// together walk every row however the table grows; a run without it walks every row.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <span>

// The share of `table` this run walks (empty where there are more shares than rows); a share
// that is malformed fails the test and walks nothing.
template <class T>
std::span<const T> TestRows(std::span<const T> table) {
  const char* share = std::getenv("CORVEXA_TEST_ROWS");
  if (share == nullptr || *share == '\0') return table;
  size_t k = 0, n = 0;
  int used = 0;
  if (std::sscanf(share, "%zu/%zu%n", &k, &n, &used) != 2 || share[used] != '\0' || k < 1 || k > n) {
    ADD_FAILURE() << "CORVEXA_TEST_ROWS=\"" << share << "\" is not a share K/N";
    return {};
  }
  const size_t first = table.size() * (k - 1) / n, end = table.size() * k / n;
  return table.subspan(first, end - first);
}

template <class T, size_t N>
std::span<const T> TestRows(const T (&table)[N]) {
  return TestRows(std::span<const T>(table, N));
}
