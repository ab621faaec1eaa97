// The director's matrix stacks and projections, and the director as the
// render host. No GL needed.

#include "engine/core/EventDispatcher.h"
#include "engine/core/Event.h"
#include "engine/render/RenderHost.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

namespace e2d {
namespace {

// A director of its own with a window size, as a GL view would give it.
class SizedDirector : public DisplayLinkDirector {
public:
    // The window size is written straight into the director after init(), with no GL view. The
    // dispatcher is switched on here because DirectorTest shows it stays disabled until a view
    // arrives, and the projection-changed listener below would never fire otherwise.
    explicit SizedDirector(const Size& size)
    {
        init();
        _winSizeInPoints = size;
        _eventDispatcher->setEnabled(true);
    }
};

struct DirectorProjection : ::testing::Test {
    // Each test gets a fresh 960 x 640 director, and TearDown releases whichever one `director`
    // points at when the test ends.
    void SetUp() override { director = new SizedDirector(Size(960, 640)); }
    void TearDown() override { director->release(); }
    SizedDirector* director = nullptr;
};

// Each axis is checked on its own against the tolerance, and the streamed "x" or "y" names the
// axis that failed.
void expectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-2f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
}

TEST_F(DirectorProjection, TheDirectorIsTheRenderHostWhileItLives)
{
    // Constructing a director installs it as the render host, so a matrix loaded through the
    // director is read back through RenderHost::get().
    EXPECT_EQ(RenderHost::get(), director);
    Mat4 m;
    Mat4::createTranslation(1, 2, 3, &m);
    director->pushMatrix(MatrixStackType::MODELVIEW);
    director->loadMatrix(MatrixStackType::MODELVIEW, m);
    EXPECT_EQ(RenderHost::get()->getMatrix(MatrixStackType::MODELVIEW), m);
    director->popMatrix(MatrixStackType::MODELVIEW);
    EXPECT_TRUE(director->getMatrix(MatrixStackType::MODELVIEW).isIdentity());

    // The first director is released before the second one is built, and the second must take over
    // as host. TearDown then releases the second one, because `director` now points at it.
    director->release();
    director = new SizedDirector(Size(10, 10));
    EXPECT_EQ(RenderHost::get(), director);
}

TEST_F(DirectorProjection, Projection3DLooksAtTheWindowCentreFromZEye)
{
    director->setProjection(Director::PROJECTION_3D);
    // zEye is the window height over 1.1566, so 640 / 1.1566 ≈ 553.35. The far plane used below is
    // zEye plus half the height: 553.35 + 320 ≈ 873.35.
    const float zEye = 640.0f / 1.1566f;
    EXPECT_NEAR(director->getZEye(), 553.35f, 0.01f);

    Mat4 perspective, lookAt;
    // A 60° field of view, aspect 960/640 = 1.5, near 10, seen from zEye above the window centre.
    // EXPECT_EQ is exact, so the director must build the same product in the same order:
    // perspective * lookAt.
    Mat4::createPerspective(60, 960.0f / 640.0f, 10, zEye + 320, &perspective);
    Mat4::createLookAt(Vec3(480, 320, zEye), Vec3(480, 320, 0), Vec3(0, 1, 0), &lookAt);
    EXPECT_EQ(director->getMatrix(MatrixStackType::PROJECTION), perspective * lookAt);
    EXPECT_TRUE(director->getMatrix(MatrixStackType::MODELVIEW).isIdentity());

    // The window plane nearly fills the view (1.1566 is close to 2 tan 30°,
    // 1.1547): the corners convert to within a point.
    expectNear(director->convertToGL(Vec2(0, 0)), Vec2(0, 640), 1.0f);
    expectNear(director->convertToGL(Vec2(960, 640)), Vec2(960, 0), 1.0f);
    // The centre lies on the view axis, so it converts within the default 1e-2 rather than within
    // a point.
    expectNear(director->convertToGL(Vec2(480, 320)), Vec2(480, 320));
}

TEST_F(DirectorProjection, Projection2DIsOrthographicOverTheWindow)
{
    director->setProjection(Director::PROJECTION_2D);
    Mat4 orthographic;
    // The projection spans the window in points, with a depth range of ±1024.
    Mat4::createOrthographicOffCenter(0, 960, 0, 640, -1024, 1024, &orthographic);
    EXPECT_EQ(director->getMatrix(MatrixStackType::PROJECTION), orthographic);
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_2D);

    struct Case {
        Vec2 view;
        Vec2 gl;
    };
    // convertToGL flips y against the height, gl.y = 640 − view.y, so (480, 160) becomes (480,
    // 480).
    const Case cases[] = {
        {Vec2(0, 0), Vec2(0, 640)},
        {Vec2(960, 640), Vec2(960, 0)},
        {Vec2(480, 160), Vec2(480, 480)},
    };
    for (const Case& c : cases) {
        expectNear(director->convertToGL(c.view), c.gl);
    }

    Mat4 clip;
    Mat4 modelView;
    Mat4::createTranslation(5, 0, 0, &modelView);
    director->loadMatrix(MatrixStackType::MODELVIEW, modelView);
    // The clip transform is projection times model-view. Here that is the orthographic matrix
    // followed by the 5-point x translation.
    director->getClipTransform(&clip);
    EXPECT_EQ(clip, orthographic * modelView);
    // A null output pointer is also passed; the test only requires the call to return.
    director->getClipTransform(nullptr);
}

TEST_F(DirectorProjection, EveryProjectionSendsTheEventAndCustomLoadsNothing)
{
    int changes = 0;
    // The listener counts one call per setProjection(), so two switches give 2.
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_PROJECTION_CHANGED,
                                                           [&](EventCustom*) { ++changes; });
    director->setProjection(Director::PROJECTION_2D);
    Mat4 custom;
    Mat4::createScale(2, 2, 2, &custom);
    // Both stacks are loaded after the 2D switch. Switching to custom must leave these scale
    // matrices in place, where the 2D switch had loaded its own projection.
    director->loadMatrix(MatrixStackType::PROJECTION, custom);
    director->loadMatrix(MatrixStackType::MODELVIEW, custom);
    director->setProjection(Director::PROJECTION_CUSTOM);
    EXPECT_EQ(director->getMatrix(MatrixStackType::PROJECTION), custom);
    EXPECT_EQ(director->getMatrix(MatrixStackType::MODELVIEW), custom);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace e2d
