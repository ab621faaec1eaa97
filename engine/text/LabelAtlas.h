#pragma once
// LabelAtlas: the character-map label. Each byte of its string picks one
// cell of a character map -- an image cut into a grid of equal cells holding
// consecutive character codes from a first character, left to right and top
// to bottom -- and the cells are laid out on one line, item width apart.
// A byte below the first character wraps around (unsigned 8-bit), so it
// usually picks a cell outside the grid.
//
// The director's statistics overlay is made of three of these; the scripts
// create them too. create() answers an autoreleased, uninitialised label;
// until initWithString succeeds it draws nothing. Main thread only.

#include "engine/scene/AtlasNode.h"
#include "engine/text/LabelProtocol.h"

#include <string>

namespace e2d {

class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    static LabelAtlas* create();
    // create() and initWithString; null when initialisation fails.
    static LabelAtlas* create(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                              int startCharMap);

    // An atlas with room for the text on the texture, cells of itemWidth x
    // itemHeight (points, or pixels when ignoring the content scale factor)
    // from character `startCharMap`. False (text unset) when the atlas
    // cannot be made.
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);

    // "<LabelAtlas | Tag = %d, Label = '%s'>"
    std::string getDescription() const override;

    // One quad per byte; grows the atlas when the text is longer than it.
    // Content size = (length x item width, item height).
    void setString(const std::string& label) override;
    const std::string& getString() const override { return _string; }

    // Rebuilds the quads of the string from the character map.
    void updateAtlasValues() override;

protected:
    LabelAtlas() = default;

    // Writes the displayed colour into the string's quads.
    void updateColor() override;

    std::string _string;
    int _mapStartChar = 0;
};

} // namespace e2d
