// Filing and sorting of the render queue. No GL needed.

#include "engine/render/CustomCommand.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace e2d {
namespace {

// The same flag the 3D cases pass to init.
constexpr uint32_t k3D = RenderCommand::FLAGS_RENDER_AS_3D;

// Stores the depth as a negated z translation: depth 5 puts -5 in m[14]. The command is returned
// by value, and the tests file the address of their own copy.
CustomCommand make(float globalOrder, bool is3D = false, bool transparent = true, float depth = 0)
{
    CustomCommand command;
    Mat4 mv;
    mv.m[14] = -depth; // the built-in host's camera looks down −z
    command.init(globalOrder, mv, is3D ? k3D : 0);
    command.setTransparent(transparent);
    return command;
}

// Expected filing: any negative order goes to GLOBALZ_NEG, even when 3D. Order 0 in 3D splits by
// transparency. Order 0 in 2D and a NaN order go to GLOBALZ_ZERO. A positive order goes to
// GLOBALZ_POS, even for opaque 3D.
TEST(RenderQueue, FilesEachCommandIntoItsGroup)
{
    struct Case {
        const char* name;
        CustomCommand command;
        RenderQueue::QueueGroup group;
    };
    Case cases[] = {
        {"negative", make(-1), RenderQueue::GLOBALZ_NEG},
        {"negative 3D", make(-1, true), RenderQueue::GLOBALZ_NEG},
        {"zero opaque 3D", make(0, true, false), RenderQueue::OPAQUE_3D},
        {"zero transparent 3D", make(0, true, true), RenderQueue::TRANSPARENT_3D},
        {"zero 2D", make(0), RenderQueue::GLOBALZ_ZERO},
        {"not a number", make(std::nanf("")), RenderQueue::GLOBALZ_ZERO},
        {"positive", make(2), RenderQueue::GLOBALZ_POS},
        {"positive 3D opaque", make(2, true, false), RenderQueue::GLOBALZ_POS},
    };
    for (Case& c : cases) {
        // A fresh queue per case, so the command just pushed is the only one it holds.
        RenderQueue queue;
        queue.push_back(&c.command);
        ASSERT_EQ(queue.getSubQueue(c.group).size(), 1u) << c.name;
        EXPECT_EQ(queue.size(), 1u) << c.name;
    }
}

// After sort the negative list runs ascending (-9, -1) and so does the positive list (1, 5).
// Zero-order 2D commands keep their push order (B, A, C). Transparent 3D commands run far to near
// by depth (5, 3, 1).
TEST(RenderQueue, SortsByGlobalOrderAndTransparentDepthKeepingInsertionOrderAtZero)
{
    CustomCommand pos5 = make(5), pos1 = make(1), neg1 = make(-1), neg9 = make(-9);
    CustomCommand zeroA = make(0), zeroB = make(0), zeroC = make(0);
    CustomCommand far = make(0, true, true, 5), near = make(0, true, true, 1), mid = make(0, true, true, 3);
    RenderQueue queue;
    for (CustomCommand* c : {&pos5, &zeroB, &neg1, &near, &zeroA, &pos1, &far, &neg9, &mid, &zeroC}) {
        queue.push_back(c);
    }
    queue.sort();
    using List = std::vector<RenderCommand*>;
    EXPECT_EQ(queue.getSubQueue(RenderQueue::GLOBALZ_NEG), (List{&neg9, &neg1}));
    EXPECT_EQ(queue.getSubQueue(RenderQueue::GLOBALZ_POS), (List{&pos1, &pos5}));
    EXPECT_EQ(queue.getSubQueue(RenderQueue::GLOBALZ_ZERO), (List{&zeroB, &zeroA, &zeroC}));
    EXPECT_EQ(queue.getSubQueue(RenderQueue::TRANSPARENT_3D), (List{&far, &mid, &near}));

    // clear empties every list, so size falls back to 0.
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
}

} // namespace
} // namespace e2d
