/*
 * Checks the transpose, scaling, translation and multiply helpers against the row-vector
 * convention of Direct3D. One helper builds a matrix of sixteen different numbers, so an element
 * in the wrong place shows up. Another applies a matrix to a point by plain arithmetic,
 * independent of the code under test. The tests also pass the same matrix as input and output.
 */
#include <gtest/gtest.h>

#include "platform/d3dx_matrix.h"

namespace {
D3DMATRIX Numbered() {
  D3DMATRIX m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c + 1);
  return m;
}

// A row vector times a matrix, the way Direct3D transforms a point.
void Transform(const float in[4], const D3DMATRIX& m, float out[4]) {
  for (int c = 0; c < 4; ++c) {
    out[c] = 0.0f;
    for (int k = 0; k < 4; ++k) out[c] += in[k] * m.m[k][c];
  }
}
}  // namespace

TEST(MatrixHelpers, TransposeSwapsRowsAndColumnsAlsoInPlace) {
  D3DMATRIX m = Numbered(), t;
  EXPECT_EQ(D3DXMatrixTranspose(&t, &m), &t);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], m.m[c][r]);
  D3DXMatrixTranspose(&m, &m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], t.m[r][c]);
}

// With scale first, x goes 1 * 2 + 10 = 12; the reverse order would give (1 + 10) * 2 = 22. The
// translation must sit in the fourth row, so _41 is 10 and _14 stays 0.
TEST(MatrixHelpers, ScalingThenTranslationMovePointsAsRowVectors) {
  D3DMATRIX s, t, st;
  D3DXMatrixScaling(&s, 2.0f, 3.0f, 4.0f);
  D3DXMatrixTranslation(&t, 10.0f, 20.0f, 30.0f);
  D3DXMatrixMultiply(&st, &s, &t);  // scale first, then move
  const float point[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float out[4];
  Transform(point, st, out);
  EXPECT_FLOAT_EQ(out[0], 12.0f);
  EXPECT_FLOAT_EQ(out[1], 23.0f);
  EXPECT_FLOAT_EQ(out[2], 34.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  EXPECT_FLOAT_EQ(t._41, 10.0f);
  EXPECT_FLOAT_EQ(t._14, 0.0f);
}

TEST(MatrixHelpers, MultiplyIsAFirstThenBAndMayWriteOverAnInput) {
  D3DMATRIX a = Numbered(), b, expected, out;
  D3DXMatrixTranspose(&b, &a);
  // Row 1 of a times column 1 of b (= row 1 of a): 1 + 4 + 9 + 16.
  D3DXMatrixMultiply(&out, &a, &b);
  EXPECT_FLOAT_EQ(out._11, 30.0f);
  EXPECT_FLOAT_EQ(out._12, 1 * 5 + 2 * 6 + 3 * 7 + 4 * 8);
  EXPECT_FLOAT_EQ(out._21, 5 * 1 + 6 * 2 + 7 * 3 + 8 * 4);
  EXPECT_FLOAT_EQ(out._44, 13 * 13 + 14 * 14 + 15 * 15 + 16 * 16);
  expected = out;
  // Output and first input are the same matrix, so a helper that wrote results before it had read
  // its whole input would differ from the product kept in expected.
  D3DXMatrixMultiply(&a, &a, &b);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.m[r][c], expected.m[r][c]);
}
