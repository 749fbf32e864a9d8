// Codec speed beside memcpy of the same size, in one run on one machine.
// Sizes default to the figures we track (64 MiB to decode, 48 MiB to encode);
// KORVEL_BENCH_MIB scales them down for a quick smoke run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base64.h"
#include "ratio_reporter.h"

namespace {

std::size_t Mebibytes(std::size_t normal) {
  const char* scale = std::getenv("KORVEL_BENCH_MIB");
  return (scale != nullptr ? std::strtoul(scale, nullptr, 10) : normal) << 20;
}

std::string RandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

const std::string& CanonicalText() {
  static const std::string text = korvel::base64::Encode(RandomBytes(Mebibytes(64) / 4 * 3));
  return text;
}

const std::string& TextWithLineBreaks() {
  static const std::string text = [] {
    const std::string& canonical = CanonicalText();
    std::string wrapped;
    wrapped.reserve(canonical.size() + canonical.size() / 38);
    for (std::size_t i = 0; i < canonical.size(); i += 76) wrapped.append(canonical, i, 76).append("\r\n");
    return wrapped;
  }();
  return text;
}

const std::string& EncodeInput() {
  static const std::string data = RandomBytes(Mebibytes(48));
  return data;
}

void Memcpy(benchmark::State& state, const std::string& source) {
  std::string destination(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Where a result's memory comes from.  "fresh": the C library maps new pages
// for every large result, as in a short-lived process, and the kernel's page
// faults are part of the cost.  "reused": freed memory stays with the process
// and the next result lands in it, as in a long-running window.
void UseMemory(bool reused) {
  mallopt(M_MMAP_THRESHOLD, reused ? 1 << 30 : 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, reused ? 1 << 30 : 128 * 1024);
}

void BM_MemcpyDecodeSize(benchmark::State& state) { Memcpy(state, CanonicalText()); }
void BM_MemcpyEncodeSize(benchmark::State& state) { Memcpy(state, EncodeInput()); }

template <const std::string& (*Input)(), std::string (*Codec)(std::string_view)>
void BM_Codec(benchmark::State& state) {
  UseMemory(state.range(0) == 1);
  for (auto _ : state) benchmark::DoNotOptimize(Codec(Input()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Input().size()));
  UseMemory(false);
}

void MemoryModes(benchmark::internal::Benchmark* b) {
  b->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MemcpyDecodeSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Codec, CanonicalText, korvel::base64::Decode)->Name("BM_Decode")->Apply(MemoryModes);
BENCHMARK_TEMPLATE(BM_Codec, TextWithLineBreaks, korvel::base64::Decode)->Name("BM_DecodeWithCrLf")->Apply(MemoryModes);
BENCHMARK(BM_MemcpyEncodeSize)->Unit(benchmark::kMillisecond)->UseRealTime();
std::string EncodeBytes(std::string_view data) { return korvel::base64::Encode(data); }
BENCHMARK_TEMPLATE(BM_Codec, EncodeInput, EncodeBytes)->Name("BM_Encode")->Apply(MemoryModes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Make the inputs before anything is timed.
  (void)TextWithLineBreaks();
  (void)EncodeInput();
  const auto runs = [](const std::string& name) {
    return std::vector<std::string>{name + "/reused:0/real_time", name + "/reused:1/real_time"};
  };
  korvel::bench::RatioReporter reporter(
      "ratio to memcpy of the same size, with fresh / reused result memory (target):",
      {{"decode, canonical", runs("BM_Decode"), "BM_MemcpyDecodeSize/real_time", 2.5},
       {"decode, CR LF every 76", runs("BM_DecodeWithCrLf"), "BM_MemcpyDecodeSize/real_time", 3.5},
       {"encode", runs("BM_Encode"), "BM_MemcpyEncodeSize/real_time", 4.0}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
