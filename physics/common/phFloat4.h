#pragma once
// phFloat4: four floats worked on lane by lane, for the solver loops that
// handle a constraint's rows side by side. Every operation is the plain
// single-precision operation on each lane, so SSE and the portable fallback
// give the same numbers. Loads and stores take 16-byte aligned addresses.
// Plain values, usable on any thread.

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

struct phFloat4 {
#if defined(__SSE2__)
    __m128 v;

    static phFloat4 Load(const float* p) { return {_mm_load_ps(p)}; }
    void Store(float* p) const { _mm_store_ps(p, v); }
    static phFloat4 Splat(float s) { return {_mm_set1_ps(s)}; }
    static phFloat4 Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }

    // Lane i in every lane.
    template <int i>
    phFloat4 Broadcast() const
    {
        return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i))};
    }
    // Lanes a, b, c, d in that order.
    template <int a, int b, int c, int d>
    phFloat4 Shuffle() const
    {
        return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(d, c, b, a))};
    }
    // Lanes 2 and 3 moved to lanes 0 and 1 (lanes 2 and 3 keep theirs).
    phFloat4 High() const { return {_mm_movehl_ps(v, v)}; }
    template <int i>
    float Lane() const
    {
        return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i)));
    }

    // a > b ? a : b without a branch (the same as phMax).
    static float Max(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }

    friend phFloat4 operator+(phFloat4 a, phFloat4 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend phFloat4 operator-(phFloat4 a, phFloat4 b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend phFloat4 operator*(phFloat4 a, phFloat4 b) { return {_mm_mul_ps(a.v, b.v)}; }
#else
    float v[4];

    static phFloat4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    void Store(float* p) const
    {
        for (int k = 0; k < 4; ++k) {
            p[k] = v[k];
        }
    }
    static phFloat4 Splat(float s) { return {{s, s, s, s}}; }
    static phFloat4 Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }

    template <int i>
    phFloat4 Broadcast() const
    {
        return Splat(v[i]);
    }
    template <int a, int b, int c, int d>
    phFloat4 Shuffle() const
    {
        return {{v[a], v[b], v[c], v[d]}};
    }
    phFloat4 High() const { return {{v[2], v[3], v[2], v[3]}}; }
    template <int i>
    float Lane() const
    {
        return v[i];
    }

    static float Max(float a, float b) { return a > b ? a : b; }

    friend phFloat4 operator+(phFloat4 a, phFloat4 b)
    {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend phFloat4 operator-(phFloat4 a, phFloat4 b)
    {
        return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    }
    friend phFloat4 operator*(phFloat4 a, phFloat4 b)
    {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
#endif
};
