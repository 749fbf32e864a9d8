// SPDX-License-Identifier: MIT
// A console reporter that ends with chosen runs' "ratio" counters beside the
// goal for each: each such benchmark times itself against its baseline pair
// by pair and sets the median of the pairs' ratios.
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
  double target;                  // the largest ratio we aim for
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter(std::string heading, std::vector<RatioLine> lines)
      : heading_(std::move(heading)), lines_(std::move(lines)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      failed_ = failed_ || run.error_occurred;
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
        if (!ratios_.count(run)) continue;
        const double ratio = ratios_[run];
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%5.2fx", ratios.empty() ? "" : " / ", ratio);
        ratios += figure;
      }
      if (!ratios.empty()) std::printf("  %-24s %s  (goal <= %.1fx)\n", line.label.c_str(), ratios.c_str(), line.target);
    }
  }

  // Whether a benchmark ended with an error (a wrong result).
  [[nodiscard]] bool failed() const { return failed_; }

private:
  std::string heading_;
  std::vector<RatioLine> lines_;
  std::map<std::string, double> ratios_;
  bool failed_ = false;
};

}  // namespace korvel::bench
