#pragma once

#include <cstddef>
#include <utility>

namespace TERVAPP_3_12_0 {

// Move-only owning holder of one heap object, deleted through its virtual
// destructor when the holder is destroyed or reset. Passing a holder by value
// hands ownership over.
template <typename T>
class TERVAType {
public:
    TERVAType() = default;
    explicit TERVAType(T* object) : object_(object) {}
    template <typename U>
    TERVAType(TERVAType<U>&& other) noexcept : object_(other.release()) {}
    TERVAType(TERVAType&& other) noexcept : object_(other.release()) {}
    TERVAType& operator=(TERVAType&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    TERVAType(const TERVAType&) = delete;
    TERVAType& operator=(const TERVAType&) = delete;
    ~TERVAType() { delete object_; }

    T* ptr() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

    // Gives up ownership: the caller owns the object afterwards.
    T* release() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

    // Deletes the held object (if any) and holds `object` instead.
    void reset(T* object = nullptr) {
        T* old = object_;
        object_ = object;
        if (old != object) delete old;
    }

    bool isNull() const { return object_ == nullptr; }
    bool operator==(std::nullptr_t) const { return object_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace TERVAPP_3_12_0
