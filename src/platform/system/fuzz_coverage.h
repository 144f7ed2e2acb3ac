// Marks a function whose loops run per pixel or per sample and hold no branch worth steering a
// fuzzer by. Left out of the fuzzer's coverage tracing, such loops cost a fraction of the time; they
// stay under the address and undefined-behaviour checks. Builds without coverage tracing are unchanged.
#pragma once

#if defined(__clang__)
#define TARN_NO_FUZZ_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TARN_NO_FUZZ_COVERAGE
#endif
