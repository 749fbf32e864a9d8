// A press of "转换" on a 1 MiB thunder link beside the toolkit's own cost of
// showing its three results: setText on the three output boxes.  Both run in
// one process on one machine; the press should take at most 1.2 times the
// toolkit's part.  Runs headless on the offscreen platform unless told
// otherwise; KORVEL_BENCH_MIB scales the link for a quick smoke run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <cstdlib>
#include <memory>
#include <random>

#include "convert_command.h"
#include "edit_box.h"
#include "event_pump.h"
#include "main_window.h"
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
  Fixture() : window({nullptr, &korvel::ui::ConvertCommand, nullptr}) {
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
    for (QLineEdit* box : outputs()) box->clear();
    QApplication::processEvents();
  }
  std::array<QLineEdit*, 3> outputs() { return {window.编辑框2(), window.编辑框3(), window.编辑框4()}; }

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

// The toolkit alone: the same three results put into the same boxes.
void ToolkitSetText(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    fixture.ClearOutputs();
    state.ResumeTiming();
    const std::array<QLineEdit*, 3> boxes = fixture.outputs();
    for (int i = 0; i < 3; ++i) boxes[i]->setText(fixture.results[i]);
  }
  state.SetBytesProcessed(state.iterations() * fixture.link.size());
}

BENCHMARK(ToolkitSetText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PressConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  korvel::ui::InstallEventPump();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  korvel::bench::RatioReporter reporter(
      "a press beside the toolkit's own setText of its three results (target):",
      {{"press of 转换", {"PressConvert/iterations:5/real_time"}, "ToolkitSetText/iterations:5/real_time", 1.2}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fixture_instance.reset();
  return 0;
}
