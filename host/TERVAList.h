#pragma once

#include <list>

#include "TERVADefs.h"

namespace TERVAPP_3_12_0 {

// Doubly linked list: elements are added at the head (TERVA::HEAD) or the
// tail (TERVA::TAIL) and walked head to tail.
template <typename T>
class TERVADList {
public:
    using iterator = typename std::list<T>::iterator;
    using const_iterator = typename std::list<T>::const_iterator;

    void add(const T& value, TERVA::WHICH_END end) {
        if (end == TERVA::HEAD)
            items_.push_front(value);
        else
            items_.push_back(value);
    }
    void add(T&& value, TERVA::WHICH_END end) {
        if (end == TERVA::HEAD)
            items_.push_front(std::move(value));
        else
            items_.push_back(std::move(value));
    }

    unsigned int getCount() const { return static_cast<unsigned int>(items_.size()); }
    void clear() { items_.clear(); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // The first and last elements; the list must not be empty.
    const T& front() const { return items_.front(); }
    const T& back() const { return items_.back(); }

private:
    std::list<T> items_;
};

// Singly linked list, walked head to tail. Elements are normally added at the
// tail; adding at the head is allowed too.
template <typename T>
class TERVASList : public TERVADList<T> {};

}  // namespace TERVAPP_3_12_0
