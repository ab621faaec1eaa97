/*
 * Holds the GLSL text of each built-in stage as a string constant, joined by adjacent-literal
 * concatenation: shared declarations and helper functions are macros spliced in front of a
 * raw-string body, so every stage built from one macro declares the same names with the same types
 * and precisions. A vertex and a fragment stage link only when each varying the fragment stage
 * reads is written under the same name and type, which is how the stages below pair up. The
 * skinning and lighting macros define GLSL functions that fill globals or varyings, so a body must
 * call them before reading their results.
 */
#include "engine/render/BuiltinShaders.h"

namespace e2d::shaders {

// The start of the vertex stages that pass a vertex colour and a texture
// coordinate on.
#define E2D_TEXTURE_COLOR_VERTEX_HEADER                                                                    \
    "attribute vec4 a_position;\n"                                                                          \
    "attribute vec2 a_texCoord;\n"                                                                          \
    "attribute vec4 a_color;\n"                                                                             \
    "varying lowp vec4 v_fragmentColor;\n"                                                                  \
    "varying mediump vec2 v_texCoord;\n"

// The start of the fragment stages that take a vertex colour and a texture
// coordinate, at low float precision.
#define E2D_TEXTURE_COLOR_FRAGMENT_HEADER                                                                  \
    "#ifdef GL_ES\n"                                                                                        \
    "precision lowp float;\n"                                                                               \
    "#endif\n"                                                                                              \
    "varying lowp vec4 v_fragmentColor;\n"                                                                  \
    "varying mediump vec2 v_texCoord;\n"

// --- 2D: position, colour and texture --------------------------------------

const char* const PositionTextureColor_vert = E2D_TEXTURE_COLOR_VERTEX_HEADER R"(
void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Positions already in world space (the renderer transforms batched quads).
const char* const PositionTextureColor_noMVP_vert = E2D_TEXTURE_COLOR_VERTEX_HEADER R"(
void main()
{
    gl_Position = E2D_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Vertex colour times texel. Both PositionTextureColor vertex stages write exactly the
// v_fragmentColor and v_texCoord this header declares, so either links with it.
const char* const PositionTextureColor_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(E2D_Texture0, v_texCoord);
}
)";

// E2D_alpha_value is declared here, not by the prologue; left unset it is 0 after linking, which
// discards only texels of alpha 0. The test reads the texel's own alpha before the vertex colour
// is applied: with threshold 0.5 a texel of alpha 0.5 is discarded and one of 0.51 is kept, even
// when the vertex alpha is 0 and the kept fragment is invisible. Discarded fragments write neither
// colour, depth nor stencil.
const char* const PositionTextureColorAlphaTest_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
uniform float E2D_alpha_value;

void main()
{
    vec4 texColor = texture2D(E2D_Texture0, v_texCoord);
    // Cut away what is at or below the threshold.
    if (texColor.a <= E2D_alpha_value) {
        discard;
    }
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// Untextured: position and colour only. It writes just v_fragmentColor, so it pairs with
// PositionColor_frag; a fragment stage reading v_texCoord would not link with it.
const char* const PositionColor_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;

varying lowp vec4 v_fragmentColor;

void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* const PositionColorTexAsPointsize_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;

varying lowp vec4 v_fragmentColor;

void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = a_color;
}
)";

// Outputs the interpolated vertex colour as is, with no texture; it reads only v_fragmentColor, so
// any vertex stage writing that varying, Position_uColor_vert included, can feed it.
const char* const PositionColor_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying lowp vec4 v_fragmentColor;

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Position and texture coordinate only, with no colour varying; pair it with PositionTexture_frag
// for the plain texel or PositionTexture_uColor_frag for a texel tinted by one uniform colour.
const char* const PositionTexture_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

varying mediump vec2 v_texCoord;

void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// The texel unmodified: no vertex colour, tint or opacity is applied, so the output alpha is the
// texel's alpha.
const char* const PositionTexture_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying mediump vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(E2D_Texture0, v_texCoord);
}
)";

// Tints each texel by u_color componentwise; e.g. u_color (1, 1, 1, 0.5) keeps the texel's colour
// and halves its alpha, and (1, 0, 0, 1) keeps only its red.
const char* const PositionTexture_uColor_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif

