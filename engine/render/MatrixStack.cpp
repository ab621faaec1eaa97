/*
 * Keeps three vectors of Mat4 as stacks, each seeded with one identity by reset(). Every mutating
 * call picks its vector through stackFor and works on the last element, the current matrix. pop
 * refuses to remove the bottom matrix, so a known stack never becomes empty after construction.
 */
#include "engine/render/MatrixStack.h"

#include "engine/core/Log.h"

namespace e2d {

MatrixStack::MatrixStack()
{
    reset();
}

void MatrixStack::reset()
{
    // Reserving 16 slots lets a stack grow to 16 matrices without reallocating, so references
    // returned by top() stay valid over that depth.
    for (std::vector<Mat4>* stack : {&_modelView, &_projection, &_texture}) {
        stack->clear();
        stack->reserve(16);
        stack->push_back(Mat4::IDENTITY);
    }
}

std::vector<Mat4>* MatrixStack::stackFor(MatrixStackType type)
{
    switch (type) {
    case MatrixStackType::MODELVIEW:
        return &_modelView;
    case MatrixStackType::PROJECTION:
        return &_projection;
    case MatrixStackType::TEXTURE:
        return &_texture;
    }
    // Reached only for a value outside the three enumerators, such as one cast from an int; every
    // caller then does nothing.
    return nullptr;
}

void MatrixStack::push(MatrixStackType type)
{
    if (std::vector<Mat4>* stack = stackFor(type)) {
        // Copy first: push_back may move the storage the reference points into.
        const Mat4 top = stack->back();
        stack->push_back(top);
    }
}

void MatrixStack::pop(MatrixStackType type)
{
    std::vector<Mat4>* stack = stackFor(type);
    if (!stack) {
        return;
    }
    if (stack->size() <= 1) {
        log("MatrixStack: pop of the bottom matrix of stack %d refused", static_cast<int>(type));
        return;
    }
    stack->pop_back();
}

void MatrixStack::loadIdentity(MatrixStackType type)
{
    if (std::vector<Mat4>* stack = stackFor(type)) {
        stack->back() = Mat4::IDENTITY;
    }
}

void MatrixStack::load(MatrixStackType type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = stackFor(type)) {
        stack->back() = mat;
    }
}

void MatrixStack::multiply(MatrixStackType type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = stackFor(type)) {
        stack->back().multiply(mat);
    }
}

const Mat4& MatrixStack::top(MatrixStackType type) const
{
    switch (type) {
    case MatrixStackType::PROJECTION:
        return _projection.back();
    case MatrixStackType::TEXTURE:
        return _texture.back();
    default:
        // Unlike the other methods, an unknown type reads the model-view top instead of doing
        // nothing, so a reference is always returned.
        return _modelView.back();
    }
}

size_t MatrixStack::depth(MatrixStackType type) const
{
    switch (type) {
    case MatrixStackType::MODELVIEW:
        return _modelView.size();
    case MatrixStackType::PROJECTION:
        return _projection.size();
    case MatrixStackType::TEXTURE:
        return _texture.size();
    }
    return 0;
}

} // namespace e2d
