#pragma once
// MatrixStack: the three matrix stacks (model-view, projection, texture)
// through which nodes, GL programs and cameras exchange the current
// transforms. The director owns one; a BasicRenderHost owns one when no
// director runs. Each stack holds at least one matrix; the top is the current
// matrix. Main thread only.

#include "engine/core/Mat4.h"

#include <cstddef>
#include <vector>

namespace e2d {

enum class MatrixStackType {
    MODELVIEW = 0,
    PROJECTION = 1,
    TEXTURE = 2,
};

class MatrixStack {
public:
    // One identity matrix on each stack.
    MatrixStack();

    // Empties the three stacks and pushes one identity matrix on each.
    void reset();

    // Pushes a copy of the top; an unknown type does nothing.
    void push(MatrixStackType type);
    // Removes the top; an unknown type does nothing. The bottom matrix stays:
    // popping it is a caller error and is refused with a log line.
    void pop(MatrixStackType type);
    // Replaces the top with the identity.
    void loadIdentity(MatrixStackType type);
    // Replaces the top.
    void load(MatrixStackType type, const Mat4& mat);
    // top = top · mat.
    void multiply(MatrixStackType type, const Mat4& mat);
    // The top; any type other than PROJECTION and TEXTURE answers the
    // model-view top.
    const Mat4& top(MatrixStackType type) const;

    // Number of matrices on a stack (0 for an unknown type).
    size_t depth(MatrixStackType type) const;

private:
    std::vector<Mat4>* stackFor(MatrixStackType type);

    std::vector<Mat4> _modelView;
    std::vector<Mat4> _projection;
    std::vector<Mat4> _texture;
};

} // namespace e2d
