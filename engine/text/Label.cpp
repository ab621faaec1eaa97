/*
 * Draws text as a scene node in one of two ways. With a font atlas (TrueType, BMFont or character
 * map) each letter becomes a quad in a sprite batch node for its atlas page: the label itself is
 * batch node 0 and every further page gets a child batch node. Without an atlas, the whole text is
 * rendered by the system font into one texture shown by a child sprite, with an optional shadow
 * sprite behind it. Setters only mark `_contentDirty` or `_systemFontDirty`; `visit`,
 * `getContentSize` and `getLetter` rebuild on demand through `updateFont` and `updateContent`.
 * Atlas references come from `FontAtlasCache` and are handed back through `releaseFontAtlas`, and
 * purge and reset events let TrueType labels give up an atlas and later rebuild from a fresh one.
 */
#include "engine/text/Label.h"

#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Font.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/LabelLayouter.h"

#include <algorithm>

namespace e2d {

namespace {

// Quads the label's own batch starts with; page batch nodes take the
// batch node's default.
constexpr ssize_t kLabelCapacity = 30;

// Distance-field glyphs are made at this many points whatever the size.
constexpr float kDistanceFieldFontSize = 50.0f;

// Program names for `chooseEffectProgram`. NORMAL picks distance field, A8 or plain in that order
// of preference, OUTLINE picks the outline program, and GLOW picks the distance-field glow
// program.
constexpr const char* kProgramPlain = "ShaderPositionTextureColor";
constexpr const char* kProgramA8 = "ShaderLabelNormal";
constexpr const char* kProgramOutline = "ShaderLabelOutline";
constexpr const char* kProgramDistanceField = "ShaderLabelDFNormal";
constexpr const char* kProgramDistanceFieldGlow = "ShaderLabelDFGlow";

// Uniform names whose locations `chooseEffectProgram` caches; `onDraw` writes the text and effect
// colours through them.
constexpr const char* kUniformTextColor = "u_textColor";
constexpr const char* kUniformEffectColor = "u_effectColor";

// Stores `value` in `field`; false when it held it already.
template <class T>
bool assignIfChanged(T& field, const T& value)
{
    // Plain `==` comparison, so a float setter called again with the same value leaves the dirty
    // flags alone.
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// Used for the distance-field font scale and to turn shadow offsets into pixels.
float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

Color4F floatsOf(const Color4B& color)
{
    // Maps each 0..255 channel to 0..1, e.g. 255 -> 1.0 and 128 -> about 0.502.
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

Label::Label(FontAtlas* atlas, TextHAlignment hAlignment, TextVAlignment vAlignment, bool useDistanceField,
             bool useA8Shader)
    : _fontAtlas(atlas),
      _hAlignment(hAlignment),
      _vAlignment(vAlignment),
      _useDistanceField(useDistanceField),
      _useA8Shader(useA8Shader)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Gives the label its default state: the Helvetica 12 system font, the STRING_TEXTURE type,
    // the NORMAL effect and white text.
    reset();

    // A purge takes the pages of a multi-page TrueType atlas: its labels give
    // it back, then rebuild from a fresh one.
    auto* purge = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS,
                                              [this](EventCustom* event) { onPurgeFontAtlas(event); });
    // Both listeners are bound to this node; the handlers only act for a TrueType label whose
    // atlas, or purged atlas, is the event's user data.
    _eventDispatcher->addEventListenerWithSceneGraphPriority(purge, this);
    auto* rebuild = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS,
                                                [this](EventCustom* event) { onResetFontAtlas(event); });
    _eventDispatcher->addEventListenerWithSceneGraphPriority(rebuild, this);
}

Label::~Label()
{
    // The destructor returns the atlas reference and releases the reused letter sprite that
    // `setFontAtlas` retained.
    _horizontalKernings.reset();
    if (_fontAtlas) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
    E2D_SAFE_RELEASE(_reusedLetter);
}

Label* Label::create()
{
    // Starts without a font, so the first `updateContent` takes the system font path.
    auto* label = new Label();
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    // The size is checked before any node is made. The log line gives the allowed range in points.
    if (!isFontSizeInRange(fontSize)) {
        log("Label: no font is made at size %g (sizes run %d to %d points)", static_cast<double>(fontSize),
            kMinFontSize, kMaxFontSize);
        return nullptr;
    }
    // Until `autorelease` the label is owned here, so each failure path deletes it directly.
    auto* label = new Label(nullptr, hAlignment, vAlignment);
    if (!FileUtils::getInstance()->isFileExist(fontFile)) {
        log("Label: the font file '%s' does not exist", fontFile.c_str());
        delete label;
        return nullptr;
    }
    // A dynamic glyph collection with no custom glyphs, no distance field and no outline. The size
    // is truncated, e.g. 12.7 -> 12 points.
    const TTFConfig config(fontFile, static_cast<int>(fontSize), GlyphCollection::DYNAMIC, nullptr, false, 0);
    // On failure `setTTFConfig` has already reset the label; it is then deleted.
    if (!label->setTTFConfig(config)) {
        delete label;
        return nullptr;
    }
    // `setDimensions` also sets the maximum line width, so a nonzero width here wraps the text.
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithBMFont(const std::string& bmfontFilePath, const std::string& text, TextHAlignment hAlignment,
                               int maxLineWidth, const Vec2& imageOffset)
{
    // BMFont labels are always top-aligned vertically.
    auto* label = new Label(nullptr, hAlignment, TextVAlignment::TOP);
    if (!label->setBMFontFilePath(bmfontFilePath, imageOffset)) {
        delete label;
        return nullptr;
    }
    label->setMaxLineWidth(static_cast<float>(maxLineWidth));
    label->setString(text);
    label->autorelease();
    return label;
}

void Label::reset()
{
    // Restores the default font settings, gives back the atlas and clears every child and effect.
    _fontConfig = TTFConfig();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;

    if (_fontAtlas) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
    // Forgetting the purged atlas means a later reset event no longer rebuilds this label.
    _purgedFontAtlas = nullptr;
    _currentLabelType = LabelType::STRING_TEXTURE;
    _currLabelEffect = LabelEffect::NORMAL;
    _shadowBlurRadius = 0;

    // Also the page batch nodes, the text sprite and its shadow.
    removeAllChildrenWithCleanup(true);
    // `setFontAtlas` makes a new reused letter when it next runs.
    E2D_SAFE_RELEASE_NULL(_reusedLetter);

    _textColor = Color4B::WHITE;
    _textColorF = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    // `setColor` resets the node colour that tints atlas quads; `_textColor` covers the TrueType
    // uniform and the system-font fill.
    setColor(Color3B::WHITE);

    _shadowEnabled = false;
    // With the flag clear, the next `setFontAtlas` takes the blend function from the page texture
    // again.
    _blendFuncDirty = false;
}

std::string Label::getDescription() const
{
    // The text is shown as UTF-8, converted back from the UTF-16 copy.
    std::string text;
    StringUtils::UTF16ToUTF8(_currentUTF16String, text);
    return StringUtils::format("<Label | Tag = %d, Label = '%s'>", _tag, text.c_str());
}

void Label::logOnce(const char* message)
{
    // One flag serves every message, so only the first problem of a label is ever logged.
    if (!_loggedMissingTexture) {
        _loggedMissingTexture = true;
        log("Label: %s", message);
    }
}

// ---------------------------------------------------------------------------
// Fonts

bool Label::setTTFConfig(const TTFConfig& ttfConfig)
{
    // The atlas comes with a reference for this label; `setFontAtlas` keeps it or, if it is the
    // current atlas, gives it back.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(ttfConfig);
    if (!atlas) {
        log("Label: the TrueType font '%s' at %d points cannot be used", ttfConfig.fontFilePath.c_str(),
            ttfConfig.fontSize);
        // A failed font leaves the label in its default state, not with its previous font.
        reset();
        return false;
    }

    // Cleared so that `visit` does not call `updateFont`, which would drop the atlas just set.
    _systemFontDirty = false;
    _currentLabelType = LabelType::TTF;
    // An outline has no distance field (the cache made the atlas without).
    setFontAtlas(atlas, ttfConfig.distanceFieldEnabled && ttfConfig.outlineSize <= 0, true);
    // Stored after `setFontAtlas`, so the purge and reset handlers can rebuild from exactly this
    // configuration.
    _fontConfig = ttfConfig;

    if (_fontConfig.outlineSize <= 0) {
        _currLabelEffect = LabelEffect::NORMAL;
        chooseEffectProgram();
        if (_useDistanceField) {
            // The glyphs are made at a fixed size: the node scale brings
            // them to the asked one.
            _fontScale = static_cast<float>(_fontConfig.fontSize) / kDistanceFieldFontSize * contentScaleFactor();
            Node::setScale(_fontScale);
        }
    } else {
        // An outline rules out distance fields and the A8 shader; the glyphs already hold the
        // outline channel.
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
        chooseEffectProgram();
    }
    return true;
}

bool Label::useFontAtlas(FontAtlas* atlas, LabelType type, const std::string& source)
{
    // A failed atlas lookup resets the label, dropping whatever font it had.
    if (!atlas) {
        log("Label: the font '%s' cannot be used", source.c_str());
        reset();
        return false;
    }
    _currentLabelType = type;
    setFontAtlas(atlas);
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset)
{
    // The BMFont path is recorded only once the atlas has been set.
    if (!useFontAtlas(FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset), LabelType::BMFONT,
                      bmfontFilePath)) {
        return false;
    }
    _bmFontPath = bmfontFilePath;
    return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    return useFontAtlas(FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap),
                        LabelType::CHARMAP, charMapFile);
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    // No file name exists for a texture, so a fixed text stands in the failure log.
    return useFontAtlas(FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap),
                        LabelType::CHARMAP, "(character-map texture)");
}

