// Root of every class of the networking library.
//
// The functions every message or poll runs through are marked [[gnu::hot]]:
// the compiler places them side by side, so that path spans a few code pages
// instead of one per file. Where each system call empties the TLB (page-table
// isolation without PCID), each page touched after a call costs a walk.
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
