#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "TERVASpatialObject.h"

namespace TERVAPP_3_12_0 {

// A counted reference to a spatial object (see TERVASpatialObject for the
// lifetime rules).
//
// Empty by default. Constructing from a pointer adds a reference to the
// object: for a new object (count 0) the handle holds its first reference.
// Copying adds a reference; moving takes it over and leaves the source
// empty; destroying, resetting or assigning over a non-empty handle releases
// its reference, which deletes the object when it was the last.
//
// A handle to a derived type converts to a handle to any of its bases
// (TERVASpoTType<TERVAImage> to TERVASpoType).
//
// Not thread-safe: a handle object must not be changed while another thread
// uses it. Separate handles to one object may be used on separate threads.
template <typename T>
class TERVASpoTType {
public:
    TERVASpoTType() = default;
    TERVASpoTType(std::nullptr_t) {}
    explicit TERVASpoTType(T* object) : object_(object) {
        if (object_ != nullptr) object_->addRef();
    }
    TERVASpoTType(const TERVASpoTType& other) : object_(other.object_) {
        if (object_ != nullptr) object_->addRef();
    }
    TERVASpoTType(TERVASpoTType&& other) noexcept : object_(other.object_) {
        other.object_ = nullptr;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    TERVASpoTType(const TERVASpoTType<U>& other) : object_(other.ptr()) {
        if (object_ != nullptr) object_->addRef();
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    TERVASpoTType(TERVASpoTType<U>&& other) noexcept : object_(other.detach()) {}

    ~TERVASpoTType() {
        if (object_ != nullptr) object_->release();
    }

    TERVASpoTType& operator=(const TERVASpoTType& other) {
        TERVASpoTType(other).swap(*this);
        return *this;
    }
    TERVASpoTType& operator=(TERVASpoTType&& other) noexcept {
        TERVASpoTType(std::move(other)).swap(*this);
        return *this;
    }

    // Releases the reference (if any); the handle is empty afterwards.
    void reset() { TERVASpoTType().swap(*this); }

    // Gives up the reference without releasing it: the caller now holds it
    // and must release() the object itself. The handle is empty afterwards.
    T* detach() noexcept {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

    void swap(TERVASpoTType& other) noexcept { std::swap(object_, other.object_); }

    T* ptr() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    bool operator==(std::nullptr_t) const { return object_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return object_ != nullptr; }
    template <typename U>
    bool operator==(const TERVASpoTType<U>& other) const {
        return object_ == other.ptr();
    }
    template <typename U>
    bool operator!=(const TERVASpoTType<U>& other) const {
        return object_ != other.ptr();
    }

private:
    T* object_ = nullptr;
};

// A handle to any spatial object.
using TERVASpoType = TERVASpoTType<TERVASpatialObject>;

}  // namespace TERVAPP_3_12_0
