// SPDX-License-Identifier: MIT
// A press of "转换" on a 1 MiB thunder link beside the three conversions
// alone (ConvertLink on the same text, no window): what showing the results
// adds.  Each pair times a press and then its three conversions alone, back
// to back in one process; the figure is the median of the pairs' ratios, so
// that the machine's changing load falls on both alike.  The press should
// take at most 1.2 times the conversions alone.  Runs headless on the offscreen
// platform unless told otherwise; KORVEL_BENCH_MIB scales the link for a
// quick smoke run.  The window's speed as a user sees it is measured on a real
// display by ui_live_bench.py.  Beside it, a screen reader's range read of
// the long result, against reading its whole text.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "convert_command.h"
#include "line_box.h"
#include "event_pump.h"
#include "gbk_text.h"
#include "heap_reuse.h"
#include "link.h"
#include "main_window.h"
#include "ratio_reporter.h"

namespace {

using korvel::ui::窗口;

constexpr int kPairs = 11;

qsizetype LinkPayloadBytes() {
  const char* scale = std::getenv("KORVEL_BENCH_MIB");
  return qsizetype{scale != nullptr ? std::atoi(scale) : 1} << 20;
}

// An address of URL characters whose thunder link has a payload of `payload`
// Base64 characters.
QByteArray Address(qsizetype payload) {
  static constexpr char kUrlCharacters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/%";
  QByteArray address = "http://example.org/";
  const qsizetype size = payload / 4 * 3 - 4;  // "AA" and "ZZ" go around it
  std::mt19937 random(7);
  while (address.size() < size) address += kUrlCharacters[random() % (sizeof kUrlCharacters - 1)];
  return address;
}

struct Fixture {
  Fixture() {
    QObject::connect(&window, &窗口::convertClicked, &window, [this] { korvel::ui::ConvertCommand(window); });
    const QByteArray address = Address(LinkPayloadBytes());
    link = QStringLiteral("thunder://") + QString::fromLatin1(("AA" + address + "ZZ").toBase64());
    results[0] = QStringLiteral("flashget://") + QString::fromLatin1(("[FLASHGET]" + address + "[FLASHGET]").toBase64());
    results[1] = QStringLiteral("qqdl://") + QString::fromLatin1(address.toBase64());
    results[2] = link;
    window.Open();
    window.编辑框1()->setText(link);
    QApplication::processEvents();
  }

  void ClearOutputs() {
    for (korvel::ui::OutputBox* box : outputs()) box->clear();
    QApplication::processEvents();
  }
  std::array<korvel::ui::OutputBox*, 3> outputs() { return {window.编辑框2(), window.编辑框3(), window.编辑框4()}; }

  窗口 window;
  QString link;
  QString results[3];
};

// Made on first use and destroyed before the application object goes.
std::unique_ptr<Fixture> fixture_instance;

Fixture& TheFixture() {
  if (!fixture_instance) fixture_instance = std::make_unique<Fixture>();
  return *fixture_instance;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration is a pair: the whole press (read the box, decode the link
// three times, encode three forms, put them into the boxes), then the three
// conversions alone (the link read as a Text three times and converted into
// the three forms, with nothing shown).  The iteration's time is the press's.
void PressBesideConversions(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Fixture& fixture = TheFixture();
  const korvel::LinkScheme schemes[] = {korvel::kFlashGet, korvel::kQqWhirlwind, korvel::kThunder};
  std::vector<double> ratios;
  for (auto _ : state) {
    fixture.ClearOutputs();
    const auto start = Clock::now();
    fixture.window.按钮1()->click();
    const auto pressed = Clock::now();
    for (const korvel::LinkScheme scheme : schemes) {
      benchmark::DoNotOptimize(korvel::ConvertLink(korvel::ui::TextFromQString(fixture.link), scheme, 1));
    }
    const auto converted = Clock::now();
    const std::chrono::duration<double> press_time = pressed - start, conversions_time = converted - pressed;
    state.SetIterationTime(press_time.count());
    ratios.push_back(press_time / conversions_time);
    const auto boxes = fixture.outputs();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i]->text() != fixture.results[i]) {
        state.SkipWithError("the press gave a wrong result");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * fixture.link.size());
  state.counters["ratio"] = Median(ratios);
}

BENCHMARK(PressBesideConversions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

// A screen reader's reads of the long QQ Whirlwind result (200 characters and
// the word at an offset, from its middle), beside reading the box's whole
// text through the same interface: a range read should cost a small part of
// the whole, however long the text.  The iteration's time is the range read's.
void RangeReadBesideWholeRead(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Fixture& fixture = TheFixture();
  fixture.ClearOutputs();
  fixture.window.按钮1()->click();
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(fixture.window.编辑框3())->textInterface();
  const QString& expected = fixture.results[1];
  const int middle = static_cast<int>(expected.size() / 2);
  std::vector<double> ratios;
  int run = 0;
  for (auto _ : state) {
    const int start = middle + (run++ % 9) * 4099;
    const auto began = Clock::now();
    const QString piece = text->text(start, start + 200);
    int word_start = 0, word_end = 0;
    benchmark::DoNotOptimize(text->textAtOffset(start, QAccessible::WordBoundary, &word_start, &word_end));
    const auto read = Clock::now();
    benchmark::DoNotOptimize(text->text(0, -1));
    const auto whole = Clock::now();
    const std::chrono::duration<double> range_time = read - began, whole_time = whole - read;
    state.SetIterationTime(range_time.count());
    ratios.push_back(range_time / whole_time);
    if (piece != expected.mid(start, 200)) {
      state.SkipWithError("a range read gave a wrong text");
      return;
    }
  }
  state.counters["ratio"] = Median(ratios);
}

BENCHMARK(RangeReadBesideWholeRead)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kPairs);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  korvel::ui::ReuseHeapForLongTexts();  // as the program does at its start
  QApplication application(argc, argv);
  korvel::ui::InstallEventPump();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  korvel::bench::RatioReporter reporter(
      "a press's time over its three conversions alone, median of " + std::to_string(kPairs) + " alternating pairs:",
      {{"press of 转换", {"PressBesideConversions/iterations:" + std::to_string(kPairs) + "/manual_time"}, 1.2},
       {"screen reader's range read over the whole text's",
        {"RangeReadBesideWholeRead/iterations:" + std::to_string(kPairs) + "/manual_time"}, 0.1}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fixture_instance.reset();
  return reporter.failed() ? 1 : 0;
}