uniform vec4 u_color;
varying mediump vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(E2D_Texture0, v_texCoord) * u_color;
}
)";

// Alpha-only textures: the colour comes from the vertices.
const char* const PositionTextureA8Color_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(E2D_Texture0, v_texCoord).a);
}
)";

// Vertices carry positions only; colour and point size are uniforms, the same for every vertex of
// the draw. The colour still goes through v_fragmentColor, so PositionColor_frag shades it;
// u_pointSize matters only when drawing points.
const char* const Position_uColor_vert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;

varying lowp vec4 v_fragmentColor;

void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Round points and line caps: the coordinate runs over the unit disc.
const char* const PositionLengthTextureColor_vert = R"(
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;

varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;

void main()
{
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = E2D_MVPMatrix * a_position;
}
)";

// v_color arrives premultiplied: the vertex stage scaled rgb by alpha, so (1, 0, 0, 0.5) becomes
// (0.5, 0, 0, 0.5). step(0.0, 1.0 - length) is 1 on and inside the unit circle and 0 beyond, a
// hard edge with no smoothing: texcoord (0.6, 0.8) has length 1.0 and keeps the colour, while
// (0.8, 0.8) has length about 1.13 and gives transparent black. Its vertex stage names the
// attribute a_texcoord in lower case, unlike the other stages' a_texCoord.
const char* const PositionLengthTextureColor_frag = R"(
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;

void main()
{
    // The colour inside the unit disc, transparent outside.
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// --- labels -------------------------------------------------------------------

const char* const LabelDistanceFieldNormal_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
uniform vec4 u_textColor;

void main()
{
    float dist = texture2D(E2D_Texture0, v_texCoord).a;
    // The glyph edge lies at 0.5; soften it over 0.5 +- 0.04.
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// alpha is glyph coverage as in the normal distance-field stage: smoothstep(0.46, 0.54, dist)
// gives 0.5 at dist 0.5 and 1 from 0.54 up. color fades from u_effectColor outside the glyph to
// u_textColor inside. mu is 0 up to dist 0.25 (sqrt 0.5) and reaches 1 at dist 1; at dist 0.36,
// sqrt is 0.6, t = 0.2 and mu = 3t² − 2t³ = 0.104, while alpha is 0, so the fragment shows
// u_effectColor at 0.104 of its alpha.
const char* const LabelDistanceFieldGlow_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    float dist = texture2D(E2D_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist);
    // The glow fades out over the inner half of the distance field.
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// Bitmap glyphs: the texture supplies only coverage in its alpha, its colour channels are ignored,
// and the colour comes from u_textColor scaled by the vertex colour; e.g. coverage 0.5 with text
// alpha 0.8 gives alpha 0.4 before the vertex alpha multiplies it.
const char* const LabelNormal_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
uniform vec4 u_textColor;

void main()
{
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(E2D_Texture0, v_texCoord).a);
}
)";

// The glyph in alpha, its outline in red.
const char* const LabelOutline_frag = E2D_TEXTURE_COLOR_FRAGMENT_HEADER R"(
uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    vec4 s = texture2D(E2D_Texture0, v_texCoord);
    float fontAlpha = s.a;
    float outlineAlpha = s.r;
    if (outlineAlpha > 0.0) {
        vec4 color = u_textColor * fontAlpha + u_effectColor * (1.0 - fontAlpha);
        gl_FragColor = v_fragmentColor * vec4(color.rgb, max(fontAlpha, outlineAlpha) * color.a);
    } else {
        discard;
    }
}
)";

// --- 3D -----------------------------------------------------------------------

const char* const Position3D_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

varying mediump vec2 TextureCoordOut;

void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

// One uniform colour for every fragment. It reads no varyings, so it links with any vertex stage
// here; with Position3D_vert, for instance, the written TextureCoordOut simply goes unused.
const char* const Color3D_frag = R"(
uniform vec4 u_color;

void main()
{
    gl_FragColor = u_color;
}
)";

// Texel times u_color. TextureCoordOut reaches it already flipped by the 3D vertex stages (y
// becomes 1 − y), so a model coordinate (0.3, 0.25) samples the texture at (0.3, 0.75).
const char* const ColorTexture3D_frag = R"(
varying mediump vec2 TextureCoordOut;
uniform vec4 u_color;

