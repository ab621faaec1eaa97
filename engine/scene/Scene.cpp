#include "engine/scene/Scene.h"

#include "engine/core/StringUtils.h"
#include "engine/scene/Director.h"

namespace e2d {

Scene::Scene()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene::~Scene() = default;

Scene* Scene::create()
{
    auto* scene = new Scene();
    if (scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

std::string Scene::getDescription() const
{
    return StringUtils::format("<Scene | tag = %d>", _tag);
}

bool Scene::init()
{
    setContentSize(_director->getWinSize());
    return true;
}

} // namespace e2d
