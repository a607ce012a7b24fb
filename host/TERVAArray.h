#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace TERVAPP_3_12_0 {

// A growable array with exact-size storage.
//
// The array holds a count and a capacity. Storage is only ever allocated with
// exactly the number of elements asked for, and it never shrinks: making the
// array smaller only lowers the count, the elements beyond it stay allocated
// until the array grows over them again or is destroyed.
//
// Pointer elements are not owned: the array never deletes what they point to.
//
// T must be default-constructible and copy-assignable.
//
// Not thread-safe; an array may be read from several threads at once when
// nobody changes it.
template <typename T>
class TERVAArray {
public:
    TERVAArray() = default;

    TERVAArray(const TERVAArray& other) { *this = other; }

    TERVAArray(TERVAArray&& other) noexcept
        : data_(std::move(other.data_)), count_(other.count_), capacity_(other.capacity_) {
        other.count_ = 0;
        other.capacity_ = 0;
    }

    // Assignment: nothing on self-assignment. When the capacity is below the
    // source's count, the storage is replaced by new storage of exactly that
    // many default-constructed elements; then the count becomes the source's
    // count and each element is assigned in order.
    TERVAArray& operator=(const TERVAArray& other) {
        if (this == &other) return *this;
        if (capacity_ < other.count_) {
            data_.reset(new T[other.count_]);
            capacity_ = other.count_;
        }
        count_ = other.count_;
        for (unsigned int i = 0; i < count_; ++i) data_[i] = other.data_[i];
        return *this;
    }

    // Move assignment: the capacity never shrinks. When the source's storage
    // is at least as large as this array's, it is taken over (nothing is
    // copied) and the source is left empty without storage; otherwise the
    // elements are moved into this array's storage and the source keeps its
    // storage with a count of 0. T's move assignment must not throw.
    TERVAArray& operator=(TERVAArray&& other) noexcept {
        if (this == &other) return *this;
        if (other.capacity_ >= capacity_) {
            data_ = std::move(other.data_);
            capacity_ = other.capacity_;
            other.capacity_ = 0;
        } else {
            for (unsigned int i = 0; i < other.count_; ++i) relocate(data_[i], other.data_[i]);
        }
        count_ = other.count_;
        other.count_ = 0;
        return *this;
    }

    ~TERVAArray() = default;

    unsigned int getCount() const { return count_; }
    unsigned int getCapacity() const { return capacity_; }

    // Sets the count to n. Nothing happens when n equals the count. Only when
    // n exceeds the capacity is new storage of exactly n elements allocated;
    // the old elements are moved over in order and the old storage released.
    // Elements that come into range again are reset to a default value, so a
    // grown array never shows stale contents.
    void resize(unsigned int n) {
        if (n == count_) return;
        if (n > capacity_) {
            std::unique_ptr<T[]> grown(new T[n]);
            for (unsigned int i = 0; i < count_; ++i) relocate(grown[i], data_[i]);
            data_ = std::move(grown);
            capacity_ = n;
        } else {
            for (unsigned int i = count_; i < n; ++i) data_[i] = T();
        }
        count_ = n;
    }

    // Makes room for at least n elements without changing the count: when n
    // exceeds the capacity, new storage of exactly n elements is allocated
    // and the elements are moved over. Lets a caller that appends many
    // elements grow the storage geometrically instead of by one each time.
    void reserve(unsigned int n) {
        if (n <= capacity_) return;
        std::unique_ptr<T[]> grown(new T[n]);
        for (unsigned int i = 0; i < count_; ++i) relocate(grown[i], data_[i]);
        data_ = std::move(grown);
        capacity_ = n;
    }

    // Appends one element, growing the storage geometrically.
    void append(const T& value) {
        if (count_ == capacity_) reserve(capacity_ < 4 ? 4 : capacity_ * 2);
        data_[count_++] = value;
    }
    // The moved-in element is `value` itself, as by relocation (below).
    void append(T&& value) {
        if (count_ == capacity_) reserve(capacity_ < 4 ? 4 : capacity_ * 2);
        T& slot = data_[count_++];
        slot = T();  // `value` is left as a default element
        relocate(slot, value);
    }

    // Element access; `index` must be below getCount().
    T& operator[](unsigned int index) { return data_[index]; }
    const T& operator[](unsigned int index) const { return data_[index]; }

    // The storage (null when nothing was ever allocated).
    T* getData() { return data_.get(); }
    const T* getData() const { return data_.get(); }

    // Range-for support over the first getCount() elements.
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + count_; }
    const T* begin() const { return data_.get(); }
    const T* end() const { return data_.get() + count_; }

private:
    // Moves `from` into `to` by swapping (the element's own swap where it
    // has one), so that an element whose assignment keeps the target's
    // status (see TERVAObject) keeps its own status when the array moves
    // it; `from` is left with what `to` held.
    static void relocate(T& to, T& from) {
        using std::swap;
        swap(to, from);
    }

    std::unique_ptr<T[]> data_;
    unsigned int count_ = 0;
    unsigned int capacity_ = 0;
};

}  // namespace TERVAPP_3_12_0
