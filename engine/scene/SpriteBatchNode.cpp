/*
 * Keeps every sprite below the batch node in one texture atlas and draws the whole atlas with a
 * single batch command. Adding a child appends its subtree's quads depth first at the end of the
 * atlas and marks the children for sorting. The next visit sorts them and renumbers the quads by z
 * through updateAtlasIndex and swap, keeping descendant i on quad i. Removal drops quads and
 * shifts later indices down. Drawing calls updateTransform on the children, which writes their
 * dirty quads, then queues the atlas. insertQuadFromSprite and addSpriteWithoutQuad bypass this
 * ordering for callers that place quads themselves.
 */
#include "engine/scene/SpriteBatchNode.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <algorithm>
#include <utility>

namespace e2d {

namespace {

constexpr const char* kBatchProgram = "ShaderPositionTextureColor";

// Every node of the subtree is a sprite; counts them into `count`.
bool countSprites(const Node* node, ssize_t* count)
{
    if (!dynamic_cast<const Sprite*>(node)) {
        return false;
    }
    ++*count;
    for (const Node* child : node->getChildren()) {
        if (!countSprites(child, count)) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity)
{
    auto* batchNode = new SpriteBatchNode();
    return detail::autoreleaseIf(batchNode, batchNode->initWithTexture(texture, capacity));
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, ssize_t capacity)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(fileImage);
    if (!texture) {
        log("SpriteBatchNode: image '%s' could not be loaded", fileImage.c_str());
        return nullptr;
    }
    return createWithTexture(texture, capacity);
}

SpriteBatchNode::~SpriteBatchNode()
{
    // Sprites that outlive this node must not point at it.
    for (Sprite* sprite : _descendants) {
        // Leaving the batch makes each sprite rebuild its quad in node space before the atlas is
        // released.
        sprite->setBatchNode(nullptr);
    }
    E2D_SAFE_RELEASE(_textureAtlas);
}

bool SpriteBatchNode::init()
{
    auto* texture = new Texture2D();
    texture->autorelease();
    // Capacity 0 is turned into DEFAULT_CAPACITY by initWithTexture.
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity)
{
    // No texture blends premultiplied until one arrives.
    _blendFunc = blendFuncFor(!texture || texture->hasPremultipliedAlpha());
    if (capacity == 0) {
        capacity = DEFAULT_CAPACITY;
    }
    // A failed atlas makes the initialisation fail, so createWithTexture answers null.
    TextureAtlas* atlas = TextureAtlas::create(texture, capacity);
    if (!atlas) {
        return false;
    }
    setTextureAtlas(atlas);
    // Recomputes the blending from the atlas's texture, replacing the provisional value set above.
    updateBlendFunc();

    // Both reserves use the capacity after the default substitution, so 0 becomes 29 slots.
    _children.reserve(capacity);
    _descendants.reserve(static_cast<size_t>(capacity));

    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kBatchProgram));
    return true;
}

std::string SpriteBatchNode::getDescription() const
{
    return StringUtils::format("<SpriteBatchNode | tag = %d>", _tag);
}

void SpriteBatchNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    replaceLink(_textureAtlas, textureAtlas);
}

// ---------------------------------------------------------------------------
// Texture and blending

Texture2D* SpriteBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    // A subclass still waiting for its texture has no atlas, so the call only logs.
    if (!_textureAtlas) {
        log("SpriteBatchNode::setTexture: the node has no texture atlas yet; texture not set");
        return;
    }
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc()
{
    // Blending and opacity-modify-RGB follow the same premultiplied flag.
    const bool premultiplied = isPremultiplied(getTexture());
    _blendFunc = blendFuncFor(premultiplied);
    setOpacityModifyRGB(premultiplied);
}

// ---------------------------------------------------------------------------
// Children

