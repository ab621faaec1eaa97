#pragma once
// Label: the engine's text node. It shows a UTF-8 string in one of four
// ways, its label type:
//  - TTF: glyphs rasterised on demand from a TrueType file into a shared
//    font atlas, optionally outlined, glowing or as distance fields;
//  - BMFONT: glyphs of a bitmap-font file and its image;
//  - CHARMAP: cells of a character-map image;
//  - STRING_TEXTURE: the system font path -- the whole string drawn by the
//    platform into one texture (Texture2D::initWithString) shown by one
//    sprite, a child of the label.
// For the first three the label is a sprite batch whose quads are the
// letters of atlas page 0; each further page adds a batch node child. One
// reused sprite computes every letter's quad; no sprite exists per letter
// unless getLetter asks for one. Layout (line breaks, alignment, letter
// positions) is LabelLayouter's.
//
// Work is lazy: setters mark the content dirty and the next visit, size
// query or getLetter rebuilds it once. The font atlas is shared through
// FontAtlasCache: the label holds one reference and gives it back through
// the cache. A label whose atlas lost its pages to a purge
// (FontAtlasCache::purgeCachedData) rebuilds from a fresh atlas.
//
// create() factories answer autoreleased labels, or null. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "engine/core/Vec2.h"
#include "engine/platform/FontDefinition.h"
#include "engine/render/CustomCommand.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LabelProtocol.h"
#include "engine/text/TTFConfig.h"
#include "engine/text/TextAlignment.h"

#include <memory>
#include <string>
#include <vector>

namespace e2d {

class EventCustom;
class Sprite;
class Texture2D;

class Label : public SpriteBatchNode, public LabelProtocol {
public:
    enum class LabelType : int {
        TTF = 0,
        BMFONT = 1,
        CHARMAP = 2,
        STRING_TEXTURE = 3,
    };

    enum class LabelEffect : int {
        NORMAL = 0,
        OUTLINE = 1,
        GLOW = 3,
    };

    // One record per UTF-16 unit laid out.
    struct LetterInfo {
        FontLetterDefinition def;
        // Label space, points: x of the glyph's left edge, y of its top edge.
        Vec2 position;
        // Points: the definition's width and height.
        Size contentSize;
        // The letter's quad in its page's batch node.
        int atlasIndex = 0;
    };

    // No font: a system-font label (Helvetica 12) until configured.
    static Label* create();
    // A TrueType label of the font file at `fontSize` points (truncated).
    // Null (logged) when the size lies outside kMinFontSize ... kMaxFontSize
    // or is NaN, the file does not exist or the font cannot be made: there
    // is no fall-back to a system font here.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    // A bitmap-font label; `maxLineWidth` in points (0: no wrapping),
    // `imageOffset` in pixels. Null when the font cannot be loaded.
    static Label* createWithBMFont(const std::string& bmfontFilePath, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);

    // "<Label | Tag = %d, Label = '%s'>"
    std::string getDescription() const override;