bool Label::setCharMap(const std::string& plistFile)
{
    return useFontAtlas(FontAtlasCache::getFontAtlasCharMap(plistFile), LabelType::CHARMAP, plistFile);
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader)
{
    // Returning here also leaves `_useDistanceField`, `_useA8Shader` and the program as they were.
    if (atlas == _fontAtlas) {
        // The caller's extra reference goes back; nothing changes.
        FontAtlasCache::releaseFontAtlas(atlas);
        return;
    }
    // The old atlas is released before the new one is adopted; a pending purge rebuild is
    // cancelled.
    if (_fontAtlas) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
    _fontAtlas = atlas;
    _purgedFontAtlas = nullptr;
    // The page batch nodes drew the pages of the atlas given back.
    dropPageBatchNodes();

    // Page 0 is drawn by the label's own texture atlas; it can be missing, in which case nothing
    // is drawn.
    Texture2D* page = atlas ? atlas->getTexture(0) : nullptr;
    if (atlas && !page) {
        logOnce("the font atlas has no first page; nothing is drawn");
    }
    // A texture atlas exists once an earlier atlas ran `initWithTexture`; only its texture is
    // swapped. The blend function follows the texture unless `setBlendFunc` chose one.
    if (_textureAtlas) {
        _textureAtlas->setTexture(page);
        if (!_blendFuncDirty) {
            updateBlendFunc();
        }
    } else {
        // `initWithTexture` sets the blend function afresh, so a function chosen through
        // `setBlendFunc` is saved and put back.
        const BlendFunc chosen = _blendFunc;
        // The label's own batch starts with room for `kLabelCapacity` (30) quads.
        initWithTexture(page, kLabelCapacity);
        if (_blendFuncDirty) {
            _blendFunc = chosen;
        }
    }

    // One retained sprite stamps every quad in `updateQuads`. Anchor (0, 1) makes a letter's
    // recorded position the top-left corner of its glyph rectangle.
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
        _reusedLetter->retain();
        _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
    }
    // Page 0 is the label itself; `updateQuads` moves the sprite to each page's batch node as it
    // goes.
    _reusedLetter->setBatchNode(this);

    if (_fontAtlas) {
        // The layout reads the atlas's common line height, so the content is rebuilt on the next
        // visit.
        _commonLineHeight = _fontAtlas->getCommonLineHeight();
        _contentDirty = true;
    }

    // Example: with font scale 0.5 and node scale 0.5 (a user scale of 1), leaving distance fields
    // sets the scale back to 0.5 / 0.5 = 1.
    const bool leftDistanceField = _useDistanceField && !distanceFieldEnabled;
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    if (leftDistanceField && _fontScale != 1.0f) {
        // The node scale held the distance field's font scale: take it out.
        Node::setScale(_scaleX / _fontScale, _scaleY / _fontScale);
        Node::setScaleZ(_scaleZ / _fontScale);
        _fontScale = 1.0f;
    }

    // A TrueType label's effect and program are chosen by `setTTFConfig` after this call; other
    // types fall back to NORMAL here.
    if (_currentLabelType != LabelType::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        chooseEffectProgram();
    }
}

