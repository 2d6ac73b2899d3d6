#pragma once

#include <functional>
#include <utility>

namespace forms {

// A value that tells its owner when it changes, so that `Image6->Left = 72;`
// moves a control and `Timer1->Enabled = false;` stops a timer. Setting the
// value it already has does nothing.
template <class T>
class Property {
public:
    using Hook = std::function<void()>;

    explicit Property(T initial, Hook before_change = {}, Hook after_change = {})
        : value_(std::move(initial)), before_(std::move(before_change)), after_(std::move(after_change)) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    Property& operator=(T value) {
        if (value == value_) {
            return *this;
        }
        if (before_) {
            before_();
        }
        value_ = std::move(value);
        if (after_) {
            after_();
        }
        return *this;
    }

    operator const T&() const { return value_; }
    const T& operator()() const { return value_; }

private:
    T value_;
    Hook before_;
    Hook after_;
};

}  // namespace forms
