// What the CPU offers beyond the baseline the library is built for, for
// the code that has a second build for it: x86 with GCC or clang
// (QP_X86_DISPATCH); elsewhere nothing, and only the portable code runs.
#ifndef QUILLPACK_CPU_FEATURES_H
#define QUILLPACK_CPU_FEATURES_H

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QP_X86_DISPATCH 1
#endif

namespace quillpack {

// Each reads the CPUID bits the runtime cached at start-up: cheap, and
// safe from any thread.

// BMI1 and BMI2: shifts by a variable count, bit extraction.
inline bool cpu_has_bmi2() {
#ifdef QP_X86_DISPATCH
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

// PCLMULQDQ (carry-less multiplication) and SSE4.1.
inline bool cpu_has_clmul() {
#ifdef QP_X86_DISPATCH
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

}  // namespace quillpack

#endif
