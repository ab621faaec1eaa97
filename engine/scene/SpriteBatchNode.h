#pragma once
// SpriteBatchNode: draws any number of sprites that share one texture with a
// single batch command. Every sprite below it (its descendants) owns one quad
// slot of the node's texture atlas; the node keeps the descendants in an
// array ordered like the quads (descendant i owns quad i) and renumbers both
// when the tree order changes, so that drawing the atlas in index order
// paints the sprites in scene-graph order. Only sprites (and subtrees made of
// sprites) may be added; anything else is refused with a log line.
//
// Labels and tile maps fill it through insertQuadFromSprite and
// addSpriteWithoutQuad, which leave the ordering invariant to the caller.
// A subclass may stay without a texture atlas until it has a texture (a
// label before its font): such a node draws nothing, has no texture and
// refuses children. create() answers an autoreleased node. Main thread only.

#include "engine/render/BatchCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2d {

class Sprite;
class Texture2D;
class TextureAtlas;

class SpriteBatchNode : public Node, public TextureProtocol {
public:
    // The atlas capacity used when none is asked for.
    static constexpr ssize_t DEFAULT_CAPACITY = 29;

    // Autoreleased; null when the atlas cannot be made.
    static SpriteBatchNode* createWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
    // The texture of an image file through the director's texture cache;
    // null when it cannot be loaded.
    static SpriteBatchNode* create(const std::string& fileImage, ssize_t capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;

    // Capacity 0 means DEFAULT_CAPACITY. False when the atlas cannot be made.
    bool initWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
    // An empty texture and the default capacity.
    bool init() override;

    // Whether the subtree can join this batch: every node of it a sprite
    // (all a batch can draw) and room for its quads in the atlas. When not,
    // logs the refusal for `caller` ("Sprite::addChild").
    bool acceptsSubtree(const Node* child, const char* caller) const;

    // "<SpriteBatchNode | tag = %d>"
    std::string getDescription() const override;

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    // The descendants in atlas order (not retained).
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    // Sorts the children and renumbers the descendants' quads, when marked.
    void sortAllChildren() override;

    // Draws the atlas in the node's space; the children are not visited.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // Updates the dirty quads, then queues one batch command.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Marks the children for sorting at the next visit.
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }

    // Gives the sprite (and its sprite children, depth first) quad slots at
    // the end of the atlas.
    void appendChild(Sprite* sprite);
    // Takes the sprite's quad (and those of its children) out of the atlas.
    void removeSpriteFromAtlas(Sprite* sprite);
    // Puts the sprite's quad at `index` of the atlas and writes it; the
    // sprite joins neither the tree nor the descendants.
    void insertQuadFromSprite(Sprite* sprite, ssize_t index);
    // Adds a sprite whose quad is already at index `z` of the atlas: as a
    // child (without a quad) and among the descendants by atlas index.
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* sprite, int z, int tag);

    // Atlas capacity x 4/3 (+1 rounding); the result of the resize is not checked.
    void increaseAtlasCapacity();

protected:
    SpriteBatchNode() = default;

    // Blending from the texture's premultiplied alpha.
    void updateBlendFunc();
    // Gives `sprite` (and its children, by z) consecutive atlas indices from `index`.
    void updateAtlasIndex(Sprite* sprite, ssize_t* index);
    // Exchanges quads and descendant slots `oldIndex` and `newIndex`.
    void swap(ssize_t oldIndex, ssize_t newIndex);

    TextureAtlas* _textureAtlas = nullptr; // owned
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;
};

} // namespace e2d
