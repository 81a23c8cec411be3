/*
 * Compares the cost of a call through delegate with one through std::function and one through a
 * plain function pointer. All three do the same small addition in a function kept out of line, and
 * all run in call_through_opaque_pointer, so the difference lies in the dispatch.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/delegate.h"

#include <functional>

namespace
{

struct adder
{
    int m_bias = 3;
    __attribute__((noinline)) int add(int x) { return x + m_bias; }
};

__attribute__((noinline)) int add_three(int x)
{
    return x + 3;
}

// Each callable is reached through a pointer the compiler cannot see through, so every
// iteration makes the real indirect call.
template <typename Callable> void call_through_opaque_pointer(benchmark::State &state, Callable &callable)
{
    Callable *target = &callable;
    benchmark::DoNotOptimize(target);
    int value = 1;
    for (auto _ : state)
    {
        // The compiler must assume value may have changed, so it cannot compute the result once
        // and reuse it.
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize((*target)(value));
    }
}

} // namespace

static void BM_delegate_member_call(benchmark::State &state)
{
    adder object;
    delegate<int(int)> d(&adder::add, &object);
    call_through_opaque_pointer(state, d);
}
BENCHMARK(BM_delegate_member_call);

static void BM_std_function_member_call(benchmark::State &state)
{
    adder object;
    std::function<int(int)> f = [&object](int x) { return object.add(x); };
    call_through_opaque_pointer(state, f);
}
BENCHMARK(BM_std_function_member_call);

static void BM_function_pointer_call(benchmark::State &state)
{
    int (*f)(int) = &add_three;
    call_through_opaque_pointer(state, f);
}
BENCHMARK(BM_function_pointer_call);

ZELK_BENCH_RATIO("BM_delegate_member_call", "BM_std_function_member_call", 1.0);
// The delegate may take at most 1.2 times as long as the bare pointer.
ZELK_BENCH_RATIO("BM_delegate_member_call", "BM_function_pointer_call", 1.2);
