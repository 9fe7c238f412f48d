// Auto variables: frames on a stack, each laid out by a frame definition of the
// scenario. Slot numbers with bit 31 set address the current frame.
#pragma once

#include "script/ContextHolder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class ZetReader;

struct AutoVariableValue {
    enum Kind : uint8_t { Empty = 0, Int = 1, String = 2 };
    Kind kind = Empty;
    int32_t intValue = 0;
    std::string text;

    void setInt(int32_t v)
    {
        kind = Int;
        intValue = v;
        std::string().swap(text);
    }
    void setString(const std::string& s)
    {
        kind = String;
        intValue = 0;
        text = s;
    }
};

struct AutoVariableFrame {
    uint64_t id = 0;
    int32_t definition = -1;
    std::vector<AutoVariableValue> values;
};

// Largest slot count of one entered frame.
constexpr int32_t kMaxAutoFrameSlots = 1 << 20;

class AutoVariableManager : public ContextHolder {
public:
    explicit AutoVariableManager(ZetReader* zetReader);

    // Pushes a frame with the next id and makes it current. A negative count
    // enters no slots; a count above kMaxAutoFrameSlots is reported and enters none.
    void enterFrame(int32_t definition, int32_t slotCount);
    // Pops the top frame when its definition matches; reports otherwise.
    void leaveFrame(int32_t definition);
    void selectFrame(uint64_t frameId);
    void selectTop();
    std::pair<bool, int32_t> findFrame(uint64_t frameId) const;
    // 0 when no frame is current.
    uint64_t getCurrentFrameId() const;
    const AutoVariableFrame* getCurrentFrame() const;
    // The value at index of the current frame, or null (reported as the cases ask).
    AutoVariableValue* getSlot(uint32_t index);

    size_t getFrameCount() const { return stack_.size(); }
    const AutoVariableFrame& getFrame(size_t i) const { return stack_[i]; }
    uint64_t getNextFrameId() const { return nextId_; }
    void setNextFrameId(uint64_t id) { nextId_ = id == 0 ? 1 : id; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    ZetReader* zetReader_;
    std::vector<AutoVariableFrame> stack_;
    uint64_t nextId_ = 1;
    int64_t current_ = -1; // index into stack_
};

} // namespace qel
