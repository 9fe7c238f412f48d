// The exception of the hob archive reader: a fixed Japanese message in code page 932.
#pragma once

#include <string>

namespace hob {

class IOException {
public:
    explicit IOException(std::string message) : message_(std::move(message)) {}
    virtual ~IOException();

    const std::string& getMessage() const { return message_; }

private:
    std::string message_;
};

} // namespace hob
