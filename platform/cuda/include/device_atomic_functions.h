/*
 * Implements the CUDA atomics with the GCC __atomic builtins, all with relaxed ordering. Each
 * operation is indivisible but orders no other memory access; __threadfence supplies that ordering
 * with a sequentially consistent fence. The float add and the min and max operations have no
 * single builtin, so they loop on compare-and-exchange until their update lands. Each
 * read-modify-write returns the value the location held before it acted.
 */
#pragma once
// Device atomics. Blocks of one launch run concurrently on several host
// threads, so these are real atomic read-modify-write operations.

#include "host_defines.h"

#if defined(__cplusplus)
__forceinline__ int atomicAdd(int* p, int v) { return __atomic_fetch_add(p, v, __ATOMIC_RELAXED); }
// Unsigned sums wrap modulo 2^32.
__forceinline__ unsigned int atomicAdd(unsigned int* p, unsigned int v) {
    return __atomic_fetch_add(p, v, __ATOMIC_RELAXED);
}
__forceinline__ unsigned long long atomicAdd(unsigned long long* p, unsigned long long v) {
    return __atomic_fetch_add(p, v, __ATOMIC_RELAXED);
}
// A failed compare-exchange writes the current stored value into old, so the sum is recomputed
// from it. The weak form may also fail spuriously, and the loop simply retries. Example: two
// threads each adding 1.0 to 2.0 leave 4.0; one gets 2.0 back and the other 3.0.
__forceinline__ float atomicAdd(float* p, float v) {
    float old;
    __atomic_load(p, &old, __ATOMIC_RELAXED);
    float desired;
    do {
        desired = old + v;
    } while (!__atomic_compare_exchange(p, &old, &desired, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    return old;
}
__forceinline__ int atomicSub(int* p, int v) { return __atomic_fetch_sub(p, v, __ATOMIC_RELAXED); }
__forceinline__ unsigned int atomicSub(unsigned int* p, unsigned int v) {
    return __atomic_fetch_sub(p, v, __ATOMIC_RELAXED);
}
__forceinline__ int atomicExch(int* p, int v) { return __atomic_exchange_n(p, v, __ATOMIC_RELAXED); }
__forceinline__ unsigned int atomicExch(unsigned int* p, unsigned int v) {
    return __atomic_exchange_n(p, v, __ATOMIC_RELAXED);
}
// The loop ends once v is no longer below the stored value, so nothing is written, or once the
// exchange succeeds. On a lost race old is refreshed and v is compared again. The max and unsigned
// forms work the same way, with the comparison reversed or unsigned.
__forceinline__ int atomicMin(int* p, int v) {
    int old = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (v < old && !__atomic_compare_exchange_n(p, &old, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {}
    return old;
}
__forceinline__ int atomicMax(int* p, int v) {
    int old = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (v > old && !__atomic_compare_exchange_n(p, &old, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {}
    return old;
}
__forceinline__ unsigned int atomicMin(unsigned int* p, unsigned int v) {
    unsigned int old = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (v < old && !__atomic_compare_exchange_n(p, &old, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {}
    return old;
}
__forceinline__ unsigned int atomicMax(unsigned int* p, unsigned int v) {
    unsigned int old = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (v > old && !__atomic_compare_exchange_n(p, &old, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {}
    return old;
}
// Strong exchange: on failure compare is overwritten with the stored value, and on success it
// already equals it, so returning compare gives the old value either way. Example: stored 5 with
// compare 3 returns 5 and writes nothing.
__forceinline__ int atomicCAS(int* p, int compare, int v) {
    __atomic_compare_exchange_n(p, &compare, v, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    return compare;
}
__forceinline__ unsigned int atomicCAS(unsigned int* p, unsigned int compare, unsigned int v) {
    __atomic_compare_exchange_n(p, &compare, v, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    return compare;
}
__forceinline__ unsigned long long atomicCAS(unsigned long long* p, unsigned long long compare, unsigned long long v) {
    __atomic_compare_exchange_n(p, &compare, v, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    return compare;
}
__forceinline__ void __threadfence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
#endif
