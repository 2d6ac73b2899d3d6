#pragma once

#include <cstring>

namespace forms::x11 {

// A library opened at run time rather than linked, so that the program
// starts without it and runs on where it is missing.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* file);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }

    // Sets `function` to the library's function of that name; false, leaving
    // it null, when there is none.
    template <typename Function>
    bool Find(const char* name, Function*& function) const {
        void* symbol = Symbol(name);
        static_assert(sizeof(function) == sizeof(symbol));
        std::memcpy(&function, &symbol, sizeof(function));
        return function != nullptr;
    }

private:
    void* Symbol(const char* name) const;

    void* handle_;
};

}  // namespace forms::x11
