// Script variables: static int, flag and string arrays sized from the scenario's
// tables, and the auto frames. Slot 0xFFFFFFFF names no variable.
#pragma once

#include "script/AutoVariableManager.h"
#include "script/ContextHolder.h"
#include "script/ZetReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

constexpr uint32_t kAutoSlotBit = 0x80000000u;
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

struct VariableRef {
    enum Kind : uint32_t { None = 0, Int = 1, Flag = 2, String = 3 };
    uint32_t kind = None;
    uint32_t slot = 0;
    uint64_t frameId = 0;
    bool operator==(const VariableRef&) const = default;
};

class StaticVariableManager {
public:
    virtual ~StaticVariableManager() = default;
    std::vector<int32_t> ints;
    std::vector<uint8_t> flags;
    std::vector<std::string> strings;
};

// Writes and reads the "Vars" record of the groups whose persistent flag equals its own.
class StaticVariableSerializer : public ContextHolder {
public:
    StaticVariableSerializer(bool persistent, StaticVariableManager* variables, ZetReader* zetReader)
        : persistent_(persistent), variables_(variables), zetReader_(zetReader)
    {
    }
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    bool persistent_;
    StaticVariableManager* variables_;
    ZetReader* zetReader_;
};

class VariableManager : public ZetReaderEventListener {
public:
    explicit VariableManager(ZetReader* zetReader);
    ~VariableManager() override;

    void onZetLoaded(ZetReader& reader) override;

    int32_t getInt(uint32_t slot);
    bool getFlag(uint32_t slot);
    std::string getString(uint32_t slot);
    std::string* getStringStorage(uint32_t slot);
    // The double in slots slot (low word) and slot + 1 (high word).
    double getReal(uint32_t slot);

    void setInt(uint32_t slot, int32_t value);
    void setFlag(uint32_t slot, bool value);
    void setString(uint32_t slot, const std::string& value);
    void setReal(uint32_t slot, double value);
    void setIntByRef(const VariableRef& ref, int32_t value);

    void writeVariableRef(nuvo::io::OutputStream& out, const VariableRef& ref);
    VariableRef readVariableRef(nuvo::io::InputStream& in);

    StaticVariableManager& getStaticVariables() { return static_; }
    AutoVariableManager& getAutoVariables() { return auto_; }
    StaticVariableSerializer& getGameSerializer() { return gameSerializer_; }
    StaticVariableSerializer& getSystemSerializer() { return systemSerializer_; }

private:
    ZetReader* zetReader_;
    StaticVariableManager static_;
    StaticVariableSerializer gameSerializer_;
    StaticVariableSerializer systemSerializer_;
    AutoVariableManager auto_;
};

} // namespace qel
