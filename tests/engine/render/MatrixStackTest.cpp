// The three matrix stacks. No GL needed.

#include "engine/render/MatrixStack.h"

#include <gtest/gtest.h>

namespace e2d {
namespace {

// A translation along x only, so products add their offsets: translation(1) multiplied by
// translation(2) equals translation(3).
Mat4 translation(float x)
{
    Mat4 m;
    Mat4::createTranslation(x, 0, 0, &m);
    return m;
}

// push duplicates the top matrix and multiply changes only that new top, so pop returns to the
// loaded matrix. loadIdentity replaces the top.
TEST(MatrixStack, PushCopiesTheTopAndPopReturnsToIt)
{
    MatrixStack stack;
    stack.load(MatrixStackType::MODELVIEW, translation(1));
    stack.push(MatrixStackType::MODELVIEW);
    EXPECT_EQ(stack.top(MatrixStackType::MODELVIEW), translation(1));
    stack.multiply(MatrixStackType::MODELVIEW, translation(2));
    EXPECT_EQ(stack.top(MatrixStackType::MODELVIEW), translation(3));
    stack.pop(MatrixStackType::MODELVIEW);
    EXPECT_EQ(stack.top(MatrixStackType::MODELVIEW), translation(1));
    stack.loadIdentity(MatrixStackType::MODELVIEW);
    EXPECT_TRUE(stack.top(MatrixStackType::MODELVIEW).isIdentity());
}

// Each type has its own stack. A value outside the three known types (7 here) reads, pushes and
// pops the model-view stack. reset returns all three stacks to one identity matrix each.
TEST(MatrixStack, StacksAreIndependentAndUnknownTypesReadTheModelView)
{
    MatrixStack stack;
    stack.load(MatrixStackType::PROJECTION, translation(4));
    stack.load(MatrixStackType::TEXTURE, translation(5));
    stack.load(MatrixStackType::MODELVIEW, translation(6));
    EXPECT_EQ(stack.top(MatrixStackType::PROJECTION), translation(4));
    EXPECT_EQ(stack.top(MatrixStackType::TEXTURE), translation(5));
    const auto unknown = static_cast<MatrixStackType>(7);
    EXPECT_EQ(stack.top(unknown), translation(6));
    stack.push(unknown);
    stack.pop(unknown);
    EXPECT_EQ(stack.depth(MatrixStackType::MODELVIEW), 1u);

    stack.push(MatrixStackType::PROJECTION);
    stack.reset();
    for (MatrixStackType type : {MatrixStackType::MODELVIEW, MatrixStackType::PROJECTION, MatrixStackType::TEXTURE}) {
        EXPECT_EQ(stack.depth(type), 1u);
        EXPECT_TRUE(stack.top(type).isIdentity());
    }
}

// A pop at depth 1 is ignored, and the loaded matrix stays on the stack.
TEST(MatrixStack, TheBottomMatrixIsNeverPopped)
{
    MatrixStack stack;
    stack.load(MatrixStackType::MODELVIEW, translation(2));
    stack.pop(MatrixStackType::MODELVIEW);
    EXPECT_EQ(stack.depth(MatrixStackType::MODELVIEW), 1u);
    EXPECT_EQ(stack.top(MatrixStackType::MODELVIEW), translation(2));
}

} // namespace
} // namespace e2d
