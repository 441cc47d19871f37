#pragma once
#include <exception>
#include <string>

namespace ZRT {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Thrown where an interface query or a creation yields null.
class NullInterfaceException : public Exception {
public:
    NullInterfaceException() : Exception("null interface") {}
};

} // namespace ZRT
