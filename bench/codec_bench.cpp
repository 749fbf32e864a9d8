// SPDX-License-Identifier: MIT
// Codec speed beside memcpy of the same size, in one run on one machine.
//
// Each pair times a memcpy of the input's size and then the codec call on
// the same input, back to back; the figure is the median of the pairs'
// ratios, so that the machine's changing load falls on both alike.  Decoding
// runs in place, as the program decodes: the memcpy puts the text into the
// buffer that it is then decoded in.  Sizes
// default to the figures we track (64 MiB to decode, 48 MiB to encode) of
// random bytes; KORVEL_BENCH_MIB scales them down for a quick smoke run, and
// KORVEL_PORTABLE=1 measures the portable inner loops.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base64.h"
#include "base64_kernels.h"
#include "ratio_reporter.h"

namespace {

constexpr int kPairs = 15;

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

// Where a result's memory comes from.  "fresh": the C library maps new pages
// for every large result, as in a short-lived process, and the kernel's page
// faults are part of the cost.  "reused": freed memory stays with the process
// and the next result lands in it, as in a long-running window.
void UseMemory(bool reused) {
  mallopt(M_MMAP_THRESHOLD, reused ? 1 << 30 : 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, reused ? 1 << 30 : 128 * 1024);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The codec call on `input`, which `copy` holds too (the memcpy's result).
using CodecCall = void (*)(const std::string& input, std::string& copy);

template <const std::string& (*Input)(), CodecCall Codec>
void BM_Codec(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& input = Input();
  std::string copy(input.size(), '\0');
  UseMemory(state.range(0) == 1);
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::memcpy(copy.data(), input.data(), input.size());
    benchmark::ClobberMemory();
    const auto copied = Clock::now();
    Codec(input, copy);
    benchmark::ClobberMemory();
    const auto done = Clock::now();
    const std::chrono::duration<double> memcpy_time = copied - start, codec_time = done - copied;
    state.SetIterationTime(codec_time.count());
    ratios.push_back(codec_time / memcpy_time);
  }
  UseMemory(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = Median(ratios);
}

void MemoryModes(benchmark::internal::Benchmark* b) {
  b->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
}

void EncodeBytes(const std::string& data, std::string& /*copy*/) {
  benchmark::DoNotOptimize(korvel::base64::Encode(data));
}
// Where a Text lies, as the codec object decodes: no result memory.
void DecodeInPlace(const std::string& /*text*/, std::string& copy) {
  benchmark::DoNotOptimize(korvel::base64::DecodeInPlace(copy.data(), 0, copy.size(), 0));
}

BENCHMARK_TEMPLATE(BM_Codec, CanonicalText, DecodeInPlace)->Name("Decode")->Apply(MemoryModes);
BENCHMARK_TEMPLATE(BM_Codec, TextWithLineBreaks, DecodeInPlace)->Name("DecodeWithCrLf")->Apply(MemoryModes);
BENCHMARK_TEMPLATE(BM_Codec, EncodeInput, EncodeBytes)->Name("Encode")->Apply(MemoryModes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Make the inputs before anything is timed.
  (void)TextWithLineBreaks();
  (void)EncodeInput();
  const auto runs = [](const std::string& name) {
    const std::string pairs = "/iterations:" + std::to_string(kPairs) + "/manual_time";
    return std::vector<std::string>{name + "/reused:0" + pairs, name + "/reused:1" + pairs};
  };
  const std::string heading =
      std::string("codec time over memcpy of the same size, median of ") + std::to_string(kPairs) +
      " alternating pairs, fresh / reused result memory (decoding, in place, has none); the goal is for "
      "reused memory (" +
      (korvel::base64::detail::VectorKernelsInUse() ? "AVX2" : "portable") + " inner loops):";
  korvel::bench::RatioReporter reporter(heading, {{"decode, canonical", runs("Decode"), 2.0},
                                                  {"decode, CR LF every 76", runs("DecodeWithCrLf"), 2.5},
                                                  {"encode", runs("Encode"), 1.5}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
