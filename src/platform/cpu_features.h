// What the processor offers, as the C library found it when the program was
// loaded. Asking the processor again (libgcc's checks run cpuid leaf after
// leaf at start-up) costs tens of microseconds under a hypervisor, where
// each cpuid is a trip out of the guest.
#pragma once

// (The C library's header names _Bool, which clang does not take in C++:
// the fuzzers, built with clang, ask the processor.)
#if defined(__x86_64__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#define KELP_CPU_FEATURES_FROM_LIBC 1
#endif

#if defined(KELP_CPU_FEATURES_FROM_LIBC)
#include <sys/platform/x86.h>
#elif defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kelp {

#if defined(KELP_CPU_FEATURES_FROM_LIBC)
inline bool cpuHasAvx2() { return CPU_FEATURE_ACTIVE(AVX2); }
// AVX-512 with its byte and word instructions.
inline bool cpuHasAvx512Bw() { return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW); }
// AVX2 with BMI1, BMI2, LZCNT and POPCNT.
inline bool cpuHasAvx2AndBitInstructions() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(POPCNT);
}
#elif defined(__x86_64__)
inline bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
inline bool cpuHasAvx512Bw() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
inline bool cpuHasAvx2AndBitInstructions() {
  __builtin_cpu_init();
  // LZCNT is asked of the processor itself: not every compiler knows it by
  // name (it is bit 5 of ECX in the extended features).
  unsigned a = 0, b = 0, c = 0, d = 0;
  const bool lzcnt = __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         lzcnt && __builtin_cpu_supports("popcnt");
}
#else
inline bool cpuHasAvx2() { return false; }
inline bool cpuHasAvx512Bw() { return false; }
inline bool cpuHasAvx2AndBitInstructions() { return false; }
#endif

}  // namespace kelp
