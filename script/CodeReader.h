// The cursor into the scenario code: characters, parameter tags, typed
// parameter values, the call stack and the "CoRd" record. Reads outside the
// code answer the end mark (characters) or the end tag (bytes) and never move.
#pragma once

#include "script/ExpressionEvaluator.h"
#include "script/ZetReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class VariableManager;

class CodeReader : public ZetReaderEventListener {
public:
    static constexpr size_t kMaxCallDepth = 64;

    CodeReader(ZetReader* zetReader, VariableManager* variables);
    ~CodeReader() override;

    void onZetLoaded(ZetReader& reader) override;
    virtual bool reset();
    virtual void save(nuvo::io::OutputStream& out);
    virtual bool load(nuvo::io::InputStream& in);

    int32_t getPosition() const { return position_; }
    void setPosition(int32_t position) { position_ = position; }
    uint32_t getCodeSize() const { return codeSize_; }
    const uint8_t* getCodeBytes() const { return code_; }
    bool isInside(int32_t position) const { return position >= 0 && uint32_t(position) < codeSize_; }

    uint16_t peekChar() const;
    uint16_t readChar();
    uint8_t readByte();

    int32_t readInt();
    double readReal();
    bool readBool();
    std::string readString();
    void skipExpression();

    int32_t readIntAt(int32_t position, int32_t* consumed = nullptr);
    double readRealAt(int32_t position, int32_t* consumed = nullptr);
    bool readBoolAt(int32_t position, int32_t* consumed = nullptr);
    std::string readStringAt(int32_t position, int32_t* consumed = nullptr);

    int32_t readIntAtInFrame(std::optional<uint64_t> frameId, int32_t position);
    double readRealAtInFrame(std::optional<uint64_t> frameId, int32_t position);
    bool readBoolAtInFrame(std::optional<uint64_t> frameId, int32_t position);
    std::string readStringAtInFrame(std::optional<uint64_t> frameId, int32_t position);
    void runAtInFrame(std::optional<uint64_t> frameId, int32_t position);

    void skipParams();

    void pushPosition(int32_t position);
    bool popReturnPosition();
    const std::vector<int32_t>& getCallStack() const { return callStack_; }
    // Removes the top entry; false when the stack is empty.
    bool dropTop();

    ExpressionEvaluator& getEvaluator() { return evaluator_; }

private:
    bool evaluateAt(int32_t position, int32_t& consumed);
    void enterFrame(std::optional<uint64_t> frameId);
    void leaveFrame();

    const uint8_t* code_ = nullptr;
    uint32_t codeSize_ = 0;
    ZetReader* zetReader_;
    VariableManager* variables_;
    ExpressionEvaluator evaluator_;
    int32_t position_ = 0;
    std::vector<int32_t> callStack_;
};

} // namespace qel