void Label::dropPageBatchNodes()
{
    // Keeps the rule that element 0 is the label itself. The other pages go through
    // `Node::removeChild`, because `Label::removeChild` on a page would call this method again.
    if (_batchNodes.empty()) {
        _batchNodes.push_back(this);
    }
    for (size_t i = 1; i < _batchNodes.size(); ++i) {
        Node::removeChild(_batchNodes[i], true);
    }
    _batchNodes.resize(1);
}

void Label::setSystemFontName(const std::string& systemFont)
{
    // `visit` reacts to the flag by calling `updateFont`, which drops the atlas, so the label
    // switches to the system font path.
    if (assignIfChanged(_systemFont, systemFont)) {
        _systemFontDirty = true;
    }
}

void Label::setSystemFontSize(float fontSize)
{
    if (assignIfChanged(_systemFontSize, fontSize)) {
        _systemFontDirty = true;
    }
}

void Label::setFontDefinition(const FontDefinition& textDefinition)
{
    // A shadow in the definition is moved to `enableShadow`. Opacity 0..1 becomes alpha, e.g. 0.5
    // -> 127 after truncation.
    _fontDefinition = textDefinition;
    if (_fontDefinition.shadowEnabled) {
        _fontDefinition.shadowEnabled = false;
        enableShadow(Color4B(0, 0, 0, static_cast<uint8_t>(textDefinition.shadowOpacity * 255)),
                     textDefinition.shadowOffset, static_cast<int>(textDefinition.shadowBlur));
    }
    // In compatible mode `updateContent` uses the definition as given instead of rebuilding it
    // from the label's settings.
    _compatibleMode = true;
}

void Label::updateFont()
{
    // Without an atlas, `updateContent` renders the text with the system font and sets the type to
    // STRING_TEXTURE.
    if (_fontAtlas) {
        dropPageBatchNodes();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
    _contentDirty = true;
    _systemFontDirty = false;
}

void Label::chooseEffectProgram()
{
    // GLOW without distance fields keeps the current program. Effects outside the three cases
    // return before any uniform location is refreshed.
    const char* program = nullptr;
    bool usesEffectColor = false;
    switch (_currLabelEffect) {
    case LabelEffect::NORMAL:
        program = _useDistanceField ? kProgramDistanceField : _useA8Shader ? kProgramA8 : kProgramPlain;
        break;
    case LabelEffect::OUTLINE:
        program = kProgramOutline;
        usesEffectColor = true;
        break;
    case LabelEffect::GLOW:
        if (_useDistanceField) {
            program = kProgramDistanceFieldGlow;
            usesEffectColor = true;
        }
        break;
    default:
        return;
    }
    if (program) {
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(program));
    }
    GLProgram* current = getGLProgram();
    // The effect colour location changes only with the outline or glow program; the text colour
    // location is read from the current program, or is -1 without one.
    if (usesEffectColor && current) {
        _uniformEffectColor = current->getUniformLocation(kUniformEffectColor);
    }
    _uniformTextColor = current ? current->getUniformLocation(kUniformTextColor) : -1;
}

// ---------------------------------------------------------------------------
// Text, layout settings and colour

void Label::setString(const std::string& text)
{
    // An unchanged string does nothing. If the conversion fails, the old UTF-16 text stays until
    // `updateContent` retries it.
    if (text == _originalUTF8String) {
        return;
    }
    _originalUTF8String = text;
    _contentDirty = true;
    std::u16string utf16;
    if (StringUtils::UTF8ToUTF16(text, utf16)) {
        _currentUTF16String = std::move(utf16);
    }
}

void Label::setTextColor(const Color4B& color)
{
    // TrueType text colour goes to the shader uniform in `onDraw`; other types tint their quads
    // through the node colour.
    if (_currentLabelType == LabelType::TTF) {
        _textColor = color;
        _textColorF = floatsOf(color);
    } else {
        setColor(Color3B(color.r, color.g, color.b));
    }
}

void Label::setDimensions(float width, float height)
{
    // The width doubles as the maximum line width, e.g. `setDimensions(200, 0)` wraps lines at
    // 200.
    if (width != _labelWidth || height != _labelHeight) {
        _labelWidth = width;
        _labelHeight = height;
        _maxLineWidth = width;
        _contentDirty = true;
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        _contentDirty = true;
    }
}