void main()
{
    gl_FragColor = texture2D(E2D_Texture0, TextureCoordOut) * u_color;
}
)";

// Skinning: three vec4 rows of a 3x4 matrix per joint, blended by up to four
// weights (a weight only counts while the ones before it are non-zero).
#define E2D_SKINNING_FUNCTIONS                                                             \
    "const int SKINNING_JOINT_COUNT = 60;\n"                                                 \
    "uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];\n"                              \
    "attribute vec4 a_blendWeight;\n"                                                        \
    "attribute vec4 a_blendIndex;\n"                                                         \
    "vec4 row1;\n"                                                                           \
    "vec4 row2;\n"                                                                           \
    "vec4 row3;\n"                                                                           \
    "void blendRows()\n"                                                                     \
    "{\n"                                                                                    \
    "    float weight = a_blendWeight[0];\n"                                                 \
    "    int index = int(a_blendIndex[0]) * 3;\n"                                            \
    "    row1 = u_matrixPalette[index] * weight;\n"                                          \
    "    row2 = u_matrixPalette[index + 1] * weight;\n"                                      \
    "    row3 = u_matrixPalette[index + 2] * weight;\n"                                      \
    "    weight = a_blendWeight[1];\n"                                                       \
    "    if (weight > 0.0) {\n"                                                              \
    "        index = int(a_blendIndex[1]) * 3;\n"                                            \
    "        row1 += u_matrixPalette[index] * weight;\n"                                     \
    "        row2 += u_matrixPalette[index + 1] * weight;\n"                                 \
    "        row3 += u_matrixPalette[index + 2] * weight;\n"                                 \
    "        weight = a_blendWeight[2];\n"                                                   \
    "        if (weight > 0.0) {\n"                                                          \
    "            index = int(a_blendIndex[2]) * 3;\n"                                        \
    "            row1 += u_matrixPalette[index] * weight;\n"                                 \
    "            row2 += u_matrixPalette[index + 1] * weight;\n"                             \
    "            row3 += u_matrixPalette[index + 2] * weight;\n"                             \
    "            weight = a_blendWeight[3];\n"                                               \
    "            if (weight > 0.0) {\n"                                                      \
    "                index = int(a_blendIndex[3]) * 3;\n"                                    \
    "                row1 += u_matrixPalette[index] * weight;\n"                             \
    "                row2 += u_matrixPalette[index + 1] * weight;\n"                         \
    "                row3 += u_matrixPalette[index + 2] * weight;\n"                         \
    "            }\n"                                                                        \
    "        }\n"                                                                            \
    "    }\n"                                                                                \
    "}\n"                                                                                    \
    "vec4 skinned(vec4 p)\n"                                                                 \
    "{\n"                                                                                    \
    "    return vec4(dot(p, row1), dot(p, row2), dot(p, row3), p.w);\n"                      \
    "}\n"

// blendRows must run before skinned, which reads the three global rows it fills. Each row is a
// weighted sum of that row of up to four joint matrices: weights (0.75, 0.25, 0, 0) with indices
// (2, 5, …) mix palette entries 6–8 and 15–17 at 3:1 and stop at the zero third weight. The first
// weight is used even when 0. Joint indices must lie in 0–59, as the palette holds 60 joints of
// three rows (180 vec4). a_position is vec3 here, so the stage supplies w = 1 itself.
const char* const SkinPositionTexture3D_vert = "attribute vec3 a_position;\n"
                                               "attribute vec2 a_texCoord;\n"
                                               "varying mediump vec2 TextureCoordOut;\n" E2D_SKINNING_FUNCTIONS R"(
