// Scenes render once per visible camera; default cameras follow the
// director's projection. No GL needed: the director's renderer has no GL
// objects and drops what is queued.

#include "engine/core/EventDispatcher.h"
#include "engine/core/Vec4.h"
#include "engine/scene/Camera.h"

#include "SceneFixture.h"

#include <cmath>

namespace e2d {
namespace {

using test::SceneFixture;

// A node that records, for each draw, the flag of the camera drawing it.
class Probe : public Node {
public:
    static Probe* create(unsigned short mask, std::vector<int>* passes)
    {
        auto* probe = new Probe();
        probe->_passes = passes;
        probe->setCameraMask(mask);
        return initAndAutorelease(probe);
    }
    void draw(Renderer*, const Mat4&, uint32_t) override
    {
        const Camera* camera = Camera::getVisitingCamera();
        _passes->push_back(camera ? camera->getCameraFlag() : 0);
    }

private:
    std::vector<int>* _passes = nullptr;
};

class CameraTest : public SceneFixture {
protected:
    CameraTest()
    {
        director->onDesignResolutionChanged(Size(960, 640));
        director->getEventDispatcher()->setEnabled(true); // as a GL view would
    }

    static void expectMatrixNear(const Mat4& actual, const Mat4& expected)
    {
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(actual.m[i], expected.m[i], 1e-3f) << "element " << i;
        }
    }
    // A camera with its own flag, added to `scene`.
    static Camera* addCamera(Scene* scene, unsigned short flag)
    {
        Camera* camera = Camera::create();
        camera->setCameraFlag(flag);
        scene->addChild(camera);
        return camera;
    }

    std::vector<int> passes;
};

TEST_F(CameraTest, TheDefaultCameraAloneDrawsTheNodesOfItsMask)
{
    Scene* scene = runScene();
    scene->addChild(Probe::create(1, &passes));
    scene->addChild(Probe::create(2, &passes)); // no camera of flag 2
    scene->render(director->getRenderer());
    EXPECT_EQ(passes, std::vector<int>{1});
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{scene->getDefaultCamera()});
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr); // only set during a pass
}

TEST_F(CameraTest, ExtraCamerasDrawFirstAndTheDefaultCameraLast)
{
    Scene* scene = runScene();
    scene->addChild(Probe::create(1 | 2 | 4, &passes));
    addCamera(scene, 2);
    Camera* hidden = addCamera(scene, 4);
    hidden->setVisible(false);
    scene->render(director->getRenderer());
    EXPECT_EQ(passes, (std::vector<int>{2, 1}));

    // An invisible default camera leaves no default pass.
    passes.clear();
    scene->getDefaultCamera()->setVisible(false);
    scene->render(director->getRenderer());
    EXPECT_EQ(passes, std::vector<int>{2});
}

TEST_F(CameraTest, ACameraJoinsTheSceneItEntersAndLeavesWithIt)
{
    Scene* scene = runScene();
    Node* holder = Node::create();
    scene->addChild(holder);
    Camera* camera = Camera::create();
    camera->setCameraFlag(2);
    holder->addChild(camera); // found by walking up the parents
    EXPECT_EQ(scene->getCameras().size(), 2u);
    EXPECT_EQ(scene->getCameras().back(), camera);
    holder->removeChild(camera, true);
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{scene->getDefaultCamera()});
}

TEST_F(CameraTest, RemovingEveryChildKeepsTheDefaultCamera)
{
    Scene* scene = runScene();
    Camera* extra = addCamera(scene, 2);
    scene->addChild(Probe::create(1 | 2, &passes));
    scene->removeAllChildren();
    EXPECT_EQ(scene->getChildrenCount(), 1);
    EXPECT_EQ(scene->getDefaultCamera()->getParent(), scene);
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{scene->getDefaultCamera()});
    (void)extra;

    // The scene still draws what is added after.
    scene->addChild(Probe::create(1, &passes));
    scene->render(director->getRenderer());
    EXPECT_EQ(passes, std::vector<int>{1});

    // Taken out by hand, the camera outlives its removal: a projection
    // change still reaches it safely.
    Camera* camera = scene->getDefaultCamera();
    scene->removeChild(camera, true);
    director->setProjection(Director::PROJECTION_2D);
    EXPECT_EQ(scene->getDefaultCamera(), camera);
}