void Label::setMaxLineWidth(float maxLineWidth)
{
    // The box's width rules while there is one.
    if (_labelWidth == 0.0f && assignIfChanged(_maxLineWidth, maxLineWidth)) {
        _contentDirty = true;
    }
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    if (assignIfChanged(_lineBreakWithoutSpaces, breakWithoutSpace)) {
        _contentDirty = true;
    }
}

// ---------------------------------------------------------------------------
// Effects

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int /*blurRadius*/)
{
    // The blur radius is ignored and stays 0, so the unblurred shadow pass in `visit` and `onDraw`
    // is used. The offset becomes pixels, e.g. (2, -2) at scale 2 gives (4, -4).
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowColor = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a / 255.0f;
    const float scale = contentScaleFactor();
    _shadowOffset = Size(offset.width * scale, offset.height * scale);
    _shadowBlurRadius = 0;

    // An existing system-font shadow sprite is updated now; otherwise `drawTextSprite` makes one
    // from these values.
    if (_textSprite && _shadowNode) {
        _shadowNode->setColor(_shadowColor);
        _shadowNode->setOpacity(static_cast<uint8_t>(_shadowOpacity * _displayedOpacity));
        _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    // The colour is stored even when a size of 0 or less returns before anything else changes.
    _effectColor = outlineColor;
    _effectColorF = floatsOf(outlineColor);
    if (outlineSize <= 0) {
        return;
    }
    _outlineSize = outlineSize;
    // A TrueType outline is part of the glyphs, so a new size needs a new atlas. `setTTFConfig`
    // switches to OUTLINE itself. Other types only record the effect, which the system-font path
    // turns into a stroke.
    if (_currentLabelType == LabelType::TTF) {
        if (_fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
        chooseEffectProgram();
    }
    _currLabelEffect = LabelEffect::OUTLINE;
    _contentDirty = true;
}

void Label::enableGlow(const Color4B& glowColor)
{
    // Glow needs a distance-field atlas, which cannot carry an outline; an outline is therefore
    // dropped before the glow is applied.
    if (_currentLabelType != LabelType::TTF) {
        return;
    }
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColor = glowColor;
    _effectColorF = floatsOf(glowColor);
    chooseEffectProgram();
}

void Label::disableEffect()
{
    // Only a TrueType font carries its outline in its glyphs.
    if (_currLabelEffect == LabelEffect::OUTLINE && _currentLabelType == LabelType::TTF) {
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        // The atlas is rebuilt without the outline channel.
        setTTFConfig(config);
    }
    _currLabelEffect = LabelEffect::NORMAL;
    chooseEffectProgram();
    _contentDirty = true;

    // Turning effects off also drops the shadow, together with its system-font sprite.
    _shadowEnabled = false;
    if (_shadowNode) {
        Node::removeChild(_shadowNode, true);
        _shadowNode = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Content

void Label::updateContent()
{
    // The string is converted again; the line count and the kernings are then derived from the
    // UTF-16 text.
    std::u16string utf16;
    if (StringUtils::UTF8ToUTF16(_originalUTF8String, utf16)) {
        _currentUTF16String = std::move(utf16);
    }
    computeStringNumLines();
    if (_fontAtlas) {
        computeHorizontalKernings(_currentUTF16String);
    }

    // The system-font sprite and its shadow are remade on each rebuild, by
    // `createSpriteWithFontDefinition` and `drawTextSprite`.
    if (_textSprite) {
        Node::removeChild(_textSprite, true);
        _textSprite = nullptr;
    }
    if (_shadowNode) {
        Node::removeChild(_shadowNode, true);
        _shadowNode = nullptr;
    }

    if (_fontAtlas || _purgedFontAtlas) {
        // (A purged label waits for its fresh atlas with no letters.)
        layoutLetters();
    } else {
        // The definition is built from the label's settings, with the size clamped to the allowed
        // font sizes.
        if (!_compatibleMode) {
            _fontDefinition.fontName = _systemFont;
            _fontDefinition.fontSize = clampFontSize(_systemFontSize);
            _fontDefinition.alignment = static_cast<int>(_hAlignment);
            _fontDefinition.vertAlignment = static_cast<int>(_vAlignment);
            _fontDefinition.dimensions = Size(_labelWidth, _labelHeight);
            _fontDefinition.fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
            _fontDefinition.fontAlpha = _textColor.a;
            _fontDefinition.shadowEnabled = false;
            // A stroke is drawn only when the OUTLINE effect has a positive size.
            if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0) {
                _fontDefinition.strokeEnabled = true;
                _fontDefinition.strokeSize = static_cast<float>(_outlineSize);
                _fontDefinition.strokeColor = Color3B(_effectColor.r, _effectColor.g, _effectColor.b);
                _fontDefinition.strokeAlpha = _effectColor.a;
            } else {
                _fontDefinition.strokeEnabled = false;
            }
        }
        createSpriteWithFontDefinition();
    }
    // Cleared last, so a rebuild that fails partway is still marked clean.
    _contentDirty = false;
}

void Label::computeStringNumLines()
{
    const size_t length = _currentUTF16String.size();
    // An empty string has no lines.
    if (length == 0) {
        _currNumLines = 0;
        return;
    }
    // A trailing line break adds no line.
    _currNumLines = 1 + static_cast<int>(std::count(_currentUTF16String.begin(), _currentUTF16String.end() - 1, u'\n'));
}

void Label::computeHorizontalKernings(const std::u16string& text)
{
    // The old kernings go first, so a label without a font keeps none.
    _horizontalKernings.reset();
    _horizontalKerningCount = 0;
    if (!_fontAtlas || !_fontAtlas->getFont()) {
        return;
    }
    int count = 0;
    _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForTextUTF16(text, count);
    if (_horizontalKernings) {
        // A negative count from the font is treated as 0, which makes every `kerningAt` call
        // return 0.
        _horizontalKerningCount = static_cast<size_t>(std::max(count, 0));
    }
}

int Label::kerningAt(size_t index) const
{
    // Indices past the kerning array give 0, and so does every index when there is no array.
    return index < _horizontalKerningCount ? _horizontalKernings[index] : 0;
}

bool Label::recordLetterInfo(const Vec2& point, const FontLetterDefinition& letterDef, int index)
{
    // The letter table grows on demand and never shrinks, so slots past `_limitShowCount` can hold
    // stale letters.
    if (static_cast<size_t>(index) >= _lettersInfo.size()) {
        _lettersInfo.resize(static_cast<size_t>(index) + 1);
    }
    LetterInfo& info = _lettersInfo[static_cast<size_t>(index)];
    info.def = letterDef;
    info.position = point;
    info.contentSize = Size(letterDef.width, letterDef.height);
    // Each call counts one more letter; `updateQuads` and `getLetter` treat the first
    // `_limitShowCount` slots as the current letters.
    ++_limitShowCount;
    return letterDef.validDefinition;
}

bool Label::recordPlaceholderInfo(int index)
{
    if (static_cast<size_t>(index) >= _lettersInfo.size()) {
        _lettersInfo.resize(static_cast<size_t>(index) + 1);
    }
    // Only the validity flag is cleared; the other fields keep whatever an earlier layout wrote.
    _lettersInfo[static_cast<size_t>(index)].def.validDefinition = false;
    ++_limitShowCount;
    return false;
}

template <class Step>
void Label::forEachLetterSprite(Step step)
{
    // The step may remove sprites, so it runs over copies of the batch list and of each child
    // list. Children with a negative tag are skipped.
    const std::vector<SpriteBatchNode*> batchNodes = _batchNodes;
    for (size_t page = 0; page < batchNodes.size(); ++page) {
        SpriteBatchNode* batchNode = batchNodes[page];
        const std::vector<Node*> children(batchNode->getChildren().begin(), batchNode->getChildren().end());
        for (Node* child : children) {
            if (child->getTag() < 0) {
                continue;
            }
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                step(batchNode, static_cast<int>(page), sprite);
            }
        }
    }
}

void Label::layoutLetters()
{
    // With no atlas or no text, every letter sprite and quad goes and the content size becomes
    // zero.
    if (!_fontAtlas || _currentUTF16String.empty()) {
        // Nothing to show: no letter sprites, no quads.
        forEachLetterSprite(
            [](SpriteBatchNode* batchNode, int, Sprite* sprite) { batchNode->removeChild(sprite, true); });
        for (SpriteBatchNode* batchNode : _batchNodes) {
            if (batchNode->getTextureAtlas()) {
                batchNode->getTextureAtlas()->removeAllQuads();
            }
        }
        _limitShowCount = 0;
        setContentSize(Size::ZERO);
        return;
    }

    // Preparing the letter definitions may add pages to the atlas, so the page count is read
    // afterwards.
    _fontAtlas->prepareLetterDefinitions(_currentUTF16String);

    // A batch node for every page beyond the ones drawn so far.
    const auto& pages = _fontAtlas->getTextures();
    // Starts at the first page without a batch node, e.g. one batch node (the label) and three
    // pages makes nodes for pages 1 and 2. The loop stops at the first page that fails, and
    // letters on later pages are skipped in `updateQuads`.
    for (auto page = static_cast<ssize_t>(_batchNodes.size()); page < static_cast<ssize_t>(pages.size()); ++page) {
        Texture2D* texture = _fontAtlas->getTexture(static_cast<int>(page));
        SpriteBatchNode* batchNode = texture ? SpriteBatchNode::createWithTexture(texture) : nullptr;
        if (!batchNode) {
            logOnce("a page of the font atlas is missing; its letters are not drawn");
            break;
        }
        batchNode->setAnchorPoint(Vec2(0.0f, 1.0f));
        batchNode->setPosition(Vec2::ZERO);
        // `Node::addChild` is called directly because `Label::addChild` refuses children.
        Node::addChild(batchNode, 0, Node::INVALID_TAG);
        _batchNodes.push_back(batchNode);
    }

    LabelLayouter::createStringSprites(this);
    // When the single-line width exceeds the maximum line width and `multilineText` reports
    // breaks, the sprites are built again for the wrapped text.
    if (_maxLineWidth > 0 && _contentSize.width > _maxLineWidth && LabelLayouter::multilineText(this)) {
        LabelLayouter::createStringSprites(this);
    }
    // Alignment runs only with a box width, or for several lines that are not left-aligned.
    if (_labelWidth > 0 || (_currNumLines > 1 && _hAlignment != TextHAlignment::LEFT)) {
        LabelLayouter::alignText(this);
    }

    // Letter sprites still point at the old quads: settle them first, then
    // rewrite every page.
    refreshLetterSprites();
    // The quads are rewritten from empty, so each letter's atlas index becomes its position among
    // the quads of its page.
    for (SpriteBatchNode* batchNode : _batchNodes) {
        if (batchNode->getTextureAtlas()) {
            batchNode->getTextureAtlas()->removeAllQuads();
        }
    }
    updateQuads();
    reattachLetterSprites();
    // The new quads start uncoloured until `updateColor` applies the displayed colour and opacity.
    updateColor();
}

void Label::refreshLetterSprites()
{
    const auto length = static_cast<int>(_currentUTF16String.size());
    forEachLetterSprite([this, length](SpriteBatchNode* batchNode, int page, Sprite* sprite) {
        const int index = sprite->getTag();
        // A sprite is kept only while its tag names a recorded, valid letter on the sprite's own
        // page; anything else is removed.
        const bool drivesALetter = index < length && index < _limitShowCount &&
                                   _lettersInfo[static_cast<size_t>(index)].def.validDefinition &&
                                   _lettersInfo[static_cast<size_t>(index)].def.textureID == page;
        if (!drivesALetter) {
            batchNode->removeChild(sprite, true);
            return;
        }
        const FontLetterDefinition& def = _lettersInfo[static_cast<size_t>(index)].def;
        sprite->setTexture(_fontAtlas->getTexture(page));
        sprite->setTextureRect(Rect(def.U, def.V, def.width, def.height));
    });
}

void Label::reattachLetterSprites()
{
    forEachLetterSprite([this](SpriteBatchNode*, int, Sprite* sprite) {
        // The index comes from this layout's `updateQuads`; marking the sprite dirty makes it
        // rewrite that quad on its next transform update.
        sprite->setAtlasIndex(_lettersInfo[static_cast<size_t>(sprite->getTag())].atlasIndex);
        sprite->setDirty(true);
    });
}

void Label::updateQuads()
{
    // Example: letters 0 and 1 on page 0 and letter 2 on page 1 get atlas indices 0, 1 and 0.
    for (int index = 0; index < _limitShowCount; ++index) {
        LetterInfo& letter = _lettersInfo[static_cast<size_t>(index)];
        if (!letter.def.validDefinition) {
            continue;
        }
        const int page = letter.def.textureID;
        if (page < 0 || page >= static_cast<int>(_batchNodes.size())) {
            continue; // its page is missing (logged when the page was looked for)
        }
        SpriteBatchNode* batchNode = _batchNodes[static_cast<size_t>(page)];
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        if (!atlas) {
            continue;
        }
        _reusedRect = Rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
        // In its page's batch first, so the texture coordinates come from that page.
        _reusedLetter->setBatchNode(batchNode);
        // The rectangle is used unrotated, with its own size as the untrimmed size.
        _reusedLetter->setTextureRect(_reusedRect, false, _reusedRect.size);
        _reusedLetter->setPosition(letter.position);
        letter.atlasIndex = static_cast<int>(atlas->getTotalQuads());
        batchNode->insertQuadFromSprite(_reusedLetter, letter.atlasIndex);
    }
}

Sprite* Label::getLetter(int letterIndex)
{
    // System-font text has no letter sprites, so no sprite is returned.
    if (_systemFontDirty || _currentLabelType == LabelType::STRING_TEXTURE) {
        return nullptr;
    }
    if (_contentDirty) {
        updateContent();
    }
    // Also null while a system-font sprite is shown, or for an index outside the recorded letters.
    if (_textSprite || letterIndex < 0 || letterIndex >= _limitShowCount) {
        return nullptr;
    }
    const LetterInfo& letter = _lettersInfo[static_cast<size_t>(letterIndex)];
    const int page = letter.def.textureID;
    if (!letter.def.validDefinition || page < 0 || page >= static_cast<int>(_batchNodes.size())) {
        return nullptr;
    }
    SpriteBatchNode* batchNode = _batchNodes[static_cast<size_t>(page)];
    // A sprite already made for this letter is returned again, since it is tagged with the letter
    // index.
    if (auto* existing = dynamic_cast<Sprite*>(batchNode->getChildByTag(letterIndex))) {
        return existing;
    }
    Texture2D* texture = _fontAtlas ? _fontAtlas->getTexture(page) : nullptr;
    Sprite* sprite = texture ? Sprite::createWithTextureRect(texture, Rect(letter.def.U, letter.def.V,
                                                                           letter.def.width, letter.def.height))
                             : nullptr;
    if (!sprite) {
        return nullptr;
    }
    sprite->setBatchNode(batchNode);
    // The recorded position is the glyph's top-left corner and the sprite is placed by its centre,
    // e.g. (10, 40) with an 8x12 glyph gives (14, 34).
    sprite->setPosition(letter.position.x + letter.def.width / 2, letter.position.y - letter.def.height / 2);
    // The sprite takes the label's own opacity.
    sprite->setOpacity(_realOpacity);
    // The sprite drives the quad layout already wrote.
    batchNode->addSpriteWithoutQuad(sprite, letter.atlasIndex, letterIndex);
    return sprite;
}

// ---------------------------------------------------------------------------
// The system font path

void Label::createSpriteWithFontDefinition()
{
    // This path always marks the label as system-font text.
    _currentLabelType = LabelType::STRING_TEXTURE;
    auto* texture = new Texture2D();
    if (!texture->initWithString(_originalUTF8String.c_str(), _fontDefinition)) {
        texture->release();
        // A failure with an empty string is not logged.
        if (!_originalUTF8String.empty()) {
            logOnce("the text cannot be drawn with the system font; nothing is drawn");
        }
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite = Sprite::createWithTexture(texture);
    // The reference from `new` is given back once the sprite has been made from the texture.
    texture->release();
    if (!_textSprite) {
        setContentSize(Size::ZERO);
        return;
    }
    // Anchored at its corner so that the label's content size matches the sprite's.
    _textSprite->setAnchorPoint(Vec2::ZERO);
    setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty) {
        _textSprite->setBlendFunc(_blendFunc);
    }
    Node::addChild(_textSprite, 0, Node::INVALID_TAG);
    // The sprite is added after the label's colour was set, so the displayed colour and opacity
    // are passed down here.
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

void Label::drawTextSprite(Renderer* renderer, uint32_t parentFlags)
{
    // The text colour changed since the texture was drawn (a font
    // definition given whole keeps its own colour).
    if (!_compatibleMode && _fontDefinition.fontFillColor != Color3B(_textColor.r, _textColor.g, _textColor.b)) {
        // Rebuilds the texture with the new fill colour; if that fails there is nothing left to
        // draw.
        updateContent();
        if (!_textSprite) {
            return;
        }
    }
    // The shadow sprite reuses the text texture. Its opacity scales the displayed one, e.g. 0.5 x
    // 200 -> 100. It is visited first so that it lies behind the text.
    if (_shadowEnabled && !_shadowNode) {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
        if (_shadowNode) {
            if (_blendFuncDirty) {
                _shadowNode->setBlendFunc(_blendFunc);
            }
            _shadowNode->setAnchorPoint(Vec2::ZERO);
            _shadowNode->setColor(_shadowColor);
            _shadowNode->setOpacity(static_cast<uint8_t>(_shadowOpacity * _displayedOpacity));
            _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
            Node::addChild(_shadowNode, 0, Node::INVALID_TAG);
        }
    }
    if (_shadowNode) {
        _shadowNode->visit(renderer, _modelViewTransform, parentFlags);
    }
    _textSprite->visit(renderer, _modelViewTransform, parentFlags);
}

// ---------------------------------------------------------------------------
// Drawing

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An empty string draws nothing, not even a shadow.
    if (!_visible || _originalUTF8String.empty() || !isVisitableByVisitingCamera()) {
        return;
    }
    // Font first, then content: `updateFont` marks the content dirty, and `updateContent` then
    // builds with or without the atlas.
    if (_systemFontDirty) {
        updateFont();
    }
    if (_contentDirty) {
        updateContent();
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // The shadow transform is computed from the position moved by the offset, then the position is
    // restored. Both moves mark the transform dirty so the next transform is computed from the
    // real position. It is recomputed only when the shadow or the transform changed.
    if (_shadowEnabled && _shadowBlurRadius <= 0 && (_shadowDirty || (flags & FLAGS_DIRTY_MASK))) {
        // The shadow pass draws the letters again from the offset position.
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        _transformDirty = _inverseDirty = true;
        _shadowTransform = transform(parentTransform);
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
        _transformDirty = _inverseDirty = true;
        _shadowDirty = false;
    }

    // Children drawn during the visit see the label's model-view transform on the matrix stack.
    _director->pushMatrix(MatrixStackType::MODELVIEW);
    _director->loadMatrix(MatrixStackType::MODELVIEW, _modelViewTransform);
    if (_textSprite) {
        drawTextSprite(renderer, flags);
    } else {
        draw(renderer, _modelViewTransform, flags);
    }
    _director->popMatrix(MatrixStackType::MODELVIEW);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    const bool transformUpdated = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
    if (transformUpdated) {
        // Visibility is rechecked only when the transform changed; otherwise the last result
        // stands.
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value, because the command runs later in the renderer.
    _customCommand.func = [this, transform, transformUpdated] { onDraw(transform, transformUpdated); };
    renderer->addCommand(&_customCommand);
}

void Label::onDraw(const Mat4& transform, bool /*transformUpdated*/)
{
    // Nothing is drawn without a texture atlas, or when the label's own batch is the only one and
    // it holds no quads.
    if (!_textureAtlas || (_batchNodes.size() == 1 && _textureAtlas->getTotalQuads() == 0)) {
        return;
    }
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    program->use();
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);

    // The text colour uniform is written only for TrueType labels; the effect colour only for
    // outline and glow.
    if (_currentLabelType == LabelType::TTF) {
        program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                          _textColorF.a);
    }
    if (_currLabelEffect == LabelEffect::OUTLINE || _currLabelEffect == LabelEffect::GLOW) {
        program->setUniformLocationWith4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g, _effectColorF.b,
                                          _effectColorF.a);
    }
    // The shadow pass runs before the main pass, so the letters are drawn over their shadow.
    if (_shadowEnabled && _shadowBlurRadius <= 0) {
        drawShadowWithoutBlur();
    }

    program->setUniformsForBuiltins(transform);
    // Letter sprites (non-negative tags) write their current transforms into their quads before
    // the pages are drawn.
    for (SpriteBatchNode* batchNode : _batchNodes) {
        for (Node* child : batchNode->getChildren()) {
            if (child->getTag() >= 0) {
                child->updateTransform();
            }
        }
    }
    for (SpriteBatchNode* batchNode : _batchNodes) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        // A page without a texture draws nothing.
        if (atlas && atlas->getTexture()) {
            atlas->drawQuads();
        }
    }
}