void main()
{
    blendRows();
    vec4 position = skinned(vec4(a_position, 1.0));
    position.w = 1.0;
    gl_Position = E2D_MVPMatrix * position;
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

// The lit stages are compiled with MAX_DIRECTIONAL_LIGHT_NUM,
// MAX_POINT_LIGHT_NUM and MAX_SPOT_LIGHT_NUM defined.
#define E2D_LIGHT_VARYINGS                                                                              \
    "#define E2D_ANY_LIGHT ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || "              \
    "(MAX_SPOT_LIGHT_NUM > 0))\n"                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                     \
    "varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];\n"                                  \
    "#endif\n"                                                                                            \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                      \
    "varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                    \
    "#endif\n"                                                                                            \
    "#if E2D_ANY_LIGHT\n"                                                                                 \
    "varying vec3 v_normal;\n"                                                                            \
    "#endif\n"                                                                                            \
    "varying mediump vec2 TextureCoordOut;\n"

// passLighting subtracts these positions from the eye-space vertex, so they must be given in eye
// space. Each array is declared only when its count is above 0; with a count of 0 the compiled
// program has no such uniform. This macro must come before E2D_LIGHT_VERTEX_FUNCTION, which reads
// these names.
#define E2D_LIGHT_VERTEX_UNIFORMS                                                                       \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                     \
    "uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];\n"                                     \
    "#endif\n"                                                                                            \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                      \
    "uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];\n"                                       \
    "#endif\n"

// Writes the light varyings for an eye-space position and object normal.
#define E2D_LIGHT_VERTEX_FUNCTION                                                                       \
    "void passLighting(vec4 ePosition, vec3 normal)\n"                                                    \
    "{\n"                                                                                                 \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                     \
    "    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {\n"                                               \
    "        v_vertexToPointLightDirection[i] = u_PointLightSourcePosition[i] - ePosition.xyz;\n"         \
    "    }\n"                                                                                             \
    "#endif\n"                                                                                            \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                      \
    "    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                \
    "        v_vertexToSpotLightDirection[i] = u_SpotLightSourcePosition[i] - ePosition.xyz;\n"           \
    "    }\n"                                                                                             \
    "#endif\n"                                                                                            \
    "#if E2D_ANY_LIGHT\n"                                                                                 \
    "    v_normal = E2D_NormalMatrix * normal;\n"                                                         \
    "#endif\n"                                                                                            \
    "}\n"

// The uniform and varying macros precede E2D_LIGHT_VERTEX_FUNCTION because GLSL needs names
// declared before a function uses them. The position goes to eye space once: passLighting needs
// that value for the light vectors, and the projection is then applied to the same value. The
// normal is passed in object space and turned by E2D_NormalMatrix inside passLighting; with every
// light count 0 it goes unused.
const char* const PositionNormalTexture3D_vert = E2D_LIGHT_VERTEX_UNIFORMS E2D_LIGHT_VARYINGS
    E2D_LIGHT_VERTEX_FUNCTION R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;

void main()
{
    vec4 ePosition = E2D_MVMatrix * a_position;
    passLighting(ePosition, a_normal);
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
    gl_Position = E2D_PMatrix * ePosition;
}
)";

// Same flow as PositionNormalTexture3D_vert with skinning first. The normal is skinned with w = 0,
// so each dot product ignores the row's fourth component, the joint's translation: the normal
// follows the joints' rotation and scale only, while the position (w = 1) also takes the
// translation. The skinned normal is not renormalized here; the fragment stage normalizes
// v_normal.
const char* const SkinPositionNormalTexture3D_vert = E2D_LIGHT_VERTEX_UNIFORMS E2D_LIGHT_VARYINGS
    E2D_LIGHT_VERTEX_FUNCTION E2D_SKINNING_FUNCTIONS R"(
attribute vec3 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;

void main()
{
    blendRows();
    vec4 position = skinned(vec4(a_position, 1.0));
    position.w = 1.0;
    vec3 normal = skinned(vec4(a_normal, 0.0)).xyz;
    vec4 ePosition = E2D_MVMatrix * position;
    passLighting(ePosition, normal);
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
    gl_Position = E2D_PMatrix * ePosition;
}
)";

