// Packed single-precision bodies of the dispatched maths operations. Each loads every input it
// needs before its first store, so the output may be any of the inputs. Rows of three floats are
// read and written without touching the float after them unless that float is still inside the
// same matrix.
#include <cstdint>
#include <xmmintrin.h>

#include "base/maths_bodies.h"

namespace
{

inline __m128 Load3(const float* _p)
{
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(_p));
    return _mm_movelh_ps(xy, _mm_load_ss(_p + 2));
}

inline void Store3(float* _p, __m128 _v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(_p), _v);
    _mm_store_ss(_p + 2, _mm_movehl_ps(_v, _v));
}

template <int lane> inline __m128 Splat(__m128 _v)
{
    return _mm_shuffle_ps(_v, _v, _MM_SHUFFLE(lane, lane, lane, lane));
}

inline bool IsAligned16(const void* _p)
{
    return (reinterpret_cast<std::uintptr_t>(_p) & 15) == 0;
}

// Row _a (x, y, z, w) times the four rows of a 4x4 matrix.
inline __m128 RowTimes4x4(__m128 _a, __m128 _b0, __m128 _b1, __m128 _b2, __m128 _b3)
{
    __m128 r = _mm_mul_ps(Splat<0>(_a), _b0);
    r = _mm_add_ps(r, _mm_mul_ps(Splat<1>(_a), _b1));
    r = _mm_add_ps(r, _mm_mul_ps(Splat<2>(_a), _b2));
    return _mm_add_ps(r, _mm_mul_ps(Splat<3>(_a), _b3));
}

// Row _a (x, y, z) times the three rows of a 3x3 part.
inline __m128 RowTimes3x3(__m128 _a, __m128 _b0, __m128 _b1, __m128 _b2)
{
    __m128 r = _mm_mul_ps(Splat<0>(_a), _b0);
    r = _mm_add_ps(r, _mm_mul_ps(Splat<1>(_a), _b1));
    return _mm_add_ps(r, _mm_mul_ps(Splat<2>(_a), _b2));
}

template <bool out_aligned, bool b_aligned>
void MultiplyMatrix4x4Body(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    __m128 b[4];
    for (int i = 0; i < 4; ++i)
    {
        b[i] = b_aligned ? _mm_load_ps(_b.m[i]) : _mm_loadu_ps(_b.m[i]);
    }
    // Row i of _a is read before row i of _out is written, so _out may be _a.
    for (int i = 0; i < 4; ++i)
    {
        const __m128 r = RowTimes4x4(_mm_loadu_ps(_a.m[i]), b[0], b[1], b[2], b[3]);
        if (out_aligned)
        {
            _mm_store_ps(_out.m[i], r);
        }
        else
        {
            _mm_storeu_ps(_out.m[i], r);
        }
    }
}

// The six 2x2 determinants p[i] q[j] - q[i] p[j] of two rows, for the column pairs
// (0,1), (0,2), (0,3), (1,2) in _low and (1,3), (2,3) in the first two lanes of _high.
inline void PairDeterminants(__m128 _p, __m128 _q, __m128& _low, __m128& _high)
{
    const __m128 pi = _mm_shuffle_ps(_p, _p, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128 qi = _mm_shuffle_ps(_q, _q, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128 pj = _mm_shuffle_ps(_p, _p, _MM_SHUFFLE(2, 3, 2, 1));
    const __m128 qj = _mm_shuffle_ps(_q, _q, _MM_SHUFFLE(2, 3, 2, 1));
    _low = _mm_sub_ps(_mm_mul_ps(pi, qj), _mm_mul_ps(qi, pj));
    const __m128 pi2 = _mm_shuffle_ps(_p, _p, _MM_SHUFFLE(2, 1, 2, 1));
    const __m128 qi2 = _mm_shuffle_ps(_q, _q, _MM_SHUFFLE(2, 1, 2, 1));
    _high = _mm_sub_ps(_mm_mul_ps(pi2, Splat<3>(_q)), _mm_mul_ps(qi2, Splat<3>(_p)));
}

} // namespace

namespace maths_sse
{

void TransformVector3x3(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m)
{
    const __m128 v = Load3(&_v.x);
    const __m128 r = RowTimes3x3(v, _mm_loadu_ps(_m.m[0]), _mm_loadu_ps(_m.m[1]), Load3(_m.m[2]));
    Store3(&_out.x, r);
}

void TransformVector4x3(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m)
{
    const __m128 v = Load3(&_v.x);
    __m128 r = RowTimes3x3(v, _mm_loadu_ps(_m.m[0]), _mm_loadu_ps(_m.m[1]), _mm_loadu_ps(_m.m[2]));
    r = _mm_add_ps(r, Load3(_m.m[3]));
    Store3(&_out.x, r);
}

void MultiplyMatrix4x3(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    const __m128 b0 = _mm_loadu_ps(_b.m[0]);
    const __m128 b1 = _mm_loadu_ps(_b.m[1]);
    const __m128 b2 = _mm_loadu_ps(_b.m[2]);
    const __m128 b3 = Load3(_b.m[3]);
    const __m128 r0 = RowTimes3x3(_mm_loadu_ps(_a.m[0]), b0, b1, b2);
    const __m128 r1 = RowTimes3x3(_mm_loadu_ps(_a.m[1]), b0, b1, b2);
    const __m128 r2 = RowTimes3x3(_mm_loadu_ps(_a.m[2]), b0, b1, b2);
    const __m128 r3 = _mm_add_ps(RowTimes3x3(Load3(_a.m[3]), b0, b1, b2), b3);
    Store3(_out.m[0], r0);
    Store3(_out.m[1], r1);
    Store3(_out.m[2], r2);
    Store3(_out.m[3], r3);
}

void MultiplyMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b)
{
    const __m128 b0 = _mm_loadu_ps(_b.m[0]);
    const __m128 b1 = _mm_loadu_ps(_b.m[1]);
    const __m128 b2 = Load3(_b.m[2]);
    const __m128 r0 = RowTimes3x3(_mm_loadu_ps(_a.m[0]), b0, b1, b2);
    const __m128 r1 = RowTimes3x3(_mm_loadu_ps(_a.m[1]), b0, b1, b2);
    const __m128 r2 = RowTimes3x3(Load3(_a.m[2]), b0, b1, b2);
    Store3(_out.m[0], r0);
    Store3(_out.m[1], r1);
    Store3(_out.m[2], r2);
}

void TransformVector4x4(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m)
{
    if (!IsAligned16(&_m))
    {
        maths_scalar::TransformVector4x4InPlace(_out, _v, _m);
        return;
    }
    const __m128 r = RowTimes4x4(_mm_loadu_ps(&_v.x), _mm_load_ps(_m.m[0]), _mm_load_ps(_m.m[1]),
                                 _mm_load_ps(_m.m[2]), _mm_load_ps(_m.m[3]));
    if (IsAligned16(&_out))
    {
        _mm_store_ps(&_out.x, r);
    }
    else
    {
        _mm_storeu_ps(&_out.x, r);
    }
}

void MultiplyMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    const bool out_aligned = IsAligned16(&_out);
    if (IsAligned16(&_b))
    {
        if (out_aligned)
        {
            MultiplyMatrix4x4Body<true, true>(_out, _a, _b);
        }
        else
        {
            MultiplyMatrix4x4Body<false, true>(_out, _a, _b);
        }
    }
    else if (out_aligned)
    {
        MultiplyMatrix4x4Body<true, false>(_out, _a, _b);
    }
    else
    {
        MultiplyMatrix4x4Body<false, false>(_out, _a, _b);
    }
}

void InvertMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _m)
{
    const __m128 row0 = _mm_loadu_ps(_m.m[0]);
    __m128 t0 = row0;
    __m128 t1 = _mm_loadu_ps(_m.m[1]);
    __m128 t2 = _mm_loadu_ps(_m.m[2]);
    __m128 t3 = _mm_loadu_ps(_m.m[3]);

    // s: 2x2 determinants of rows 0 and 1; c: of rows 2 and 3.
    __m128 s_low, s_high, c_low, c_high;
    PairDeterminants(t0, t1, s_low, s_high);
    PairDeterminants(t2, t3, c_low, c_high);

    // Column j of the matrix as (a1j, a0j, a3j, a2j).
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    const __m128 col0 = _mm_shuffle_ps(t0, t0, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 col1 = _mm_shuffle_ps(t1, t1, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 col2 = _mm_shuffle_ps(t2, t2, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 col3 = _mm_shuffle_ps(t3, t3, _MM_SHUFFLE(2, 3, 0, 1));

    // (c_k, c_k, s_k, s_k) for k = 0 .. 5.
    const __m128 k0 = _mm_shuffle_ps(c_low, s_low, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 k1 = _mm_shuffle_ps(c_low, s_low, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 k2 = _mm_shuffle_ps(c_low, s_low, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 k3 = _mm_shuffle_ps(c_low, s_low, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 k4 = _mm_shuffle_ps(c_high, s_high, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 k5 = _mm_shuffle_ps(c_high, s_high, _MM_SHUFFLE(1, 1, 1, 1));

    const __m128 flip_odd = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 flip_even = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);

    // Rows of the adjugate.
    __m128 r0 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(col1, k5), _mm_mul_ps(col2, k4)), _mm_mul_ps(col3, k3));
    __m128 r1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(col0, k5), _mm_mul_ps(col2, k2)), _mm_mul_ps(col3, k1));
    __m128 r2 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(col0, k4), _mm_mul_ps(col1, k2)), _mm_mul_ps(col3, k0));
    __m128 r3 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(col0, k3), _mm_mul_ps(col1, k1)), _mm_mul_ps(col2, k0));
    r0 = _mm_xor_ps(r0, flip_odd);
    r1 = _mm_xor_ps(r1, flip_even);
    r2 = _mm_xor_ps(r2, flip_odd);
    r3 = _mm_xor_ps(r3, flip_even);

    // Determinant: row 0 of the matrix dotted with column 0 of the adjugate.
    const __m128 first = _mm_movelh_ps(_mm_unpacklo_ps(r0, r1), _mm_unpacklo_ps(r2, r3));
    __m128 det = _mm_mul_ps(row0, first);
    det = _mm_add_ps(det, _mm_shuffle_ps(det, det, _MM_SHUFFLE(2, 3, 0, 1)));
    det = _mm_add_ps(det, _mm_shuffle_ps(det, det, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 inv_det = _mm_div_ps(_mm_set1_ps(1.0f), det);

    _mm_storeu_ps(_out.m[0], _mm_mul_ps(r0, inv_det));
    _mm_storeu_ps(_out.m[1], _mm_mul_ps(r1, inv_det));
    _mm_storeu_ps(_out.m[2], _mm_mul_ps(r2, inv_det));
    _mm_storeu_ps(_out.m[3], _mm_mul_ps(r3, inv_det));
}

} // namespace maths_sse