void Label::drawShadowWithoutBlur()
{
    // The real colour and displayed opacity are saved so that the shadow colouring can be undone
    // after the pass.
    const Color3B realColor = _realColor;
    const uint8_t displayedOpacity = _displayedOpacity;
    // Example: shadow opacity 0.5 and displayed opacity 255 gives 127.
    _displayedOpacity = static_cast<uint8_t>(_shadowOpacity * _displayedOpacity);
    // Recolours every quad.
    setColor(_shadowColor);

    // The same quads are drawn with the offset transform that `visit` computed.
    getGLProgram()->setUniformsForBuiltins(_shadowTransform);
    for (SpriteBatchNode* batchNode : _batchNodes) {
        for (Node* child : batchNode->getChildren()) {
            child->updateTransform();
        }
    }
    for (SpriteBatchNode* batchNode : _batchNodes) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        if (atlas && atlas->getTexture()) {
            atlas->drawQuads();
        }
    }

    _displayedOpacity = displayedOpacity;
    // Restores the real colour, and with it the colour of every quad.
    setColor(realColor);
}

// ---------------------------------------------------------------------------
// Node overrides

void Label::setScaleX(float scaleX)
{
    // With distance fields the node scale includes the font scale, e.g. a requested scale of 2
    // with font scale 0.5 stores 1, and `getScaleX` reports 1 / 0.5 = 2.
    Node::setScaleX(_useDistanceField ? scaleX * _fontScale : scaleX);
}

