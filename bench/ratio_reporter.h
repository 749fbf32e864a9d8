// A console reporter that ends with chosen runs as multiples of a baseline
// run of the same process, beside the target for each.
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
  std::string baseline;
  double target;                  // the largest ratio we aim for
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter(std::string heading, std::vector<RatioLine> lines)
      : heading_(std::move(heading)), lines_(std::move(lines)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%s\n", heading_.c_str());
    for (const RatioLine& line : lines_) {
      if (!seconds_.count(line.baseline)) continue;
      std::string ratios;
      for (const std::string& run : line.runs) {
        if (!seconds_.count(run)) continue;
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%5.2fx", ratios.empty() ? "" : " / ",
                      seconds_[run] / seconds_[line.baseline]);
        ratios += figure;
      }
      std::printf("  %-24s %s  (<= %.1fx)\n", line.label.c_str(), ratios.c_str(), line.target);
    }
  }

private:
  std::string heading_;
  std::vector<RatioLine> lines_;
  std::map<std::string, double> seconds_;
};

}  // namespace korvel::bench