TEST_F(CameraTest, TheDefaultCameraReproducesTheDirectorsProjections)
{
    Scene* scene = runScene();
    Camera* camera = scene->getDefaultCamera();

    // 3D: eye at (480, 320, 640 / 1.1566) looking at the window's centre.
    director->setProjection(Director::PROJECTION_3D);
    EXPECT_NEAR(camera->getPosition3D().z, 553.35f, 0.01f);
    EXPECT_NEAR(camera->getFarPlane(), 873.35f, 0.01f);
    EXPECT_EQ(camera->getNearPlane(), 10.0f);
    expectMatrixNear(camera->getViewProjectionMatrix(), director->getMatrix(MatrixStackType::PROJECTION));

    // 2D re-initialises every live scene's default camera.
    Scene* other = Scene::create();
    director->setProjection(Director::PROJECTION_2D);
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0, 960, 0, 640, -1024, 1024, &ortho);
    for (Scene* s : {scene, other}) {
        expectMatrixNear(s->getDefaultCamera()->getViewProjectionMatrix(), ortho);
    }
    expectMatrixNear(camera->getViewProjectionMatrix(), director->getMatrix(MatrixStackType::PROJECTION));

    // Custom leaves the camera alone.
    camera->setPosition3D(Vec3(5, 6, 7));
    director->setProjection(Director::PROJECTION_CUSTOM);
    EXPECT_EQ(camera->getPosition3D(), Vec3(5, 6, 7));
    expectMatrixNear(camera->getProjectionMatrix(), ortho);
}

TEST_F(CameraTest, MovingTheCameraChangesItsViewProjection)
{
    director->setProjection(Director::PROJECTION_2D);
    Camera* camera = runScene()->getDefaultCamera();
    const Mat4 before = camera->getViewProjectionMatrix();
    EXPECT_EQ(camera->getViewProjectionMatrix(), before); // unchanged without a move
    camera->setPosition(Vec2(100, 0));
    const Mat4& after = camera->getViewProjectionMatrix();
    // The world point (100, 0) is now where (0, 0) was.
    const Vec4 moved = after * Vec4(100, 0, 0, 1);
    const Vec4 origin = before * Vec4(0, 0, 0, 1);
    EXPECT_NEAR(moved.x, origin.x, 1e-5f);
    EXPECT_NEAR(moved.y, origin.y, 1e-5f);
}

TEST_F(CameraTest, DepthIsTheDistanceInFrontOfTheCamera)
{
    director->setProjection(Director::PROJECTION_2D);
    Camera* camera = runScene()->getDefaultCamera();
    camera->setPosition3D(Vec3(0, 0, 10)); // looking down −z
    Mat4 atCamera, inFront;
    Mat4::createTranslation(0, 0, 10, &atCamera);
    Mat4::createTranslation(3, 4, 0, &inFront);
    EXPECT_NEAR(camera->getDepthInView(atCamera), 0.0f, 1e-5f);
    EXPECT_NEAR(camera->getDepthInView(inFront), 10.0f, 1e-5f);
}

TEST_F(CameraTest, LookAtTurnsTheCameraTowardsItsTarget)
{
    Camera* camera = runScene()->getDefaultCamera();
    camera->setPosition3D(Vec3(0, 0, 0));
    camera->lookAt(Vec3(1, 0, -1));
    EXPECT_NEAR(camera->getRotation3D().x, 0.0f, 1e-3f);
    EXPECT_NEAR(camera->getRotation3D().y, -45.0f, 1e-3f);
    // The target lies straight ahead: on the view's −z axis.
    const Vec4 target = camera->getViewMatrix() * Vec4(1, 0, -1, 1);
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -std::sqrt(2.0f), 1e-5f);
}

} // namespace
} // namespace e2d