float Label::getScaleX() const
{
    return _useDistanceField ? _scaleX / _fontScale : _scaleX;
}

void Label::setScaleY(float scaleY)
{
    Node::setScaleY(_useDistanceField ? scaleY * _fontScale : scaleY);
}

float Label::getScaleY() const
{
    return _useDistanceField ? _scaleY / _fontScale : _scaleY;
}

void Label::setScale(float scale)
{
    Node::setScale(_useDistanceField ? scale * _fontScale : scale);
}

const Size& Label::getContentSize() const
{
    // The content size is brought up to date first, which modifies the label, so const is cast
    // away.
    auto* self = const_cast<Label*>(this);
    if (_systemFontDirty) {
        self->updateFont();
    }
    if (_contentDirty) {
        self->updateContent();
    }
    return _contentSize;
}

Rect Label::getBoundingBox() const
{
    // The box is computed from the up-to-date content size.
    getContentSize();
    return Node::getBoundingBox();
}

void Label::addChild(Node* child, int localZOrder, int tag)
{
    // The label adds its own children through `Node::addChild`; children offered from outside are
    // logged and not added.
    log("Label::addChild: a label makes its own children; child tag %d not added", child ? child->getTag() : tag);
}

void Label::addChild(Node* child, int localZOrder, const std::string& name)
{
    log("Label::addChild: a label makes its own children; child '%s' not added", name.c_str());
}

