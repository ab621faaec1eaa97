#pragma once
// DataVisitor: a visitor over the engine's reference-counted data objects.
// An object's acceptVisitor passes itself to the operation for its kind;
// kinds a visitor does not care about fall back to visitObject.

namespace e2d {

class Ref;
class __String;

class DataVisitor {
public:
    virtual ~DataVisitor() = default;

    virtual void visitObject(const Ref* object) = 0;
    virtual void visit(const __String* string);
};

} // namespace e2d