bool SpriteBatchNode::acceptsSubtree(const Node* child, const char* caller) const
{
    // The checks run cheapest first: atlas presence, then a walk of the whole subtree, then
    // capacity.
    if (!_textureAtlas) {
        log("%s: the sprite batch has no texture atlas yet (child tag %d, name '%s' refused)", caller,
            child->getTag(), child->getName().c_str());
        return false;
    }
    ssize_t sprites = 0;
    if (!countSprites(child, &sprites)) {
        log("%s: a sprite batch draws only sprites (child tag %d, name '%s' refused)", caller, child->getTag(),
            child->getName().c_str());
        return false;
    }
    // The whole subtree must fit. For example, with kMaxQuads - 1 quads already in the atlas, a
    // sprite with one sprite child needs 2 quads and is refused.
    if (_textureAtlas->getTotalQuads() + sprites > TextureAtlas::kMaxQuads) {
        log("%s: a sprite batch holds at most %ld sprites (child tag %d, name '%s' refused)", caller,
            static_cast<long>(TextureAtlas::kMaxQuads), child->getTag(), child->getName().c_str());
        return false;
    }
    return true;
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag)
{
    // Both checks come before Node::addChild, so a refused child never enters the tree; the cast
    // rests on acceptsSubtree having found every node a sprite.
    if (canAdopt(child, "addChild") && acceptsSubtree(child, "SpriteBatchNode::addChild")) {
        Node::addChild(child, localZOrder, tag);
        appendChild(static_cast<Sprite*>(child));
    }
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (canAdopt(child, "addChild") && acceptsSubtree(child, "SpriteBatchNode::addChild")) {
        Node::addChild(child, localZOrder, name);
        appendChild(static_cast<Sprite*>(child));
    }
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup)
{
    // Only a child of this node gives up its quad.
    if (!child || child->getParent() != this) {
        return;
    }
    // While this node still holds the child, its subtree gives up its quads and batch link; only
    // then does Node::removeChild detach it.
    removeSpriteFromAtlas(static_cast<Sprite*>(child));
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // Each descendant leaves the batch first, so its quad is rebuilt in node space; afterwards the
    // list and the atlas are emptied together.
    for (Sprite* sprite : _descendants) {
        sprite->setBatchNode(nullptr);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    if (_textureAtlas) {
        _textureAtlas->removeAllQuads();
    }
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder)
{
    // An unchanged z skips Node::reorderChild entirely.
    if (localZOrder != child->getLocalZOrder()) {
        Node::reorderChild(child, localZOrder);
    }
}

// ---------------------------------------------------------------------------
// Atlas order

void SpriteBatchNode::increaseAtlasCapacity()
{
    // Grows by a third, rounded up by the +4. For example, 29 slots become (116 + 4) / 3 = 40, and
    // 0 becomes 1, so an empty atlas can still grow. The result is capped at kMaxQuads.
    const ssize_t grown = (_textureAtlas->getCapacity() * 4 + 4) / 3;
    _textureAtlas->resizeCapacity(std::min(grown, TextureAtlas::kMaxQuads));
}

void SpriteBatchNode::appendChild(Sprite* sprite)
{
    // Appended slots follow insertion order, not z order; the flag makes the next sortAllChildren
    // put them right.
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    // Dirty, so the next updateTransform writes the quad transformed into batch space over the
    // copy inserted below.
    sprite->setDirty(true);

    // Checked for each sprite, since each recursive call adds one quad.
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity()) {
        increaseAtlasCapacity();
    }
    _descendants.push_back(sprite);
    // The new last slot: with 5 descendants, the sprite becomes descendant 5 and its quad goes to
    // index 5.
    const auto index = static_cast<ssize_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);

    // The sprite's own children follow it, depth first.
    for (Node* child : sprite->getChildren()) {
        appendChild(static_cast<Sprite*>(child));
    }
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    const ssize_t atlasIndex = sprite->getAtlasIndex();
    if (_textureAtlas) {
        _textureAtlas->removeQuadAtIndex(atlasIndex);
    }
    sprite->setBatchNode(nullptr);

    // Descendant i holds quad i: the usual slot first, a search otherwise.
    auto it = _descendants.end();
    if (atlasIndex >= 0 && atlasIndex < static_cast<ssize_t>(_descendants.size())
        && _descendants[static_cast<size_t>(atlasIndex)] == sprite) {
        it = _descendants.begin() + atlasIndex;
    } else {
        it = std::find(_descendants.begin(), _descendants.end(), sprite);
    }
    if (it != _descendants.end()) {
        // Every later descendant moves down one slot, so in the shortened list descendant i still
        // owns quad i.
        for (auto later = it + 1; later != _descendants.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        _descendants.erase(it);
    }

    // Children go after their parent; the parent's removal has already shifted their indices, so
    // each one's index names its current slot.
    for (Node* child : sprite->getChildren()) {
        if (child) {
            removeSpriteFromAtlas(static_cast<Sprite*>(child));
        }
    }
}