// Left empty so that children are never reordered; the page batch nodes stay in the order
// `_batchNodes` records.
void Label::sortAllChildren()
{
    // The label's children keep the order it gave them.
}

void Label::removeChild(Node* child, bool cleanup)
{
    // Only the label's own children are handled.
    if (!child || child->getParent() != this) {
        return;
    }
    // The search starts at 1 because element 0 is the label itself.
    const auto page = std::find(_batchNodes.begin() + 1, _batchNodes.end(), child);
    if (page != _batchNodes.end()) {
        // The pages are drawn in order: all of them are made again.
        dropPageBatchNodes();
        _contentDirty = true;
        return;
    }
    if (child == _textSprite) {
        _textSprite = nullptr;
    } else if (child == _shadowNode) {
        _shadowNode = nullptr;
    }
    auto* sprite = dynamic_cast<Sprite*>(child);
    // Letter sprites in the label's own batch are removed through `SpriteBatchNode` so their quads
    // are handled; other children go through `Node`.
    if (sprite && sprite->getBatchNode() == this) {
        SpriteBatchNode::removeChild(child, cleanup);
    } else {
        Node::removeChild(child, cleanup);
    }
}

void Label::removeAllChildrenWithCleanup(bool cleanup)
{
    SpriteBatchNode::removeAllChildrenWithCleanup(cleanup);
    // Only the label's own batch is left, which keeps element 0 as `this`.
    _batchNodes.assign(1, this);
    _textSprite = nullptr;
    _shadowNode = nullptr;
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Example: real opacity 200 under parent 128 gives 200 x 128 / 255 = 100.39, stored as 100.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_textSprite) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
    }
    if (_shadowNode) {
        _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Label::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled the same way as opacity, e.g. 255 under 128 gives 128.
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
    }
    if (_shadowNode) {
        _shadowNode->updateDisplayedColor(_displayedColor);
    }
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    // The quads are recoloured only when the setting changes.
    if (assignIfChanged(_isOpacityModifyRGB, isOpacityModifyRGB)) {
        updateColor();
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    // The flag makes `setFontAtlas` and `createSpriteWithFontDefinition` keep this function
    // instead of the texture's.
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
    }
    if (_shadowNode) {
        _shadowNode->setBlendFunc(blendFunc);
    }
}

