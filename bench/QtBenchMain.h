// The entry of a benchmark program whose benchmarks need a QApplication (widgets,
// pixmaps): on the offscreen platform unless another is asked for.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

#include <stdlib.h>

inline int RunQtBenchmarks(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
