// Helpers shared by the C++ tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "quarl/error.h"
#include "quarl/node.h"

// Sets the environment variable `name` of this process to `value`, or removes it for nullptr.
inline void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");
#else
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
#endif
}

// The what() text of the Error that `f` throws; fails the test when it throws nothing.
template <class F>
std::string error_of(F f) {
    try {
        f();
    } catch (const quarl::Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no Error thrown";
    return {};
}

// Appends field `name` = `raw` to `parent`, located at in.i:`line`:3 when `line` is positive.
inline quarl::Field* add_field(quarl::Node& parent, const std::string& name, const std::string& raw,
                               bool verbatim = false, int line = 0) {
    auto field = std::make_unique<quarl::Field>(name, raw, verbatim, '\'');
    if (line > 0) {
        field->_set_location("in.i", line, 3);
    }
    quarl::Field* out = field.get();
    parent.add_child(std::move(field));
    return out;
}