// lightSum starts from the ambient colour with alpha 1 and adds max(n·l, 0) × colour × attenuation
// per light; alpha stays 1, so multiplying by the sum keeps the material's alpha.
// u_DirLightSourceDirection points from the light into the scene, as the term uses its negation.
// Point and spot attenuation is 1 − (distance × rangeInverse)², clamped to 0–1: with rangeInverse
// 0.1, a light 5 units away gives 0.75 and one 10 or more units away gives 0. The spot factor is 1
// inside the inner cone and 0 outside the outer one.
#define E2D_LIGHT_FRAGMENT_FUNCTION                                                                     \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                               \
    "uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                    \
    "uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                \
    "#endif\n"                                                                                            \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                     \
    "uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];\n"                                        \
    "uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];\n"                                \
    "#endif\n"                                                                                            \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                      \
    "uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];\n"                                          \
    "uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];\n"                                      \
    "uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                 \
    "uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                 \
    "uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];\n"                                  \
    "#endif\n"                                                                                            \
    "uniform vec3 u_AmbientLightSourceColor;\n"                                                           \
    "uniform vec4 u_color;\n"                                                                             \
    "vec3 diffuse(vec3 n, vec3 l, vec3 color, float attenuation)\n"                                       \
    "{\n"                                                                                                 \
    "    return color * max(dot(n, l), 0.0) * attenuation;\n"                                             \
    "}\n"                                                                                                 \
    "vec4 lightSum()\n"                                                                                   \
    "{\n"                                                                                                 \
    "    vec4 sum = vec4(u_AmbientLightSourceColor, 1.0);\n"                                              \
    "#if E2D_ANY_LIGHT\n"                                                                                 \
    "    vec3 n = normalize(v_normal);\n"                                                                 \
    "#endif\n"                                                                                            \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                               \
    "    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i) {\n"                                         \
    "        vec3 direction = normalize(u_DirLightSourceDirection[i] * 2.0);\n"                           \
    "        sum.rgb += diffuse(n, -direction, u_DirLightSourceColor[i], 1.0);\n"                         \
    "    }\n"                                                                                             \
    "#endif\n"                                                                                            \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                     \
    "    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {\n"                                               \
    "        vec3 d = v_vertexToPointLightDirection[i] * u_PointLightSourceRangeInverse[i];\n"            \
    "        float attenuation = clamp(1.0 - dot(d, d), 0.0, 1.0);\n"                                     \
    "        sum.rgb += diffuse(n, normalize(v_vertexToPointLightDirection[i]), "                         \
    "u_PointLightSourceColor[i], attenuation);\n"                                                         \
    "    }\n"                                                                                             \
    "#endif\n"                                                                                            \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                      \
    "    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                \
    "        vec3 d = v_vertexToSpotLightDirection[i] * u_SpotLightSourceRangeInverse[i];\n"              \
    "        float attenuation = clamp(1.0 - dot(d, d), 0.0, 1.0);\n"                                     \
    "        vec3 toLight = normalize(v_vertexToSpotLightDirection[i]);\n"                                \
    "        vec3 spotDirection = normalize(u_SpotLightSourceDirection[i] * 2.0);\n"                      \
    "        float angleCos = dot(spotDirection, -toLight);\n"                                            \
    "        attenuation *= smoothstep(u_SpotLightSourceOuterAngleCos[i], "                               \
    "u_SpotLightSourceInnerAngleCos[i], angleCos);\n"                                                     \
    "        sum.rgb += diffuse(n, toLight, u_SpotLightSourceColor[i], attenuation);\n"                   \
    "    }\n"                                                                                             \
    "#endif\n"                                                                                            \
    "    return sum;\n"                                                                                   \
    "}\n"

const char* const ColorNormal3D_frag = E2D_LIGHT_VARYINGS E2D_LIGHT_FRAGMENT_FUNCTION R"(
void main()
{
#if E2D_ANY_LIGHT
    gl_FragColor = u_color * lightSum();
#else
    gl_FragColor = u_color;
#endif
}
)";

// As ColorNormal3D_frag with the texel as one more factor; e.g. texel (1, 0.5, 0, 1), white
// u_color and a light sum of (0.5, 0.5, 0.5, 1) give (0.5, 0.25, 0, 1).
const char* const ColorNormalTexture3D_frag = E2D_LIGHT_VARYINGS E2D_LIGHT_FRAGMENT_FUNCTION R"(
void main()
{
#if E2D_ANY_LIGHT
    gl_FragColor = texture2D(E2D_Texture0, TextureCoordOut) * u_color * lightSum();
#else
    gl_FragColor = texture2D(E2D_Texture0, TextureCoordOut) * u_color;
#endif
}
)";

} // namespace e2d::shaders
