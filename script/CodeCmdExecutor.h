// Command executors: the interface the Decoder hands commands to, the static
// command table rows, and the two templates most executors are built on.
#pragma once

#include "platform/io/IOException.h"
#include "script/CodeReader.h"
#include "script/Decoder.h"

#include <cstdint>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class CodeCmdExecutor {
public:
    virtual ~CodeCmdExecutor() = default;
    // The code of entry index of the executor's code list; 0 ends the list.
    virtual int32_t getCmdCode(int32_t index) = 0;
    virtual void execute(int32_t code, CodeReader& reader, Decoder& decoder) = 0;
    virtual void pauseCommand() = 0;
    virtual void resumeCommand() = 0;
    virtual void feedCommand() = 0;
    // Drops the running command and ends it with keepRunning true.
    virtual void abortCommand() = 0;
    // Throws IOException when the running command cannot be saved.
    virtual void saveRunningCommand(nuvo::io::OutputStream& out) = 0;
    virtual void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader,
                                       Decoder& decoder, bool paused) = 0;
};

// One row of an executor's static command table; code 0 ends the table.
template <class T>
struct CommandTableEntry {
    int32_t code;
    uint8_t skipParamsFlag;
    void (T::*handler)();
};

// Commands of T, run by the handlers of T's table (T::commandTable()). Blocking:
// a handler may leave its command running and end it later with finishCommand.
template <class T>
class CodeCmdExecutorImpl : public CodeCmdExecutor {
public:
    int32_t getCmdCode(int32_t index) override { return T::commandTable()[index].code; }

    // Index of the first row of the code, or -1.
    static int32_t findRow(int32_t code)
    {
        const CommandTableEntry<T>* table = T::commandTable();
        for (int32_t i = 0; table[i].code != 0; ++i)
            if (table[i].code == code)
                return i;
        return -1;
    }

    void execute(int32_t code, CodeReader& reader, Decoder& decoder) override
    {
        const int32_t row = findRow(code);
        if (row < 0) {
            reader.skipParams();
            decoder.finishCommand(true);
            return;
        }
        const CommandTableEntry<T>& entry = T::commandTable()[row];
        if (entry.skipParamsFlag == 1)
            reader.skipParams();
        reader_ = &reader;
        decoder_ = &decoder;
        (static_cast<T*>(this)->*entry.handler)();
    }

    // Ends the running command; harmless when none runs.
    void finishCommand(bool keepRunning)
    {
        if (!decoder_)
            return;
        Decoder* decoder = decoder_;
        reader_ = nullptr;
        decoder_ = nullptr;
        decoder->finishCommand(keepRunning);
    }

    bool isRunning() const { return decoder_ != nullptr; }

protected:
    CodeReader* reader_ = nullptr;
    Decoder* decoder_ = nullptr;
};

// Commands end as soon as their handler returns; nothing can be saved or restored.
template <class T>
class NoBlockCodeCmdExecutorImpl : public CodeCmdExecutorImpl<T> {
public:
    void execute(int32_t code, CodeReader& reader, Decoder& decoder) override
    {
        CodeCmdExecutorImpl<T>::execute(code, reader, decoder);
        this->finishCommand(true);
    }
    void pauseCommand() override {}
    void resumeCommand() override {}
    void feedCommand() override {}
    void abortCommand() override {}
    void saveRunningCommand(nuvo::io::OutputStream&) override { throw nuvo::io::IOException(); }
    void restoreRunningCommand(nuvo::io::InputStream&, int32_t, CodeReader&, Decoder&, bool) override
    {
        throw nuvo::io::IOException();
    }
};

} // namespace qel
