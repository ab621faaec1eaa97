/*
 * Provides the lib2d rows that let Lua scripts drive engine nodes. Each row checks argument 1 as a
 * node through checkSelf and reads its other arguments; when self is refused it pushes no results,
 * but most rows still read, and may raise on, their other arguments first. The templates getOf,
 * setOf, setPairOf, doOn and convertOf give most rows their shape, and the pushResult overloads
 * turn a getter's result into one or two Lua values. Editor files are built through CSNodeCache,
 * script retains go through ScriptRetains, and addChild limits tree depth through NodeNesting,
 * before register_node_bindings adds kNodeRows to lib2d.
 */
#include "game/Node/NodeBindings.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/editor/CSNodeData.h"
#include "engine/platform/GLView.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/ScriptRetains.h"
#include "game/Node/CSNodeCache.h"
#include "game/Node/NodeNesting.h"

#include <string>
#include <vector>

using namespace binding_args;
using e2d::Node;

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Node";
// Reported as the line of addChild's parent check, in place of the __LINE__ that the other checks
// pass.
constexpr int kAddChildCheckLine = 99;

// Argument 1 must be a Node. The result is null when checkRef refuses it, and checkRef is handed
// kSourcePath and this line for its report.
Node* checkSelf(lua_State* L)
{
    return checkRef<Node>(L, 1, "self", kSourcePath, __LINE__);
}

// --- results ----------------------------------------------------------------------
// Each pushes one row result and answers how many Lua values it took.

int pushResult(lua_State* L, lua_Number value)
{
    lua_pushnumber(L, value);
    return 1;
}

int pushResult(lua_State* L, int value)
{
    lua_pushinteger(L, value);
    return 1;
}

