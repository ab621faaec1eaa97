#pragma once
// The label module of lib2d: what labels add to the node rows.
// - geLabel_*: labels of a bitmap font, a TrueType file (a file that does
//   not exist gives a label of the system font of that name, with the same
//   text, size, box and alignments) and a character-map image of ten columns
//   (a LabelAtlas); their text and text colour.
// - geLabelAtlas_*: the text and the colour (the node colour) of character-map
//   labels.
// - geFontCache_*: glyph atlases made ahead of use, and the purge of the
//   glyph textures of every cached atlas.
//
// Arguments follow BindingArguments.h. Self must be a label (geLabel_*) or a
// character-map label (geLabelAtlas_*); a null pointer or another kind of
// object is reported as "self" and the row does nothing. An alignment out of
// range is reported and the label is not made. Labels that cannot be made
// answer nil with a log line: a bitmap font or TrueType file that cannot be
// read, a character-map image that does not load or whose cells would be
// less than a point on a side. Reports name the source "Classes/Node".
//
// An atlas made by geFontCache_addTTF or geFontCache_addFNT stays cached for
// the scripts until releaseScriptFontAtlases (the application's shutdown).
// Main thread only.

struct lua_State;

void register_label_bindings(lua_State* L);

// Gives back to the font-atlas cache the atlases the scripts made ahead of
// use, so they leave it once no label holds them.
void releaseScriptFontAtlases();
