// Decoding speed: decodeStateMessage against two well-known validating JSON readers on the same
// bytes. Every implementation must accept every input, or its benchmark reports an error.
//
// RapidJSON: the SAX Reader with a handler that accepts everything, so it validates and builds
// nothing. UTF-8 validation stays off (kParseValidateEncodingFlag is not given), as the host
// validates none either; its SSE4.2 scanning is on. It reads a NUL-terminated StringStream, its
// fastest input (std::string keeps a NUL after its bytes).
//
// simdjson: the DOM parser, which validates the whole document (UTF-8 included, which it cannot
// leave out) on the best kernel for this CPU. It must be able to read SIMDJSON_PADDING bytes
// past the end. The host's body buffer is exactly the frame's size, so the host would have to
// copy each body into a padded buffer first: the main figure counts that copy (into a buffer
// reused from call to call, so no allocation); the "in place" figure leaves it out.
#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/state_message.h"
#include "decode_inputs.h"

namespace {

constexpr std::size_t kLargeBody = 65536;

struct Input {
  const char* name;
  std::string body;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all{
      {"typical", typicalUpdate()},
      {"mixed64k", mixedUpdate(kLargeBody)},
      {"strings64k", stringHeavyUpdate(kLargeBody)},
  };
  return all;
}

void finish(benchmark::State& state, const Input& input, bool accepted) {
  if (!accepted) state.SkipWithError("the input was refused");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.body.size()));
  state.counters["bytes"] = static_cast<double>(input.body.size());
}

void ours(benchmark::State& state, const Input& input) {
  bool accepted = true;
  for (auto _ : state) {
    StateMessage message{MessageKind::Hide, false, false, false};
    accepted &= decodeStateMessage(input.body, message);
    benchmark::DoNotOptimize(message);
  }
  finish(state, input, accepted);
}

template <unsigned Flags>
void rapidJson(benchmark::State& state, const Input& input) {
  rapidjson::Reader reader;
  bool accepted = true;
  for (auto _ : state) {
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::StringStream stream(input.body.c_str());
    accepted &= !reader.Parse<Flags>(stream, handler).IsError();
  }
  finish(state, input, accepted);
}

void simdjsonDom(benchmark::State& state, const Input& input, bool copy) {
  simdjson::dom::parser parser;
  const std::size_t size = input.body.size();
  const std::unique_ptr<char[]> padded(new char[size + simdjson::SIMDJSON_PADDING]());
  std::memcpy(padded.get(), input.body.data(), size);
  bool accepted = parser.allocate(kLargeBody) == simdjson::SUCCESS;
  for (auto _ : state) {
    if (copy) std::memcpy(padded.get(), input.body.data(), size);
    benchmark::ClobberMemory();
    accepted &= parser.parse(padded.get(), size, false).error() == simdjson::SUCCESS;
  }
  finish(state, input, accepted);
}

void registerAll() {
  for (const Input& input : inputs()) {
    const std::string name = input.name;
    benchmark::RegisterBenchmark(("decode/ours/" + name).c_str(),
                                 [&input](benchmark::State& s) { ours(s, input); });
    benchmark::RegisterBenchmark(
        ("decode/rapidjson/" + name).c_str(),
        [&input](benchmark::State& s) { rapidJson<rapidjson::kParseDefaultFlags>(s, input); });
    benchmark::RegisterBenchmark(("decode/rapidjson-numbers-as-strings/" + name).c_str(),
                                 [&input](benchmark::State& s) {
                                   rapidJson<rapidjson::kParseNumbersAsStringsFlag>(s, input);
                                 });
    benchmark::RegisterBenchmark(("decode/simdjson/" + name).c_str(),
                                 [&input](benchmark::State& s) { simdjsonDom(s, input, true); });
    benchmark::RegisterBenchmark(("decode/simdjson-in-place/" + name).c_str(),
                                 [&input](benchmark::State& s) { simdjsonDom(s, input, false); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::AddCustomContext("simdjson_kernel", simdjson::get_active_implementation()->name());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
