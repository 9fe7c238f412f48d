// Exceptions of the stream layer. IOException: the device or the handle failed.
// IOFormatException: the data ended early or broke a limit. Catching
// IOException catches both.
#pragma once

namespace nuvo::io {

class IOException {
public:
    virtual ~IOException();
};

class IOFormatException : public IOException {
public:
    ~IOFormatException() override;
};

} // namespace nuvo::io