int pushResult(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int pushResult(lua_State* L, const e2d::Vec2& point)
{
    lua_pushnumber(L, point.x);
    lua_pushnumber(L, point.y);
    return 2;
}

int pushResult(lua_State* L, const e2d::Size& size)
{
    lua_pushnumber(L, size.width);
    lua_pushnumber(L, size.height);
    return 2;
}

int pushResult(lua_State* L, const e2d::Ref* object)
{
    pushObject(L, object);
    return 1;
}

int pushResult(lua_State* L, const std::string& text)
{
    // The explicit length keeps any embedded zero bytes in the Lua string.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// A row answering get(self); nothing for a refused self.
template <class Get>
int getOf(lua_State* L, Get get)
{
    Node* node = checkSelf(L);
    // Self is checked before get runs, so a refused self never reaches the getter.
    return node ? pushResult(L, get(*node)) : 0;
}

// A row doing set(self, read(L, 2)); the argument is read (and may raise)
// even when self was refused.
template <class Read, class Set>
int setOf(lua_State* L, Read read, Set set)
{
    Node* node = checkSelf(L);
    // The argument is read before self is tested, so a bad argument is caught even when self was
    // refused.
    const auto value = read(L, 2);
    if (node) {
        set(*node, value);
    }
    return 0;
}

// A row doing set(self, a, b) with the numbers a, b at arguments 2 and 3.
template <class Set>
int setPairOf(lua_State* L, Set set)
{
    Node* node = checkSelf(L);
    // Both numbers are checked before self is tested, so the argument checks run for a refused
    // self as well.
    const float a = checkFloat(L, 2);
    const float b = checkFloat(L, 3);
    if (node) {
        set(*node, a, b);
    }
    return 0;
}

// A row doing act(self).
template <class Act>
int doOn(lua_State* L, Act act)
{
    if (Node* node = checkSelf(L)) {
        act(*node);
    }
    return 0;
}

// A row answering convert(self, (x, y)) with x, y at arguments 2 and 3.
template <class Convert>
int convertOf(lua_State* L, Convert convert)
{
    Node* node = checkSelf(L);
    // The point is read even for a refused self, and the conversion runs only for a real one.
    const e2d::Vec2 point(checkFloat(L, 2), checkFloat(L, 3));
    return node ? pushResult(L, convert(*node, point)) : 0;
}

// --- creation and identity ------------------------------------------------------------

int geNode_create(lua_State* L)
{
    pushObject(L, Node::create());
    return 1;
}

int geNode_getClassID(lua_State* L)
{
    // This row and getClassName push the same type name, so the class ID and the class name are
    // one string here.
    return pushTypeName<Node>(L);
}

int geNode_getClassName(lua_State* L)
{
    return pushTypeName<Node>(L);
}

// The node tree of an editor scene file (a plain node when the file cannot be
// had), then nil or the nodes that carry a custom class name, in creation
// order. A root named "Scene" is tagged as a scene root.
int geNode_createFromCSFile(lua_State* L)
{
    const std::string path = checkString(L, 1);
    std::vector<Node*> collected;
    // The header promises a plain node rather than null for a missing or refused file, so the
    // script gets a node either way.
    Node* node = CSNodeCache::getInstance().createNode(path, &collected);
    // Tagging the root kSceneRootTag makes sceneBoundingBox stop its walk at this node.
    if (node && node->getName() == "Scene") {
        node->setTag(kSceneRootTag);
    }
    pushObject(L, node);
    // With no custom-class nodes the second result is nil, not an empty table.
    if (collected.empty()) {
        lua_pushnil(L);
        return 2;
    }
    // The nodes go into an array indexed 1 to n, in the order the cache appended them.
    lua_createtable(L, static_cast<int>(collected.size()), 0);
    for (size_t i = 0; i < collected.size(); ++i) {
        pushObject(L, collected[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 2;
}

// The engine's singletons among the engine objects scripts can reach: the
// engine holds them for as long as it runs, and a script's release would
// free them under it. (The file utilities and the application are no engine
// objects: checkRef refuses them already.)
bool isEngineSingleton(const e2d::Ref& ref)
{
    // A match against any one of the four singleton classes counts.
    return dynamic_cast<const e2d::Director*>(&ref) || dynamic_cast<const e2d::TextureCache*>(&ref) ||
           dynamic_cast<const e2d::GLView*>(&ref) || dynamic_cast<const e2d::SpriteFrameCache*>(&ref);
}

// Any engine object the scripts may own a reference to: scripts keep actions
// and listeners alive this way too. The singletons are reported.
e2d::Ref* checkOwnableRef(lua_State* L)
{
    e2d::Ref* ref = checkRef<e2d::Ref>(L, 1, "self", kSourcePath, __LINE__);
    // A singleton is reported and given as null, so retain and release do nothing to it.
    if (ref && isEngineSingleton(*ref)) {
        reportCppError(L, "self is no engine singleton", kSourcePath, __LINE__);
        return nullptr;
    }
    return ref;
}

int geNode_retain(lua_State* L)
{
    if (e2d::Ref* ref = checkOwnableRef(L)) {
        // ScriptRetains records the retain, and that record is what lets geNode_release give it
        // back later.
        ScriptRetains::retain(ref);
    }
    return 0;
}

// Only a reference the script took with geNode_retain can be given back: the
// others belong to the engine (the pool, a parent, the action manager), and
// giving one of those back would free the object under its owner.
int geNode_release(lua_State* L)
{
    e2d::Ref* ref = checkOwnableRef(L);
    // ScriptRetains::release answers false when it holds no retain of the script's for ref. The
    // report text names the condition that failed.
    if (ref && !ScriptRetains::release(ref)) {
        reportCppError(L, "self was retained by the script", kSourcePath, __LINE__);
    }
    return 0;
}

// --- position ----------------------------------------------------------------------

int geNode_getPosition(lua_State* L)
{
    // Pushed as two numbers, x then y, through the Vec2 overload.
    return getOf(L, [](const Node& node) -> const e2d::Vec2& { return node.getPosition(); });
}

int geNode_getPositionX(lua_State* L)
{
    // The cast to lua_Number selects the number overload of pushResult explicitly.
    return getOf(L, [](const Node& node) { return lua_Number(node.getPositionX()); });
}

int geNode_getPositionY(lua_State* L)
{
    return getOf(L, [](const Node& node) { return lua_Number(node.getPositionY()); });
}

int geNode_setPosition(lua_State* L)
{
    return setPairOf(L, [](Node& node, float x, float y) { node.setPosition(x, y); });
}

// --- children ----------------------------------------------------------------------

int geNode_addChild(lua_State* L)
{
    // All three arguments are read before any of them is tested, so each check reports on its own.
    Node* node = checkSelf(L);
    Node* child = checkRef<Node>(L, 2, "child", kSourcePath, __LINE__);
    // A missing z gives 0.
    const int z = optIntOr0(L, 3);
    if (!node || !child) {
        return 0;
    }
    // A node belongs to one parent: the script must remove it first.
    if (child->getParent()) {
        reportCppError(L, "child->getParent() == null", kSourcePath, kAddChildCheckLine);
        return 0;
    }
    // NodeNesting decides whether the joined tree stays within its depth bound. The string is the
    // condition that gets reported when it does not.
    if (!NodeNesting::checkNesting(L, node, child, "depth(self) + height(child) <= 1000", kSourcePath, __LINE__)) {
        return 0;
    }
    // A name is taken only from a string or a number. lua_tolstring turns a number into its string
    // form, so addChild(self, c, 0, 5) names the child "5". Any other type adds the child without
    // a name.
    const int nameType = lua_type(L, 4);
    if (nameType == LUA_TSTRING || nameType == LUA_TNUMBER) {
        size_t length = 0;
        const char* name = lua_tolstring(L, 4, &length);
        // The name is built from the pointer and length, so embedded zero bytes are kept.
        node->addChild(child, z, std::string(name, length));
    } else {
        node->addChild(child, z);
    }
    return 0;
}

int geNode_removeFromParent(lua_State* L)
{
    Node* node = checkSelf(L);
    if (node) {
        // Argument 2, read through toBool, is passed as the cleanup flag.
        node->removeFromParentAndCleanup(toBool(L, 2));
    }
    return 0;
}

int geNode_getChildByName(lua_State* L)
{
    Node* node = checkSelf(L);
    const std::string name = checkString(L, 2);
    return node ? pushResult(L, node->getChildByName(name)) : 0;
}

int geNode_getChildByTag(lua_State* L)
{
    Node* node = checkSelf(L);
    const int tag = checkInt(L, 2);
    return node ? pushResult(L, node->getChildByTag(tag)) : 0;
}

int geNode_getChildrenCount(lua_State* L)
{
    // The cast selects the integer overload, so the count reaches Lua as an integer.
    return getOf(L, [](const Node& node) { return static_cast<int>(node.getChildrenCount()); });
}

int geNode_getChildren(lua_State* L)
{
    Node* node = checkSelf(L);
    if (!node) {
        return 0;
    }
    const e2d::Vector<Node*>& children = node->getChildren();
    lua_createtable(L, static_cast<int>(children.size()), 0);
    // The loop uses e2d::Vector's signed size type, and Lua gets indices 1 to n in child order.
    for (ssize_t i = 0; i < children.size(); ++i) {
        pushObject(L, children.at(i));
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// --- rotation and scale ---------------------------------------------------------------

int geNode_setRotation(lua_State* L)
{
    return setOf(L, checkFloat, [](Node& node, float degrees) { node.setRotation(degrees); });
}

int geNode_getRotation(lua_State* L)
{
    return getOf(L, [](const Node& node) { return lua_Number(node.getRotation()); });
}

int geNode_setScale(lua_State* L)
{
    Node* node = checkSelf(L);
    const float scale = checkFloat(L, 2);
    if (!node) {
        return 0;
    }
    if (!lua_isnoneornil(L, 3)) {
        // Two factors; a second that is not a number counts as 0.
        node->setScale(scale, static_cast<float>(lua_tonumber(L, 3)));
    } else {
        // With no second argument, the one-factor setScale is used.
        node->setScale(scale);
    }
    return 0;
}

int geNode_setScaleX(lua_State* L)
{
    return setOf(L, checkFloat, [](Node& node, float scale) { node.setScaleX(scale); });
}

int geNode_setScaleY(lua_State* L)
{
    return setOf(L, checkFloat, [](Node& node, float scale) { node.setScaleY(scale); });
}

int geNode_getScale(lua_State* L)
{
    // Pushed as two numbers, scaleX then scaleY.
    return getOf(L, [](const Node& node) { return e2d::Vec2(node.getScaleX(), node.getScaleY()); });
}

int geNode_getScaleX(lua_State* L)
{
    return getOf(L, [](const Node& node) { return lua_Number(node.getScaleX()); });
}

int geNode_getScaleY(lua_State* L)
{
    return getOf(L, [](const Node& node) { return lua_Number(node.getScaleY()); });
}

// --- actions and listeners --------------------------------------------------------------

e2d::Action* checkAction(lua_State* L, int index)
{
    return checkRef<e2d::Action>(L, index, "action", kSourcePath, __LINE__);
}

int geNode_runAction(lua_State* L)
{
    Node* node = checkSelf(L);
    e2d::Action* action = checkAction(L, 2);
    // The action runs only when both self and the action pass their checks.
    if (node && action) {
        node->runAction(action);
    }
    return 0;
}

int geNode_stopAction(lua_State* L)
{
    Node* node = checkSelf(L);
    e2d::Action* action = checkAction(L, 2);
    if (node && action) {
        node->stopAction(action);
    }
    return 0;
}

int geNode_stopAllActions(lua_State* L)
{
    return doOn(L, [](Node& node) { node.stopAllActions(); });
}

int geNode_addListener(lua_State* L)
{
    Node* node = checkSelf(L);
    auto* listener = checkRef<e2d::EventListener>(L, 2, "listener", kSourcePath, __LINE__);
    if (!node || !listener) {
        return 0;
    }
    e2d::EventDispatcher* dispatcher = node->getEventDispatcher();
    // Only a Lua number at argument 3, not a numeric string, gives a fixed priority (passed
    // through truncateToInt32). Anything else ties the listener's priority to self in the scene
    // graph.
    if (lua_type(L, 3) == LUA_TNUMBER) {
        dispatcher->addEventListenerWithFixedPriority(listener, truncateToInt32(lua_tonumber(L, 3)));
    } else {
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }
    return 0;
}

// --- names, parent and coordinates ---------------------------------------------------------

int geNode_getName(lua_State* L)
{
    // The name is returned by reference, so it is not copied before the string overload pushes it.
    return getOf(L, [](const Node& node) -> const std::string& { return node.getName(); });
}

int geNode_setName(lua_State* L)
{
    return setOf(L, checkString, [](Node& node, const std::string& name) { node.setName(name); });
}

int geNode_getParent(lua_State* L)
{
    // The parent goes through the Ref overload of pushResult.
    return getOf(L, [](const Node& node) { return node.getParent(); });
}

int geNode_convertToNodeSpace(lua_State* L)
{
    return convertOf(L, [](const Node& node, const e2d::Vec2& p) { return node.convertToNodeSpace(p); });
}

int geNode_convertToWorldSpace(lua_State* L)
{
    return convertOf(L, [](const Node& node, const e2d::Vec2& p) { return node.convertToWorldSpace(p); });
}

int geNode_convertToNodeSpaceAR(lua_State* L)
{
    return convertOf(L, [](const Node& node, const e2d::Vec2& p) { return node.convertToNodeSpaceAR(p); });
}

int geNode_convertToWorldSpaceAR(lua_State* L)
{
    return convertOf(L, [](const Node& node, const e2d::Vec2& p) { return node.convertToWorldSpaceAR(p); });
}

// --- state -------------------------------------------------------------------------------

int geNode_pause(lua_State* L)
{
    return doOn(L, [](Node& node) { node.pause(); });
}

int geNode_resume(lua_State* L)
{
    return doOn(L, [](Node& node) { node.resume(); });
}

int geNode_ignoreAnchorPointForPosition(lua_State* L)
{
    return setOf(L, toBool, [](Node& node, bool ignore) { node.setIgnoreAnchorPointForPosition(ignore); });
}

int geNode_setLocalZOrder(lua_State* L)
{
    return setOf(L, checkInt, [](Node& node, int z) { node.setLocalZOrder(z); });
}

int geNode_getLocalZOrder(lua_State* L)
{
    return getOf(L, [](const Node& node) { return node.getLocalZOrder(); });
}

int geNode_reverseChildrenVisible(lua_State* L)
{
    // Each child's visibility is flipped on its own, so mixed children stay mixed, just swapped.
    // Grandchildren are left untouched.
    return doOn(L, [](Node& node) {
        for (Node* child : node.getChildren()) {
            child->setVisible(!child->isVisible());
        }
    });
}

int geNode_setVisible(lua_State* L)
{
    return setOf(L, toBool, [](Node& node, bool visible) { node.setVisible(visible); });
}

int geNode_isVisible(lua_State* L)
{
    return getOf(L, [](const Node& node) { return node.isVisible(); });
}

int geNode_isRunning(lua_State* L)
{
    return getOf(L, [](const Node& node) { return node.isRunning(); });
}

int geNode_getContentSize(lua_State* L)
{
    return getOf(L, [](const Node& node) -> const e2d::Size& { return node.getContentSize(); });
}

int geNode_setContentSize(lua_State* L)
{
    return setPairOf(L, [](Node& node, float width, float height) { node.setContentSize(e2d::Size(width, height)); });
}

// --- opacity and colour ---------------------------------------------------------------------

int geNode_setOpacity(lua_State* L)
{
    return setOf(L, checkLowByte, [](Node& node, uint8_t opacity) { node.setOpacity(opacity); });
}

int geNode_getOpacity(lua_State* L)
{
    // The byte is widened to int so it reaches Lua as an integer from 0 to 255.
    return getOf(L, [](const Node& node) { return int(node.getOpacity()); });
}

int geNode_setCascadeOpacityEnabled(lua_State* L)
{
    return setOf(L, toBool, [](Node& node, bool enabled) { node.setCascadeOpacityEnabled(enabled); });
}

int geNode_getColor(lua_State* L)
{
    Node* node = checkSelf(L);
    if (!node) {
        return 0;
    }
    const e2d::Color3B& color = node->getColor();
    lua_pushinteger(L, color.r);
    lua_pushinteger(L, color.g);
    lua_pushinteger(L, color.b);
    return 3;
}

int geNode_setColor(lua_State* L)
{
    Node* node = checkSelf(L);
    // All three components are read, even when self was refused.
    const e2d::Color3B color(checkLowByte(L, 2), checkLowByte(L, 3), checkLowByte(L, 4));
    if (node) {
        node->setColor(color);
    }
    return 0;
}

// --- anchor point, timeline, tag --------------------------------------------------------------

int geNode_getAnchorPoint(lua_State* L)
{
    return getOf(L, [](const Node& node) -> const e2d::Vec2& { return node.getAnchorPoint(); });
}

// The first action running on the node: for a node built from an editor
// file, its timeline.
int geNode_getActionTimeline(lua_State* L)
{
    return getOf(L, [](Node& node) {
        // Without an action manager the result is null.
        e2d::ActionManager* manager = node.getActionManager();
        return manager ? manager->getFirstActionOfTarget(&node) : nullptr;
    });
}

int geNode_setAnchorPoint(lua_State* L)
{
    return setPairOf(L, [](Node& node, float x, float y) { node.setAnchorPoint(e2d::Vec2(x, y)); });
}

int geNode_setTag(lua_State* L)
{
    return setOf(L, checkInt, [](Node& node, int tag) { node.setTag(tag); });
}

int geNode_getTag(lua_State* L)
{
    return getOf(L, [](const Node& node) { return node.getTag(); });
}

int geNode_removeAllChildren(lua_State* L)
{
    return doOn(L, [](Node& node) { node.removeAllChildren(); });
}

// --- GL program state -------------------------------------------------------------------------

int geNode_setGLProgramState(lua_State* L)
{
    Node* node = checkSelf(L);
    auto* state = checkRef<e2d::GLProgramState>(L, 2, "state", kSourcePath, __LINE__);
    if (node && state) {
        node->setGLProgramState(state);
    }
    return 0;
}

int geNode_getGLProgramState(lua_State* L)
{
    return getOf(L, [](const Node& node) { return node.getGLProgramState(); });
}

// --- visibility up the tree and the scene bounding box ----------------------------------------------

int geNode_isRootVisible(lua_State* L)
{
    return getOf(L, [](const Node& node) {
        // The walk starts at self and goes up each parent. The first hidden node gives false, so a
        // visible node under a hidden parent answers false.
        for (const Node* up = &node; up; up = up->getParent()) {
            if (!up->isVisible()) {
                return false;
            }
        }
        return true;
    });
}

// The content rectangle carried up through the ancestors' transforms until
// the running scene or a scene root (tag kSceneRootTag), whose own transform
// is left out: the box is in that node's space.
e2d::Rect sceneBoundingBox(const Node& node)
{
    // The node's content rectangle in its own space, with its corner at (0, 0).
    const e2d::Rect content(0, 0, node.getContentSize().width, node.getContentSize().height);
    // The node's own transform is always applied, even when its parent ends the walk at once.
    e2d::AffineTransform transform = node.getNodeToParentAffineTransform();
    const e2d::Scene* running = e2d::Director::getInstance()->getRunningScene();
    // The walk stops before the running scene, before a scene root, or at the top of a detached
    // tree. The stopping node's transform is not applied.
    for (const Node* up = node.getParent(); up && up != running && up->getTag() != kSceneRootTag;
         up = up->getParent()) {
        transform = e2d::AffineTransformConcat(transform, up->getNodeToParentAffineTransform());
    }
    // For example, take a 20 by 5 node at (10, 0) inside a parent at (100, 0) whose own parent is
    // the running scene, with anchors at (0, 0) and no rotation or scale. The box then has its
    // corner at (110, 0) and size 20 by 5.
    return e2d::RectApplyAffineTransform(content, transform);
}

int geNode_getBoundingBox(lua_State* L)
{
    Node* node = checkSelf(L);
    if (!node) {
        return 0;
    }
    const e2d::Rect box = sceneBoundingBox(*node);
    // Four numbers are pushed: x, y, width, height.
    lua_pushnumber(L, box.origin.x);
    lua_pushnumber(L, box.origin.y);
    lua_pushnumber(L, box.size.width);
    lua_pushnumber(L, box.size.height);
    return 4;
}

// The custom class name the editor gave the node; nil when it has none.
int geNode_getCustomClassName(lua_State* L)
{
    Node* node = checkSelf(L);
    if (!node) {
        return 0;
    }
    // Only an editor node data user object carries the name, and any other user object, or none,
    // gives nil.
    const auto* data = dynamic_cast<const editor::CSNodeData*>(node->getUserObject());
    // An empty name also gives nil, so scripts never see "".
    if (!data || data->getCustomClassName().empty()) {
        lua_pushnil(L);
        return 1;
    }
    return pushResult(L, data->getCustomClassName());
}

// In registration order.
const luaL_Reg kNodeRows[] = {
    GE_LUA_ROW(geNode_create),
    GE_LUA_ROW(geNode_getClassID),
    GE_LUA_ROW(geNode_getClassName),
    GE_LUA_ROW(geNode_createFromCSFile),
    GE_LUA_ROW(geNode_retain),
    GE_LUA_ROW(geNode_release),
    GE_LUA_ROW(geNode_getPosition),
    GE_LUA_ROW(geNode_getPositionX),
    GE_LUA_ROW(geNode_getPositionY),
    GE_LUA_ROW(geNode_setPosition),
    GE_LUA_ROW(geNode_addChild),
    GE_LUA_ROW(geNode_removeFromParent),
    GE_LUA_ROW(geNode_getChildByName),
    GE_LUA_ROW(geNode_getChildByTag),
    GE_LUA_ROW(geNode_getChildrenCount),
    GE_LUA_ROW(geNode_getChildren),
    GE_LUA_ROW(geNode_setRotation),
    GE_LUA_ROW(geNode_getRotation),
    GE_LUA_ROW(geNode_setScale),
    GE_LUA_ROW(geNode_setScaleX),
    GE_LUA_ROW(geNode_setScaleY),
    GE_LUA_ROW(geNode_getScale),
    GE_LUA_ROW(geNode_getScaleX),
    GE_LUA_ROW(geNode_getScaleY),
    GE_LUA_ROW(geNode_runAction),
    GE_LUA_ROW(geNode_stopAction),
    GE_LUA_ROW(geNode_stopAllActions),
    GE_LUA_ROW(geNode_addListener),
    GE_LUA_ROW(geNode_getName),
    GE_LUA_ROW(geNode_setName),
    GE_LUA_ROW(geNode_getParent),
    GE_LUA_ROW(geNode_convertToNodeSpace),
    GE_LUA_ROW(geNode_convertToWorldSpace),
    GE_LUA_ROW(geNode_convertToNodeSpaceAR),
    GE_LUA_ROW(geNode_convertToWorldSpaceAR),
    GE_LUA_ROW(geNode_pause),
    GE_LUA_ROW(geNode_resume),
    GE_LUA_ROW(geNode_ignoreAnchorPointForPosition),
    GE_LUA_ROW(geNode_setLocalZOrder),
    GE_LUA_ROW(geNode_getLocalZOrder),
    GE_LUA_ROW(geNode_reverseChildrenVisible),
    GE_LUA_ROW(geNode_setVisible),
    GE_LUA_ROW(geNode_isVisible),
    GE_LUA_ROW(geNode_isRunning),
    GE_LUA_ROW(geNode_getContentSize),
    GE_LUA_ROW(geNode_setContentSize),
    GE_LUA_ROW(geNode_setOpacity),
    GE_LUA_ROW(geNode_getOpacity),
    GE_LUA_ROW(geNode_setCascadeOpacityEnabled),
    GE_LUA_ROW(geNode_getColor),
    GE_LUA_ROW(geNode_setColor),
    GE_LUA_ROW(geNode_getAnchorPoint),
    GE_LUA_ROW(geNode_getActionTimeline),
    GE_LUA_ROW(geNode_setAnchorPoint),
    GE_LUA_ROW(geNode_setTag),
    GE_LUA_ROW(geNode_getTag),
    GE_LUA_ROW(geNode_removeAllChildren),
    GE_LUA_ROW(geNode_setGLProgramState),
    GE_LUA_ROW(geNode_getGLProgramState),
    GE_LUA_ROW(geNode_isRootVisible),
    GE_LUA_ROW(geNode_getBoundingBox),
    GE_LUA_ROW(geNode_getCustomClassName),
    {nullptr, nullptr},
};

} // namespace

void register_node_bindings(lua_State* L)
{
    // Registered under lib2d, the module name that the mouse listener rows use too.
    registerLuaModule(L, "lib2d", kNodeRows);
}
