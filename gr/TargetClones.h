#pragma once
// Hot row loops get copies for newer processors, picked when the program loads. Their
// arithmetic is integer, or float on integers that stay exact, so every copy gives the same
// bytes. GCC only (clang rejects clones of templates), and plain code under the sanitizers.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define MW_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define MW_WIDE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define MW_VECTOR_CLONES
#define MW_WIDE_VECTOR_CLONES
#endif
