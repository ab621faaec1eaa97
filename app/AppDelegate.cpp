/*
 * Asks the GL view for an RGBA8 surface with 24-bit depth and 8-bit stencil, then has the director
 * run a new StartScene once launching finishes.
 */
#include "app/AppDelegate.h"

#include "app/StartScene.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Director.h"

void AppDelegate::initGLContextAttrs()
{
    e2d::GLContextAttrs attrs;
    attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    e2d::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching()
{
    e2d::Director::getInstance()->runWithScene(StartScene::create());
    return true;
}
