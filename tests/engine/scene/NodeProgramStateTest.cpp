// Node's GL program state: retained while held, shared per program, and
// kept when the program asked for is the one it already uses.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/render/GLProgram.h"

namespace e2d::test {
namespace {

class NodeProgramStateTest : public DrawFixture {};

TEST_F(NodeProgramStateTest, StatesAreRetainedAndSharedPerProgram)
{
    Node* node = Node::create();
    EXPECT_EQ(node->getGLProgramState(), nullptr);
    EXPECT_EQ(node->getGLProgram(), nullptr);

    GLProgramState* colour = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionColor_noMVP");
    ASSERT_NE(colour, nullptr);
    const uint32_t references = colour->getReferenceCount();
    node->setGLProgramState(colour);
    EXPECT_EQ(colour->getReferenceCount(), references + 1);
    node->setGLProgramState(colour);
    EXPECT_EQ(colour->getReferenceCount(), references + 1) << "setting the same state again changes nothing";

    // The same program keeps the same state object; another program swaps it.
    node->setGLProgram(colour->getGLProgram());
    EXPECT_EQ(node->getGLProgramState(), colour);
    GLProgram* textured = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
    node->setGLProgram(textured);
    EXPECT_EQ(node->getGLProgram(), textured);
    EXPECT_EQ(node->getGLProgramState(), GLProgramState::getOrCreateWithGLProgram(textured));
    EXPECT_EQ(colour->getReferenceCount(), references);

    node->setGLProgramState(nullptr);
    EXPECT_EQ(node->getGLProgram(), nullptr);
}

} // namespace
} // namespace e2d::test