    // --- fonts ------------------------------------------------------------------------
    // Each setter answers false after resetting the label to the system font
    // (Helvetica 12) when its font cannot be loaded.
    // TrueType: the atlas of the configuration from the cache. An outline
    // turns distance fields off.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    // The last configuration that succeeded.
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO);
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    // Character maps: an image file (item sizes in points), a texture, or a
    // property list.
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& plistFile);

    // The system font path: a font name ("Helvetica", a family known to
    // fontconfig) or a font file, and its size in points. Changing either
    // drops a held atlas at the next update: the label then draws with the
    // system font, at the size truncated and held to at most kMaxFontSize
    // (NaN and sizes below 1 draw nothing).
    virtual void setSystemFontName(const std::string& systemFont);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }

    // Replaces the string-texture path's font definition whole (and keeps
    // it: updates no longer rebuild it from the label's settings).
    virtual void setFontDefinition(const FontDefinition& textDefinition);
    const FontDefinition& getFontDefinition() const { return _fontDefinition; }

    // Takes over one reference of `atlas` (from FontAtlasCache); the one it
    // replaces goes back to the cache. The atlas already held: the extra
    // reference goes back and nothing changes.
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    FontAtlas* getFontAtlas() const { return _fontAtlas; }

    LabelType getLabelType() const { return _currentLabelType; }
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }

    // --- text --------------------------------------------------------------------------
    // UTF-8. A text that is not valid UTF-8 is kept as given but the label
    // goes on showing the last valid one.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _originalUTF8String; }
    // UTF-16 units of the text laid out (with any inserted line breaks).
    int getStringLength() const { return static_cast<int>(_currentUTF16String.size()); }
    // Lines of the text laid out.
    int getStringNumLines() const { return _currNumLines; }

    // TrueType labels tint their glyphs with it; the other types take its
    // red, green and blue as the node colour (the text colour stays).
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }

    // --- layout -------------------------------------------------------------------------
    // The text box in points; 0 on a side leaves it unbounded. The width
    // also becomes the wrapping width.
    void setDimensions(float width, float height);
    Size getDimensions() const { return Size(_labelWidth, _labelHeight); }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    // Wrapping width in points (0: none).
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // Lines may break between any two characters, not only at spaces.
    void setLineBreakWithoutSpace(bool breakWithoutSpace);

    // --- effects --------------------------------------------------------------------------
    // A copy of the text drawn first, `offset` points away (times the
    // content scale factor), without blur (`blurRadius` is not used).
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    // TrueType: glyphs rebuilt with an outline of `outlineSize` points; the
    // system font path: a stroke. Size <= 0 sets the colour only.
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    // TrueType only: distance-field glyphs with a glow.
    virtual void enableGlow(const Color4B& glowColor);
    // Back to plain text, no shadow.
    virtual void disableEffect();

    // --- letters ------------------------------------------------------------------------
    // Rebuilds the layout (or the system-font texture) now.
    virtual void updateContent();
    // A sprite that drives the letter at `letterIndex` (a UTF-16 position)
    // -- the same one on every call: moving, scaling or colouring it changes
    // that letter. Null for a system-font label, beyond the letters shown,
    // or for a letter without a glyph.
    virtual Sprite* getLetter(int letterIndex);
    // Letters written by the last layout.
    int getShownLetterCount() const { return _limitShowCount; }
    const std::vector<LetterInfo>& getLettersInfo() const { return _lettersInfo; }
    // Pixels.
    float getCommonLineHeight() const { return _commonLineHeight; }

    // --- Node -----------------------------------------------------------------------------
    // With distance fields the node scale includes the font scale; these
    // hide it.
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    using Node::setScale;
    // Brings the layout up to date first.
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;

    // Children come only from the label itself: these add nothing and sort
    // nothing.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void sortAllChildren() override;
    // Letter sprites leave their page's atlas; other children simply leave.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    // Also reaches the system-font sprite and its shadow.
    void setBlendFunc(const BlendFunc& blendFunc) override;