void SpriteBatchNode::sortAllChildren()
{
    // An unmarked batch skips the whole pass, so a frame with no adds or z changes does no work
    // here.
    if (!_reorderChildDirty) {
        return;
    }
    sortNodes(_children);
    if (!_children.empty()) {
        for (Node* child : _children) {
            // Each child sorts its own subtree first, because updateAtlasIndex walks children in
            // their sorted order.
            child->sortAllChildren();
        }
        ssize_t index = 0;
        for (Node* child : _children) {
            // One counter runs across all top-level children, so the descendants end up at 0..n-1
            // in paint order.
            updateAtlasIndex(static_cast<Sprite*>(child), &index);
        }
    }
    _reorderChildDirty = false;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, ssize_t* index)
{
    // The sprite takes the next slot, moving the quad there.
    auto take = [this, index](Sprite* taker) {
        const ssize_t old = taker->getAtlasIndex();
        taker->setAtlasIndex(*index);
        // The taker claims *index before the swap, and swap gives the sprite that sat there the
        // old slot, so both indices end up consistent.
        if (old != *index) {
            swap(old, *index);
        }
        ++*index;
    };

    // Children with negative z come before their parent, the others after it.
    bool taken = false;
    for (Node* child : sprite->getChildren()) {
        // For example, take sprite A starting at 0 with children B (z -1) and C (z 0). B takes 0,
        // A takes 1 when C is reached, and C takes 2.
        if (!taken && child->getLocalZOrder() >= 0) {
            take(sprite);
            taken = true;
        }
        updateAtlasIndex(static_cast<Sprite*>(child), index);
    }
    // With no child of z >= 0, or no children, the parent goes after all of them.
    if (!taken) {
        take(sprite);
    }
}

void SpriteBatchNode::swap(ssize_t oldIndex, ssize_t newIndex)
{
    const auto count = static_cast<ssize_t>(_descendants.size());
    // Both slots must hold a descendant; out-of-range indices only log.
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count) {
        log("SpriteBatchNode: quad slots %ld and %ld are outside the %ld sprites; not swapped",
            static_cast<long>(oldIndex), static_cast<long>(newIndex), static_cast<long>(count));
        return;
    }
    VertexQuad* quads = _textureAtlas->getQuads();
    // Quads and descendants are exchanged in step. The sprite displaced from newIndex is given
    // oldIndex; the caller has already set the other sprite's index.
    std::swap(quads[oldIndex], quads[newIndex]);
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// ---------------------------------------------------------------------------
// Low-level entry points

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index)
{
    // Bad input only logs and leaves the atlas untouched.
    if (!sprite || index < 0 || !_textureAtlas) {
        log("SpriteBatchNode::insertQuadFromSprite: no sprite, a negative index or no texture atlas");
        return;
    }
    // Grows until `index` fits and a slot is free. For example, index 50 with capacity 29 grows
    // the atlas 29 to 40 to 54.
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getTotalQuads() == _textureAtlas->getCapacity()) {
        const ssize_t capacity = _textureAtlas->getCapacity();
        increaseAtlasCapacity();
        // A resize that leaves the capacity unchanged means kMaxQuads is reached; returning here
        // ends what would otherwise loop forever.
        if (_textureAtlas->getCapacity() == capacity) {
            log("SpriteBatchNode::insertQuadFromSprite: the atlas cannot grow past %ld quads",
                static_cast<long>(capacity));
            return;
        }
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // Dirty plus updateTransform writes the batch-space quad at once, overwriting the copy just
    // inserted.
    sprite->setDirty(true);
    sprite->updateTransform();
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* sprite, int z, int tag)
{
    if (!canAdopt(sprite, "addSpriteWithoutQuad")) {
        return this;
    }
    // `z` serves both as the atlas index and, below, as the local z order.
    sprite->setAtlasIndex(z);
    // Inserted before the first descendant whose index is at least z, keeping the list sorted by
    // atlas index: with indices 0, 1 and 3, z 2 goes before 3.
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* descendant) { return descendant->getAtlasIndex() >= z; });
    _descendants.insert(it, sprite);
    Node::addChild(sprite, z, tag);
    // Cleared after Node::addChild, so the next visit neither re-sorts nor renumbers quads the
    // caller has placed.
    _reorderChildDirty = false;
    return this;
}

// ---------------------------------------------------------------------------
// Drawing

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible || !isVisitableByVisitingCamera()) {
        return;
    }
    // Sorting comes first, so the atlas is in z order before draw writes into it.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    _director->pushMatrix(MatrixStackType::MODELVIEW);
    _director->loadMatrix(MatrixStackType::MODELVIEW, _modelViewTransform);
    // Children are never visited; draw reaches them only through updateTransform.
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MatrixStackType::MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    for (Node* child : _children) {
        // Each child writes its dirty quads, and those of its children, into the atlas before the
        // command takes the atlas.
        child->updateTransform();
    }
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    renderer->addCommand(&_batchCommand);
}

} // namespace e2d
