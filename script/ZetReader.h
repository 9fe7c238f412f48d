// Reader of the compiled scenario file (zet): the unscrambled script code, the
// option tree, the variable tables, the code sections and the resource table,
// plus the two encodings every saved context uses for code positions and
// resource references.
#pragma once

#include "script/ZetOption.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class ZetReader;
class ResourceReadCheckList;

class ZetReaderEventListener {
public:
    virtual ~ZetReaderEventListener() = default;
    virtual void onZetLoaded(ZetReader& reader) = 0;
};

struct CodeSection {
    std::string name;
    uint32_t start = 0;
};

struct VariableGroup {
    std::string name;
    bool persistent = false;
    uint32_t first = 0;
    uint32_t count = 0;
};

enum class VariableTable { Int = 0, Flag = 1, String = 2 };

struct AutoVariableDefinition {
    std::string name;
    uint8_t kind = 0; // 0 int, 1 string
    uint32_t first = 0;
    uint32_t count = 0;
};

struct AutoFrameDefinition {
    std::string name;
    std::vector<AutoVariableDefinition> variables;
    uint32_t slotCount = 0;
};

struct ZetResource {
    std::string name;
    std::string type;
    std::string format;
    std::string value;
};

// Scrambling of the stored code: plain = stored ^ key, then
// key = key + stored + addend (mod 256). Shared with whatever writes zet files.
constexpr uint8_t kZetCodeInitialKey = 0x5A;
constexpr uint8_t kZetCodeKeyAddend = 0xA7;

constexpr uint32_t kZetVersion = 104000;
// Largest slot total of one static table and slot count of one frame definition.
constexpr uint64_t kMaxVariableTableSlots = uint64_t(1) << 24;
constexpr uint64_t kMaxFrameSlots = uint64_t(1) << 20;
// Longest name read back from a saved context.
constexpr uint32_t kMaxSavedName = 1048576;
// Largest scenario file: code positions are signed 32-bit offsets, so no
// scenario can be longer. A longer file is refused before it is read.
constexpr uint64_t kMaxZetFileSize = 0x7FFFFFFF;

class ZetReader {
public:
    ZetReader();
    ~ZetReader();
    ZetReader(const ZetReader&) = delete;
    ZetReader& operator=(const ZetReader&) = delete;

    // Reads the file into memory and parses it. On any failure the reader stays
    // as it was. Listeners are not told. Only a plain file of at most
    // kMaxZetFileSize bytes is read: a folder, a pipe or a device is refused
    // without waiting on it.
    bool readFile(const std::string& path);
    // readFile, then onZetLoaded of every listener in registration order.
    bool open(const std::string& path);
    // The parsing step of readFile on bytes already in memory; path and folder
    // stay as they were.
    bool readMemory(const uint8_t* data, size_t size);

    void addListener(ZetReaderEventListener* listener);

    const std::string& getPath() const { return path_; }
    const std::string& getFolder() const { return folder_; }
    std::string resolvePath(const std::string& relative) const { return folder_ + relative; }

    uint32_t getCodeSize() const { return static_cast<uint32_t>(s_.code ? s_.code->size() : 0); }
    const uint8_t* getCode() const { return s_.code && !s_.code->empty() ? s_.code->data() : nullptr; }

    uint32_t getRequiredFileCount() const { return static_cast<uint32_t>(s_.requiredFiles.size()); }
    const std::string* getRequiredFile(uint32_t i) const;

    const ZetOptionMapPtr& getOptionRoot() const { return s_.options; }
    int32_t readIntOption(const std::string& key, int32_t defaultValue) const;
    // A copy: the default is often a temporary of the caller.
    std::string readStringOption(const std::string& key, const std::string& defaultValue) const;
    ZetOptionMapPtr readMapOption(const std::string& key) const;
    ZetOptionTuplePtr readTupleOption(const std::string& key) const;

    uint32_t getSectionCount() const { return static_cast<uint32_t>(s_.sections.size()); }
    const CodeSection* getSection(uint32_t i) const;
    uint32_t findSectionOfPosition(int32_t position) const;
    uint32_t findSection(const std::string& name) const;

    uint32_t getVariableGroupCount(VariableTable table) const;
    const VariableGroup* getVariableGroup(VariableTable table, uint32_t i) const;
    int32_t findVariableGroup(VariableTable table, const std::string& name) const;
    int32_t findVariableGroupOfSlot(VariableTable table, uint32_t slot) const;
    uint32_t getVariableTotal(VariableTable table) const;

    uint32_t getAutoFrameDefinitionCount() const { return static_cast<uint32_t>(s_.frames.size()); }
    const AutoFrameDefinition* getAutoFrameDefinition(int32_t i) const;
    int32_t findAutoFrameDefinition(const std::string& name) const;

    const std::vector<CodeSection>& getExplEntries() const { return s_.expl; }

    int32_t getResourceCount() const { return static_cast<int32_t>(s_.resources.size()); }
    // A use of the resource: marked in the read check list when one is attached.
    const ZetResource* getResource(int32_t index) const;
    // Not a use: nothing is marked.
    std::string getResourceName(int32_t index) const;
    void setResourceReadCheckList(ResourceReadCheckList* list) { readCheckList_ = list; }
    int32_t findResource(const std::string& name) const;

    void writeResourceRef(nuvo::io::OutputStream& out, int32_t index) const;
    int32_t readResourceRef(nuvo::io::InputStream& in) const;
    void writeCodePosition(nuvo::io::OutputStream& out, int32_t position) const;
    int32_t readCodePosition(nuvo::io::InputStream& in) const;

    static void descrambleCode(uint8_t* data, size_t size);

private:
    struct Content {
        std::vector<std::string> requiredFiles;
        ZetOptionMapPtr options;
        std::vector<CodeSection> sections;
        std::vector<VariableGroup> groups[3];
        uint32_t totals[3] = {0, 0, 0};
        std::vector<AutoFrameDefinition> frames;
        std::vector<CodeSection> expl;
        std::shared_ptr<const std::vector<uint8_t>> code;
        std::vector<ZetResource> resources;
        std::unordered_map<std::string, int32_t> resourceIndex;
    };

    // The parts of a scenario file, as bits of what parse found.
    enum Part : unsigned {
        kPartRequiredFiles = 1u << 0,
        kPartOptions = 1u << 1,
        kPartSections = 1u << 2,
        kPartVariables = 1u << 3,
        kPartFrames = 1u << 4,
        kPartExpl = 1u << 5,
        kPartCode = 1u << 6,
        kPartResources = 1u << 7,
    };
    static bool parse(const uint8_t* data, size_t size, Content& content, unsigned& found);
    // The content that the bytes make of the current one: a part the bytes do
    // not hold stays as it was. False for bytes that are not a scenario.
    bool parseOver(const uint8_t* data, size_t size, Content& next) const;

    std::string path_;
    std::string folder_;
    Content s_;
    std::vector<ZetReaderEventListener*> listeners_;
    ResourceReadCheckList* readCheckList_ = nullptr;
};

} // namespace qel
