// Writer of zet scenario files, well-formed or deliberately broken (tests and
// the demo generator).
#pragma once

#include "tools/writers/ScriptAssembler.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace writers {

// One value of the option tree, encoded as the reader expects.
class OptionValue {
public:
    static OptionValue map(std::vector<std::pair<std::string, OptionValue>> pairs = {});
    static OptionValue tuple(std::vector<OptionValue> elements = {});
    static OptionValue integer(int32_t v);
    static OptionValue string(const std::string& bytes);
    static OptionValue resource(int32_t index);
    static OptionValue label(int32_t v);
    // A type byte followed by any bytes.
    static OptionValue raw(uint8_t type, const std::string& bytes = {});
    // Exactly these bytes, no type byte added.
    static OptionValue rawBytes(const std::string& bytes);

    // Appends a pair to a map (duplicate keys kept) or an element to a tuple.
    OptionValue& add(const std::string& key, OptionValue value);
    OptionValue& add(OptionValue value);

    std::string encode() const;

private:
    enum class Kind { Map, Tuple, Scalar };
    Kind kind_ = Kind::Scalar;
    std::string scalar_; // type byte and fields, for scalars and raw values
    std::vector<std::pair<std::string, OptionValue>> children_;
};

struct FrameMember {
    FrameMember(std::string n, uint8_t k, uint32_t c, std::optional<uint32_t> f = std::nullopt)
        : name(std::move(n)), kind(k), count(c), first(f)
    {
    }
    std::string name;
    uint8_t kind = 0; // 0 int, 1 string
    uint32_t count = 1;
    std::optional<uint32_t> first; // running total when absent
};

struct FrameInfo {
    int32_t index = -1;
    std::vector<uint32_t> slots; // each member's first slot with bit 31 set
    uint32_t slotCount = 0;
};

class ZetBuilder {
public:
    enum Table { Int = 0, Flag = 1, String = 2 };

    ZetBuilder& requiredFiles(std::vector<std::string> names);
    ZetBuilder& options(const OptionValue& root);
    ZetBuilder& sections(std::vector<std::pair<std::string, uint32_t>> sections);
    ZetBuilder& sectionsFrom(const ScriptAssembler& code) { return sections(code.sections()); }
    ZetBuilder& code(const std::string& plain);
    ZetBuilder& code(const ScriptAssembler& code) { return this->code(code.finish()); }

    // Variable groups; the first slot is the table's running total unless overridden.
    // Answers the group's first slot.
    uint32_t group(Table table, const std::string& name, uint32_t count, bool persistent = false,
                   std::optional<uint32_t> firstOverride = std::nullopt);
    uint32_t intGroup(const std::string& name, uint32_t count, bool persistent = false)
    {
        return group(Int, name, count, persistent);
    }
    uint32_t flagGroup(const std::string& name, uint32_t count, bool persistent = false)
    {
        return group(Flag, name, count, persistent);
    }
    uint32_t stringGroup(const std::string& name, uint32_t count, bool persistent = false)
    {
        return group(String, name, count, persistent);
    }
    // Writes a "VARS" chunk even without groups.
    ZetBuilder& emptyVariables();

    FrameInfo frame(const std::string& name, std::vector<FrameMember> members);
    ZetBuilder& frameMemberKindOverride(int32_t frame, size_t member, uint8_t kind);
    ZetBuilder& expl(const std::string& name, uint32_t value);

    int32_t resource(const std::string& name, const std::string& type, const std::string& format,
                     const std::string& value);
    int32_t imageFile(const std::string& name, const std::string& format, const std::string& file,
                      uint32_t number);
    int32_t videoFile(const std::string& name, const std::string& format, const std::string& file);
    int32_t audioFile(const std::string& name, const std::string& format, const std::string& file);
    int32_t hobVideo(const std::string& name, const std::string& archive, const std::string& path);

    // Broken files.
    ZetBuilder& rawChunk(const std::string& tag, const std::string& payload,
                         std::optional<uint32_t> declaredSize = std::nullopt);
    ZetBuilder& magic(const std::string& m) { magic_ = m; return *this; }
    ZetBuilder& version(uint32_t v) { version_ = v; return *this; }
    ZetBuilder& omitEnds() { ends_ = false; return *this; }
    ZetBuilder& trailing(const std::string& bytes) { trailing_ = bytes; return *this; }

    std::string bytes() const;
    // Writes the file into the folder (made when missing); answers its path.
    std::filesystem::path write(const std::filesystem::path& folder, const std::string& name = "scenario.zet") const;

    // Stored form of plain code, with the reader's constants.
    static std::string scramble(const std::string& plain);
    // Appends one chunk: its tag, its size (the payload's unless declared) and its payload.
    static void appendChunk(std::string& out, const std::string& tag, const std::string& payload,
                            std::optional<uint32_t> declaredSize = std::nullopt);

private:
    enum class Pending { None, Vars, Vara, Expl, Resr };
    struct Chunk {
        std::string tag;
        std::string payload;
        std::optional<uint32_t> declaredSize;
        Pending pending = Pending::None;
    };
    struct Group {
        std::string name;
        bool persistent;
        uint32_t first;
        uint32_t count;
    };
    void ensureChunk(Pending which, const char* tag);
    std::string payloadOf(const Chunk& c) const;

    std::vector<Chunk> chunks_;
    std::vector<Group> groups_[3];
    uint64_t totals_[3] = {0, 0, 0};
    struct Frame {
        std::string name;
        std::vector<FrameMember> members;
    };
    std::vector<Frame> frames_;
    std::vector<std::pair<std::string, uint32_t>> expl_;
    struct Resource {
        std::string name, type, format, value;
    };
    std::vector<Resource> resources_;
    std::string magic_ = "ZET5";
    uint32_t version_ = 104000;
    bool ends_ = true;
    std::string trailing_;
};

} // namespace writers
