#pragma once
// Attribute texts of the editor's XML scene documents read as values, the
// way the scene-file conversions read them. A null text reads as empty.

namespace editor::xml {

// True exactly for "True".
bool isTrue(const char* text);
// Leading decimal integer (after white space and a sign), clamped to the
// int range; 0 when there is none.
int toInt(const char* text);
// Leading decimal number; 0 when there is none.
float toFloat(const char* text);

} // namespace editor::xml
