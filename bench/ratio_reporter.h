// SPDX-License-Identifier: MIT
// A console reporter that ends with chosen runs as multiples of a baseline,
// beside the goal for each.
//
// A line compares a run with a baseline run of the same process; or, with
// no baseline, shows the run's own "ratio" counter (a benchmark that times
// itself against its baseline pair by pair).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvel::bench {

struct RatioLine {
  std::string label;
  std::vector<std::string> runs;  // shown as "a / b" when there are several
  std::string baseline;           // empty: each run's "ratio" counter
  double target;                  // the largest ratio we aim for
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter(std::string heading, std::vector<RatioLine> lines)
      : heading_(std::move(heading)), lines_(std::move(lines)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (const auto ratio = run.counters.find("ratio"); ratio != run.counters.end()) {
        ratios_[run.benchmark_name()] = ratio->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%s\n", heading_.c_str());
    for (const RatioLine& line : lines_) {
      std::string ratios;
      for (const std::string& run : line.runs) {
        double ratio = 0;
        if (line.baseline.empty() && ratios_.count(run)) {
          ratio = ratios_[run];
        } else if (!line.baseline.empty() && seconds_.count(run) && seconds_.count(line.baseline)) {
          ratio = seconds_[run] / seconds_[line.baseline];
        } else {
          continue;
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%5.2fx", ratios.empty() ? "" : " / ", ratio);
        ratios += figure;
      }
      if (!ratios.empty()) std::printf("  %-24s %s  (goal <= %.1fx)\n", line.label.c_str(), ratios.c_str(), line.target);
    }
  }

private:
  std::string heading_;
  std::vector<RatioLine> lines_;
  std::map<std::string, double> seconds_;
  std::map<std::string, double> ratios_;
};

}  // namespace korvel::bench