void Label::updateColor()
{
    if (!_textureAtlas) {
        return;
    }
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_isOpacityModifyRGB) {
        // Premultiplies by opacity, e.g. red 255 at opacity 128 becomes 128.
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255.0f);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255.0f);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255.0f);
    }
    for (SpriteBatchNode* batchNode : _batchNodes) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        if (!atlas || atlas->getTotalQuads() == 0) {
            continue;
        }
        VertexQuad* quads = atlas->getQuads();
        for (ssize_t i = 0; i < atlas->getTotalQuads(); ++i) {
            // All four vertices of every quad get the same colour.
            quads[i].bl.color = quads[i].br.color = quads[i].tl.color = quads[i].tr.color = color;
        }
        // Marked dirty so that the changed quads are sent again before drawing.
        atlas->setDirty(true);
    }
}

// ---------------------------------------------------------------------------
// Atlas events

void Label::onPurgeFontAtlas(EventCustom* event)
{
    // Only a TrueType label whose current atlas is the event's reacts. Its letters go, and the
    // next update lays out nothing until the reset event arrives.
    if (_fontAtlas && _currentLabelType == LabelType::TTF && event->getUserData() == _fontAtlas) {
        removeAllChildrenWithCleanup(true);
        // Given back: from here on the old atlas is only compared with.
        FontAtlas* atlas = _fontAtlas;
        _purgedFontAtlas = atlas;
        _fontAtlas = nullptr;
        FontAtlasCache::releaseFontAtlas(atlas);
    }
}

void Label::onResetFontAtlas(EventCustom* event)
{
    // A reset for the atlas this label gave up fetches a new atlas with the stored configuration.
    if (_purgedFontAtlas && _currentLabelType == LabelType::TTF && event->getUserData() == _purgedFontAtlas) {
        _purgedFontAtlas = nullptr;
        const TTFConfig config = _fontConfig;
        setTTFConfig(config);
    }
}

} // namespace e2d
