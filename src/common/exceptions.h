// Exceptions that reach the program block end the run with exit code 112 and
// the name of their class; every class carries a stable, readable name.
#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace Exceptions {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* class_name() const noexcept { return "Error"; }
};

// A text that is not a valid number (integer or real conversion).
class ConvertError : public Error {
public:
    using Error::Error;
    const char* class_name() const noexcept override { return "ConvertError"; }
};

// A value outside the range its destination can hold.
class RangeError : public Error {
public:
    using Error::Error;
    const char* class_name() const noexcept override { return "RangeError"; }
};

// A file or console operation failed.
class InOutError : public Error {
public:
    using Error::Error;
    const char* class_name() const noexcept override { return "InOutError"; }
};

// The readable class name of any standard exception.
std::string class_name_of(const std::exception& e);

}  // namespace Exceptions
