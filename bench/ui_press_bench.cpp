// SPDX-License-Identifier: MIT
// A press of "转换" on a 1 MiB thunder link beside the three conversions
// alone (ConvertLink on the same text, no window): what showing the results
// adds.  Both run in one process on one machine; the press should take at
// most 1.2 times the conversions alone.  Runs headless on the offscreen
// platform unless told otherwise; KORVEL_BENCH_MIB scales the link for a
// quick smoke run.  The window's speed as a user sees it is measured on a real
// display by ui_live_bench.py.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QPushButton>
#include <QString>

#include <cstdlib>
#include <memory>
#include <random>

#include "convert_command.h"
#include "edit_box.h"
#include "event_pump.h"
#include "gbk_text.h"
#include "link.h"
#include "main_window.h"
#include "output_box.h"
#include "ratio_reporter.h"

namespace {

using korvel::ui::窗口;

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

// The whole press: read the box, decode the link three times, encode three
// forms, and put them into the boxes.
void PressConvert(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    fixture.ClearOutputs();
    state.ResumeTiming();
    fixture.window.按钮1()->click();
  }
  if (fixture.window.编辑框4()->text() != fixture.link) state.SkipWithError("the press gave a wrong result");
  state.SetBytesProcessed(state.iterations() * fixture.link.size());
}

// The conversions alone: the link read as a Text three times and converted
// into the three forms, with nothing shown.
void ConversionsAlone(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  const korvel::LinkScheme schemes[] = {korvel::kFlashGet, korvel::kQqWhirlwind, korvel::kThunder};
  for (auto _ : state) {
    for (const korvel::LinkScheme scheme : schemes) {
      benchmark::DoNotOptimize(korvel::ConvertLink(korvel::ui::TextFromQString(fixture.link), scheme, 1));
    }
  }
  state.SetBytesProcessed(state.iterations() * fixture.link.size());
}

BENCHMARK(ConversionsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PressConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  korvel::ui::InstallEventPump();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  korvel::bench::RatioReporter reporter(
      "a press beside its three conversions alone (target):",
      {{"press of 转换", {"PressConvert/iterations:5/real_time"}, "ConversionsAlone/iterations:5/real_time", 1.2}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fixture_instance.reset();
  return 0;
}
