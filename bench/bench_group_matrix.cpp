// The channel-group page's matrix: 5,000 programs against 20 groups of 2,500 members each
// (50,000 members, in file order that is not the uid order), the rows' texts with the marks
// against the rows' texts alone. Membership goes by lookup, so the ratio should stay within 2x;
// the program prints it after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/data/channel_group.h"
#include "player/data/program_infos.h"
#include "player/pages/settings_general/channel_group_store.h"

namespace {

using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;

constexpr int kPrograms = 5000, kGroups = 20, kMembersPerGroup = 2500;

struct Matrix {
  Matrix() : list(CString(u"/tmp/bench-group-matrix.xml")) {
    for (int i = 0; i < kPrograms; ++i) {
      auto* record = new BaseProgramInfo;
      record->uid = i + 1;
      record->ch.Format(u"%d", i + 1);
      record->programname.Format(u"Programme %d", i + 1);
      list.Add(record);
    }
    std::mt19937 random(7);
    std::vector<int> uids(kPrograms);
    for (int i = 0; i < kPrograms; ++i) uids[static_cast<size_t>(i)] = i + 1;
    for (int g = 0; g < kGroups; ++g) {
      std::shuffle(uids.begin(), uids.end(), random);
      auto* group = new CChannelGroup;
      group->m_strName.Format(u"Group %d", g);
      for (int m = 0; m < kMembersPerGroup; ++m) group->AppendMember(uids[static_cast<size_t>(m)]);
      groups.m_Groups.AddTail(group);
    }
  }
  ProgramInfos list;
  CProgramGroup groups;
};

Matrix& TheMatrix() {
  static Matrix matrix;
  return matrix;
}

// The texts of every row: number and name.
size_t RowTexts(const Matrix& m) {
  size_t length = 0;
  for (int row = 0; row < m.list.GetCount(); ++row) {
    const BaseProgramInfo* program = m.list.GetProgram(row);
    length += static_cast<size_t>(program->GetChannel().GetLength() + program->GetDisplayName().GetLength());
  }
  return length;
}

// The same texts and the cells' marks.
size_t MatrixCells(const Matrix& m) {
  size_t length = RowTexts(m);
  const auto marks = channel_groups::MemberMarks(m.groups, m.list);
  for (const auto& row : marks) length += static_cast<size_t>(std::count(row.begin(), row.end(), true)) * 2;
  return length;
}

void BM_RowTexts(benchmark::State& state) {
  Matrix& m = TheMatrix();
  for (auto _ : state) benchmark::DoNotOptimize(RowTexts(m));
}
BENCHMARK(BM_RowTexts)->Unit(benchmark::kMillisecond);

void BM_MatrixCells(benchmark::State& state) {
  Matrix& m = TheMatrix();
  for (auto _ : state) benchmark::DoNotOptimize(MatrixCells(m));
}
BENCHMARK(BM_MatrixCells)->Unit(benchmark::kMillisecond);

template <class F>
double BestMs(F f) {
  double best = 1e300;
  for (int run = 0; run < 10; ++run) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Matrix& m = TheMatrix();
  const double texts = BestMs([&] { return RowTexts(m); });
  const double cells = BestMs([&] { return MatrixCells(m); });
  std::printf("matrix %.2f ms, texts alone %.2f ms, ratio %.2f (target 2.00 at most)\n", cells, texts, cells / texts);
  benchmark::Shutdown();
  return 0;
}
