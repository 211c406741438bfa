// Root of every class of the networking library.
#pragma once

namespace libvnx {

// Its one virtual operation is the destructor, pure with an empty body, so
// Object itself cannot be made while every derived destructor runs it.
class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = 0;
};

inline Object::~Object() {}

} // namespace libvnx