protected:
    friend class LabelLayouter;

    Label(FontAtlas* atlas = nullptr, TextHAlignment hAlignment = TextHAlignment::LEFT,
          TextVAlignment vAlignment = TextVAlignment::TOP, bool useDistanceField = false, bool useA8Shader = false);
    ~Label() override;

    // Back to a system-font label (Helvetica 12) with no atlas, no children
    // and default colours and effects.
    void reset();
    // A label of `type` drawn from `atlas` (one reference taken over); null:
    // logged with `source`, reset, false.
    bool useFontAtlas(FontAtlas* atlas, LabelType type, const std::string& source);
    // Lays the current text out into letters and their quads.
    virtual void layoutLetters();
    // The program of the effect; the colour uniforms' locations.
    virtual void chooseEffectProgram();
    void updateColor() override;

    // Layout's records: a letter at `index` (answers its valid flag), or a
    // unit without a glyph (answers false). Both count as shown.
    bool recordLetterInfo(const Vec2& point, const FontLetterDefinition& letterDef, int index);
    bool recordPlaceholderInfo(int index);
    void computeStringNumLines();
    void computeHorizontalKernings(const std::u16string& text);
    // Pixels; 0 for a unit without kerning.
    int kerningAt(size_t index) const;

    // Drops a held atlas after a system-font change.
    void updateFont();
    // Writes the quad of every shown letter with the reused letter.
    void updateQuads();
    // The letter sprites made by getLetter after a layout: those that can no
    // longer drive their letter leave; the others take its texture rect.
    void refreshLetterSprites();
    // The letter sprites take their letter's new quad (after updateQuads).
    void reattachLetterSprites();
    // Calls `step(batchNode, sprite)` on every letter sprite (children with
    // a tag >= 0) of every batch node, over a copy of the child lists.
    template <class Step>
    void forEachLetterSprite(Step step);
    // The batch nodes beyond the label itself leave (the pages they draw
    // belong to an atlas being given back).
    void dropPageBatchNodes();
    // The string-texture path: the text drawn into a texture shown by the
    // text sprite.
    void createSpriteWithFontDefinition();
    void drawTextSprite(Renderer* renderer, uint32_t parentFlags);
    void onDraw(const Mat4& transform, bool transformUpdated);
    void drawShadowWithoutBlur();
    // Logs `message` the first time only (per label).
    void logOnce(const char* message);

    // The atlas-event answers.
    void onPurgeFontAtlas(EventCustom* event);
    void onResetFontAtlas(EventCustom* event);

    std::string _bmFontPath;
    bool _isOpacityModifyRGB = false;
    bool _contentDirty = false;
    bool _systemFontDirty = false;
    std::string _systemFont = "Helvetica";
    float _systemFontSize = 12.0f;
    LabelType _currentLabelType = LabelType::STRING_TEXTURE;
    // Element 0 is the label itself; element i > 0 draws atlas page i.
    std::vector<SpriteBatchNode*> _batchNodes;
    FontAtlas* _fontAtlas = nullptr;
    // The atlas given back on a purge, until the reset that follows it
    // (compared, never used).
    const void* _purgedFontAtlas = nullptr;
    std::vector<LetterInfo> _lettersInfo;
    TTFConfig _fontConfig;
    Sprite* _textSprite = nullptr;
    FontDefinition _fontDefinition;
    bool _compatibleMode = false;
    // Computes every letter's quad; anchor (0, 1). Retained.
    Sprite* _reusedLetter = nullptr;
    Rect _reusedRect;
    int _limitShowCount = 0;
    // Pixels.
    float _commonLineHeight = 0.0f;
    bool _lineBreakWithoutSpaces = false;
    // One per UTF-16 unit of the current text, pixels; may be null.
    std::unique_ptr<int[]> _horizontalKernings;
    size_t _horizontalKerningCount = 0;
    // Points.
    float _maxLineWidth = 0.0f;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    TextHAlignment _hAlignment;
    TextVAlignment _vAlignment;
    int _currNumLines = -1;
    std::u16string _currentUTF16String;
    std::string _originalUTF8String;
    float _fontScale = 1.0f;
    bool _useDistanceField;
    bool _useA8Shader;
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    Color4B _effectColor{0, 0, 0, 0};
    Color4F _effectColorF{0.0f, 0.0f, 0.0f, 1.0f};
    int _uniformEffectColor = 0;
    int _uniformTextColor = -1;
    CustomCommand _customCommand;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    // Pixels: the offset times the content scale factor.
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    Mat4 _shadowTransform;
    Color3B _shadowColor{0, 0, 0};
    float _shadowOpacity = 0.0f;
    Sprite* _shadowNode = nullptr;
    int _outlineSize = 0;
    Color4B _textColor{255, 255, 255, 255};
    Color4F _textColorF{1.0f, 1.0f, 1.0f, 1.0f};
    bool _blendFuncDirty = false;
    bool _insideBounds = true;
    bool _loggedMissingTexture = false;
};

} // namespace e2d
