/*
 * Compiles and links a two-shader GLES2 program whose fragment colour is the vertex colour times
 * the texture sample. Attribute slots 0, 1 and 2 are bound before linking, so callers can set
 * attribute pointers by fixed index. The class owns the program object; use() binds it and uploads
 * the projection on each call.
 */
#pragma once
// The GL program of the benchmarks' plain GLES2 loops (their floors): the
// QuadVertex attributes 0 (position), 1 (colour) and 2 (texture
// coordinates), a projection matrix, and texture x colour. Made and used with
// the loop's GL context current.

#include "engine/core/Mat4.h"

#include <GLES2/gl2.h>

namespace e2d::bench {

class PlainQuadProgram {
public:
    PlainQuadProgram()
    {
        _program = glCreateProgram();
        const GLuint vs = compile(GL_VERTEX_SHADER, R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_projection;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = u_projection * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)");
        const GLuint fs = compile(GL_FRAGMENT_SHADER, R"(
precision lowp float;
uniform sampler2D u_texture;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main()
{
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)");
        glAttachShader(_program, vs);
        glAttachShader(_program, fs);
        // Attribute bindings take effect only when the program is linked, so they must come before
        // glLinkProgram.
        glBindAttribLocation(_program, 0, "a_position");
        glBindAttribLocation(_program, 1, "a_color");
        glBindAttribLocation(_program, 2, "a_texCoord");
        glLinkProgram(_program);
        // Deleting an attached shader only flags it; GL frees it when the program is deleted.
        glDeleteShader(vs);
        glDeleteShader(fs);
        // Returns -1 if the uniform is absent, and then the upload in use() is silently ignored.
        _projectionLocation = glGetUniformLocation(_program, "u_projection");
    }
    ~PlainQuadProgram() { glDeleteProgram(_program); }
    PlainQuadProgram(const PlainQuadProgram&) = delete;
    PlainQuadProgram& operator=(const PlainQuadProgram&) = delete;

    void use(const Mat4& projection) const
    {
        glUseProgram(_program);
        // GLES2 accepts only GL_FALSE for transpose, so m must already be in the order the shader
        // expects.
        glUniformMatrix4fv(_projectionLocation, 1, GL_FALSE, projection.m);
    }

private:
    static GLuint compile(GLenum type, const char* source)
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    GLuint _program = 0;
    GLint _projectionLocation = -1;
};

} // namespace e2d::bench
