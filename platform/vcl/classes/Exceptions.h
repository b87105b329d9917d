#pragma once
// The class library's exceptions. Exception carries the text the user is
// shown; EAbort is the silent one that ends an operation without a box.

#include <stdexcept>
#include <string>

#include "platform/base/Types.h"

class KN_EXPORT Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class KN_EXPORT EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// Raises EAbort.
[[noreturn]] KN_EXPORT void Abort();

class KN_EXPORT EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A list index out of its range.
class KN_EXPORT EListError : public Exception {
public:
    using Exception::Exception;
};

// A component name that is not valid or not unique.
class KN_EXPORT EComponentError : public Exception {
public:
    using Exception::Exception;
};

// A resource, bitmap file or picture that cannot be read.
class KN_EXPORT EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class KN_EXPORT EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// A form description that cannot be read: which resource, the line and
// the fault ("Error reading TfrmMain, line 12: Property Colour does not
// exist").
class KN_EXPORT EReadError : public Exception {
public:
    EReadError(std::string resource, int line, std::string fault);
    const std::string& Resource() const { return resource_; }
    int Line() const { return line_; }
    const std::string& Fault() const { return fault_; }

private:
    std::string resource_;
    int line_;
    std::string fault_;
};
