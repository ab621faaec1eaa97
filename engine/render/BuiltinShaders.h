#pragma once
// The GLSL text of the engine's built-in shader stages. Each is compiled
// behind GLProgram's prologue (precision and the "E2D_" uniforms); the lit 3D
// stages also need the light-count defines of GLProgramCache.

namespace e2d::shaders {

extern const char* const PositionTextureColor_vert;
extern const char* const PositionTextureColor_noMVP_vert;
extern const char* const PositionTextureColor_frag;
extern const char* const PositionTextureColorAlphaTest_frag;
extern const char* const PositionColor_vert;
extern const char* const PositionColorTexAsPointsize_vert;
extern const char* const PositionColor_frag;
extern const char* const PositionTexture_vert;
extern const char* const PositionTexture_frag;
extern const char* const PositionTexture_uColor_frag;
extern const char* const PositionTextureA8Color_frag;
extern const char* const Position_uColor_vert;
extern const char* const PositionLengthTextureColor_vert;
extern const char* const PositionLengthTextureColor_frag;
extern const char* const LabelDistanceFieldNormal_frag;
extern const char* const LabelDistanceFieldGlow_frag;
extern const char* const LabelNormal_frag;
extern const char* const LabelOutline_frag;
extern const char* const Position3D_vert;
extern const char* const Color3D_frag;
extern const char* const ColorTexture3D_frag;
extern const char* const SkinPositionTexture3D_vert;
extern const char* const PositionNormalTexture3D_vert;
extern const char* const SkinPositionNormalTexture3D_vert;
extern const char* const ColorNormal3D_frag;
extern const char* const ColorNormalTexture3D_frag;

} // namespace e2d::shaders
