/*
 * Parses a chunked binary scenario file and answers queries on what it read. The file starts with
 * "ZET5" and a version, followed by tag/length/payload chunks up to "ENDS". Each payload is walked
 * by its own bounds-checking Cursor, whose helpers throw ParseError; parse turns that into false.
 * parseOver lays the parsed parts over the current content, so a part missing from the file keeps
 * its old value, and then checks that code sections fit the merged code. readFile and readMemory
 * replace s_ only after every step succeeds. The accessors read s_, and the save/restore helpers
 * encode resources by name and code positions as a section-relative offset checked against nearby
 * code bytes.
 */
#include "script/ZetReader.h"

#include "compat/windows.h"
#include "script/ResourceReadCheckList.h"

#include "platform/io/FileInputStream.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/io/Path.h"
#include "script/ScriptError.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

// Thrown by every parse helper on malformed bytes and caught only in ZetReader::parse, which
// returns false for it.
struct ParseError {};

// Walks a chunk payload; every read checks the bytes left.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : p_(data), left_(size) {}

    size_t left() const { return left_; }

    uint8_t byte()
    {
        need(1);
        --left_;
        return *p_++;
    }

    uint32_t u32()
    {
        need(4);
        // Little-endian: the bytes 01 02 03 04 give 0x04030201.
        uint32_t v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        left_ -= 4;
        return v;
    }

    // A NUL-terminated name; the NUL is consumed.
    std::string name()
    {
        // need(1) refuses an empty rest before memchr, and a name with no NUL anywhere in the rest
        // of the payload is refused instead of being read past the end.
        need(1);
        const void* nul = std::memchr(p_, 0, left_);
        if (!nul)
            throw ParseError();
        size_t n = static_cast<const uint8_t*>(nul) - p_;
        std::string s(reinterpret_cast<const char*>(p_), n);
        // n + 1 also steps over the NUL, which memchr found inside the remaining bytes, so this
        // cannot pass the end.
        p_ += n + 1;
        left_ -= n + 1;
        return s;
    }

    // Returns where the skipped bytes begin, so parse can keep a pointer to a chunk's payload
    // while the file cursor moves on.
    const uint8_t* skip(size_t n)
    {
        need(n);
        const uint8_t* at = p_;
        p_ += n;
        left_ -= n;
        return at;
    }

    std::string bytes(uint32_t n)
    {
        need(n);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }

    // A count of entries each taking at least minSize bytes; refused when the
    // bytes left cannot hold them.
    uint32_t count(size_t minSize)
    {
        uint32_t n = u32();
        // Division instead of n * minSize cannot overflow: with 20 bytes left and minSize 5 at
        // most 4 entries fit, so a count of 5 throws before any reserve allocates for it.
        if (n > left_ / minSize)
            throw ParseError();
        return n;
    }

private:
    void need(size_t n) const
    {
        if (n > left_)
            throw ParseError();
    }

    const uint8_t* p_;
    size_t left_;
};

uint32_t tagOf(const char* t)
{
    // Same byte order as Cursor::u32, so tagOf("ENDS") equals the u32 read from the bytes
    // 'E','N','D','S'.
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

ZetOptionPtr readOptionValue(Cursor& c, int depth)
{
    // The root is read at depth 1, and nesting deeper than kMaxOptionDepth throws, which bounds
    // the recursion.
    if (depth > kMaxOptionDepth)
        throw ParseError();
    // The first byte is the value's type; scalars follow as a 4-byte value, strings as a u32
    // length and that many bytes.
    switch (c.byte()) {
    case uint8_t(ZetOptionType::Map): {
        // A pair takes at least a 4-byte key length and a type byte.
        uint32_t n = c.count(5);
        auto map = std::make_shared<ZetOptionMap>();
        for (uint32_t i = 0; i < n; ++i) {
            std::string key = c.bytes(c.u32());
            ZetOptionPtr value = readOptionValue(c, depth + 1);
            map->insert(std::move(key), std::move(value));
        }
        return map;
    }
    case uint8_t(ZetOptionType::Tuple): {
        // Each element takes at least its own type byte.
        uint32_t n = c.count(1);
        auto tuple = std::make_shared<ZetOptionTuple>();
        tuple->reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            tuple->append(readOptionValue(c, depth + 1));
        return tuple;
    }
    case uint8_t(ZetOptionType::Integer):
        // The u32 is reinterpreted as signed, so the bytes FF FF FF FF read as -1.
        return std::make_shared<ZetOptionInteger>(static_cast<int32_t>(c.u32()));
    case uint8_t(ZetOptionType::String):
        return std::make_shared<ZetOptionString>(c.bytes(c.u32()));
    case uint8_t(ZetOptionType::Resource):
        return std::make_shared<ZetOptionResource>(static_cast<int32_t>(c.u32()));
    case uint8_t(ZetOptionType::Label):
        return std::make_shared<ZetOptionLabel>(static_cast<int32_t>(c.u32()));
    default:
        throw ParseError();
    }
}

std::vector<std::string> parseRequiredFiles(Cursor& c)
{
    std::vector<std::string> files;
    // Each name takes at least its NUL, hence a minimum size of 1.
    uint32_t n = c.count(1);
    files.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        files.push_back(c.name());
    return files;
}

// "CZIT" and "EXPL" share the shape {name; u32}.
std::vector<CodeSection> parseNamedValues(Cursor& c)
{
    std::vector<CodeSection> entries;
    // Each entry takes at least a NUL and a 4-byte value.
    uint32_t n = c.count(5);
    entries.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        CodeSection s;
        s.name = c.name();
        s.start = c.u32();
        entries.push_back(std::move(s));
    }
    return entries;
}

std::vector<VariableGroup> parseVariableTable(Cursor& c, uint32_t& total)
{
    std::vector<VariableGroup> groups;
    // An entry takes at least 10 bytes: a NUL, the persistent byte and two u32 fields.
    uint32_t n = c.count(10);
    groups.reserve(n);
    // 64-bit, so the sum of counts cannot wrap before it is checked against the limit.
    uint64_t running = 0;
    for (uint32_t i = 0; i < n; ++i) {
        VariableGroup g;
        g.name = c.name();
        g.persistent = c.byte() != 0;
        g.first = c.u32();
        g.count = c.u32();
        // Groups must be contiguous and in order: counts 3 and 2 need firsts 0 and 3, which gives
        // a total of 5. findVariableGroupOfSlot depends on this ordering.
        if (g.first != running)
            throw ParseError();
        running += g.count;
        if (running > kMaxVariableTableSlots)
            throw ParseError();
        groups.push_back(std::move(g));
    }
    // Fits in 32 bits because running never exceeds kMaxVariableTableSlots.
    total = static_cast<uint32_t>(running);
    return groups;
}

std::vector<AutoFrameDefinition> parseFrames(Cursor& c)
{
    std::vector<AutoFrameDefinition> frames;
    uint32_t n = c.count(5);
    frames.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        AutoFrameDefinition f;
        f.name = c.name();
        // Unlike static groups, the variables of a frame may leave gaps or overlap.
        uint32_t m = c.count(10);
        f.variables.reserve(m);
        uint64_t slots = 0;
        for (uint32_t j = 0; j < m; ++j) {
            AutoVariableDefinition v;
            v.name = c.name();
            v.kind = c.byte();
            if (v.kind > 1)
                throw ParseError();
            v.first = c.u32();
            v.count = c.u32();
            // slotCount is the highest end of any variable: {first 0, count 2} and {first 5, count
            // 1} give 6. The 64-bit sum cannot wrap.
            slots = std::max(slots, uint64_t(v.first) + v.count);
            f.variables.push_back(std::move(v));
        }
        if (slots > kMaxFrameSlots)
            throw ParseError();
        f.slotCount = static_cast<uint32_t>(slots);
        frames.push_back(std::move(f));
    }
    return frames;
}

void parseResources(Cursor& c, std::vector<ZetResource>& resources,
                    std::unordered_map<std::string, int32_t>& index)
{
    // Both outputs start empty, so a RESR chunk replaces any resources read from an earlier chunk
    // of the same parse.
    resources.clear();
    index.clear();
    // Each entry takes at least three NULs and a 4-byte length.
    uint32_t n = c.count(7);
    resources.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        ZetResource r;
        r.name = c.name();
        r.type = c.name();
        r.format = c.name();
        r.value = c.bytes(c.u32());
        resources.push_back(std::move(r));
    }
    // The index is built after all entries are read, so each value is that entry's position.
    // emplace keeps the first of duplicate names, so findResource returns the earliest one.
    for (size_t i = 0; i < resources.size(); ++i)
        index.emplace(resources[i].name, static_cast<int32_t>(i));
}

// The whole file in memory; false when it cannot be opened or read, is not
// a plain file (a pipe would never end, nor would a device such as
// /dev/zero) or is longer than any scenario can be.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Checked before opening, so a folder or device is refused without being opened or read.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    nuvo::io::FileInputStream in(path);
    if (!in.isOpen())
        return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(in.handle().get(), &high);
    // A real size can have INVALID_FILE_SIZE as its low word, so only a set last error means
    // failure.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return false;
    // The full 64-bit size from both halves is compared.
    if ((uint64_t(high) << 32 | low) > kMaxZetFileSize)
        return false;
    try {
        // Reads 64 KiB blocks until read returns 0: the buffer grows by a block and then shrinks
        // back to what was read.
        constexpr uint32_t kBlock = 1u << 16;
        for (;;) {
            size_t at = bytes.size();
            // A file that grows while it is read is held to the same limit.
            if (at > kMaxZetFileSize)
                return false;
            bytes.resize(at + kBlock);
            uint32_t n = in.read(bytes.data() + at, kBlock);
            bytes.resize(at + n);
            if (n == 0)
                return true;
        }
    } catch (const nuvo::io::IOException&) {
        return false;
    }
}

} // namespace

ZetReader::ZetReader() = default;
ZetReader::~ZetReader() = default;

void ZetReader::descrambleCode(uint8_t* data, size_t size)
{
    // Each key depends on every earlier stored byte, so descrambling must start at offset 0 and
    // cover the whole payload exactly once.
    uint8_t key = kZetCodeInitialKey;
    for (size_t i = 0; i < size; ++i) {
        // The key advances by the scrambled byte, not the plain one, so it is saved before being
        // overwritten in place.
        uint8_t stored = data[i];
        data[i] = stored ^ key;
        key = static_cast<uint8_t>(key + stored + kZetCodeKeyAddend);
    }
}

bool ZetReader::parse(const uint8_t* data, size_t size, Content& s, unsigned& found)
{
    // Reset so the bits tell only what this call found.
    found = 0;
    try {
        Cursor file(data, size);
        if (file.left() < 4 || std::memcmp(data, "ZET5", 4) != 0)
            return false;
        file.skip(4);
        // Only this exact version is accepted.
        if (file.u32() != kZetVersion)
            return false;
        for (;;) {
            // The length of ENDS is read but no payload after it is consumed, and bytes after ENDS
            // are ignored. Bytes that end before ENDS make u32 throw, and the file is refused.
            uint32_t tag = file.u32();
            uint32_t n = file.u32();
            if (tag == tagOf("ENDS"))
                break;
            // The payload must lie inside the file before anything is made of it.
            if (n > file.left())
                return false;
            const uint8_t* payload = file.skip(n);
            // A cursor limited to this payload keeps a helper from reading into the next chunk.
            // Unread bytes at the end of a payload and chunks with unknown tags are passed over,
            // and a repeated tag replaces the earlier value.
            Cursor c(payload, n);
            if (tag == tagOf("RTFC")) {
                s.requiredFiles = parseRequiredFiles(c);
                found |= kPartRequiredFiles;
            } else if (tag == tagOf("OPTN")) {
                ZetOptionPtr root = readOptionValue(c, 1);
                auto map = std::dynamic_pointer_cast<const ZetOptionMap>(root);
                // A root value of any type other than a map refuses the whole file.
                if (!map)
                    return false;
                s.options = std::move(map);
                found |= kPartOptions;
            } else if (tag == tagOf("CZIT")) {
                s.sections = parseNamedValues(c);
                found |= kPartSections;
            } else if (tag == tagOf("VARS")) {
                for (int t = 0; t < 3; ++t)
                    s.groups[t] = parseVariableTable(c, s.totals[t]);
                found |= kPartVariables;
            } else if (tag == tagOf("VARA")) {
                s.frames = parseFrames(c);
                found |= kPartFrames;
            } else if (tag == tagOf("EXPL")) {
                s.expl = parseNamedValues(c);
                found |= kPartExpl;
            } else if (tag == tagOf("CODE")) {
                // Copied out of the const input before descrambling. Shared ownership lets
                // parseOver carry the previous code over without copying it.
                auto code = std::make_shared<std::vector<uint8_t>>(payload, payload + n);
                descrambleCode(code->data(), code->size());
                s.code = std::move(code);
                found |= kPartCode;
            } else if (tag == tagOf("RESR")) {
                parseResources(c, s.resources, s.resourceIndex);
                found |= kPartResources;
            }
        }
        return true;
    } catch (const ParseError&) {
        return false;
    }
}

bool ZetReader::parseOver(const uint8_t* data, size_t size, Content& next) const
{
    // Starts empty so nothing stale is left from an earlier use of next.
    next = Content();
    unsigned found = 0;
    if (!parse(data, size, next, found))
        return false;
    // Parts not found are taken from the current content: a file holding only CODE keeps the
    // earlier options, sections, tables and resources.
    if (!(found & kPartRequiredFiles))
        next.requiredFiles = s_.requiredFiles;
    if (!(found & kPartOptions))
        next.options = s_.options;
    if (!(found & kPartSections))
        next.sections = s_.sections;
    if (!(found & kPartVariables)) {
        for (int t = 0; t < 3; ++t) {
            next.groups[t] = s_.groups[t];
            next.totals[t] = s_.totals[t];
        }
    }
    if (!(found & kPartFrames))
        next.frames = s_.frames;
    if (!(found & kPartExpl))
        next.expl = s_.expl;
    if (!(found & kPartCode))
        next.code = s_.code;
    if (!(found & kPartResources)) {
        next.resources = s_.resources;
        next.resourceIndex = s_.resourceIndex;
    }
    // Sections must be ordered and lie within the code.
    const uint32_t codeSize = next.code ? static_cast<uint32_t>(next.code->size()) : 0;
    uint32_t previous = 0;
    for (const CodeSection& section : next.sections) {
        if (section.start < previous || section.start > codeSize)
            return false;
        previous = section.start;
    }
    return true;
}

} // namespace qel

namespace qel {

bool ZetReader::readMemory(const uint8_t* data, size_t size)
{
    Content next;
    if (!parseOver(data, size, next))
        return false;
    // s_ changes only after a successful parse; path and folder stay as they were.
    s_ = std::move(next);
    return true;
}

bool ZetReader::open(const std::string& path)
{
    if (!readFile(path))
        return false;
    // Listeners are called only after a successful read, in the order they were added.
    for (ZetReaderEventListener* listener : listeners_)
        listener->onZetLoaded(*this);
    return true;
}

void ZetReader::addListener(ZetReaderEventListener* listener)
{
    // The pointer is stored, not owned; adding the same listener twice calls it twice.
    listeners_.push_back(listener);
}

const std::string* ZetReader::getRequiredFile(uint32_t i) const
{
    return i < s_.requiredFiles.size() ? &s_.requiredFiles[i] : nullptr;
}

int32_t ZetReader::readIntOption(const std::string& key, int32_t defaultValue) const
{
    return qel::readIntOption(s_.options, key, defaultValue);
}

std::string ZetReader::readStringOption(const std::string& key, const std::string& defaultValue) const
{
    if (!s_.options)
        return defaultValue;
    // A value of a type other than string gives the default.
    auto value = std::dynamic_pointer_cast<const ZetOptionString>(s_.options->findChild(key));
    return value ? value->getValue() : defaultValue;
}

ZetOptionMapPtr ZetReader::readMapOption(const std::string& key) const
{
    return s_.options ? std::dynamic_pointer_cast<const ZetOptionMap>(s_.options->findChild(key))
                      : ZetOptionMapPtr();
}

ZetOptionTuplePtr ZetReader::readTupleOption(const std::string& key) const
{
    return s_.options ? std::dynamic_pointer_cast<const ZetOptionTuple>(s_.options->findChild(key))
                      : ZetOptionTuplePtr();
}

const CodeSection* ZetReader::getSection(uint32_t i) const
{
    return i < s_.sections.size() ? &s_.sections[i] : nullptr;
}

uint32_t ZetReader::findSectionOfPosition(int32_t position) const
{
    const uint32_t count = getSectionCount();
    // Returns the section holding position, or the section count when none does. With starts 0 and
    // 40 and 100 bytes of code: 39 gives 0, 40 and 99 give 1, and -1 and 100 give 2.
    if (position < 0 || count == 0 || int64_t(position) < int64_t(s_.sections[0].start))
        return count;
    for (uint32_t i = 1; i < count; ++i)
        if (int64_t(position) < int64_t(s_.sections[i].start))
            return i - 1;
    return uint32_t(position) < getCodeSize() ? count - 1 : count;
}

uint32_t ZetReader::findSection(const std::string& name) const
{
    for (uint32_t i = 0; i < s_.sections.size(); ++i)
        if (s_.sections[i].name == name)
            return i;
    return getSectionCount();
}

uint32_t ZetReader::getVariableGroupCount(VariableTable table) const
{
    // The enumerators 0 to 2 index the three arrays directly.
    return static_cast<uint32_t>(s_.groups[int(table)].size());
}

const VariableGroup* ZetReader::getVariableGroup(VariableTable table, uint32_t i) const
{
    const auto& groups = s_.groups[int(table)];
    return i < groups.size() ? &groups[i] : nullptr;
}

int32_t ZetReader::findVariableGroup(VariableTable table, const std::string& name) const
{
    const auto& groups = s_.groups[int(table)];
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t ZetReader::findVariableGroupOfSlot(VariableTable table, uint32_t slot) const
{
    const auto& groups = s_.groups[int(table)];
    // Groups are contiguous and ordered by first slot: find the last one starting at or before slot.
    auto it = std::upper_bound(groups.begin(), groups.end(), slot,
                               [](uint32_t v, const VariableGroup& g) { return v < g.first; });
    // Stepping back over count-0 groups that share a start reaches the group that may hold the
    // slot. With groups {0,3},{3,0},{3,2}, slot 3 gives 2. With {0,3},{3,0} it gives -1, and so
    // does any slot at or past the total.
    while (it != groups.begin()) {
        --it;
        if (slot < uint64_t(it->first) + it->count)
            return static_cast<int32_t>(it - groups.begin());
        if (it->count != 0)
            break;
    }
    return -1;
}

uint32_t ZetReader::getVariableTotal(VariableTable table) const
{
    return s_.totals[int(table)];
}

const AutoFrameDefinition* ZetReader::getAutoFrameDefinition(int32_t i) const
{
    return i >= 0 && size_t(i) < s_.frames.size() ? &s_.frames[i] : nullptr;
}

int32_t ZetReader::findAutoFrameDefinition(const std::string& name) const
{
    for (size_t i = 0; i < s_.frames.size(); ++i)
        if (s_.frames[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

const ZetResource* ZetReader::getResource(int32_t index) const
{
    if (index < 0 || index >= getResourceCount())
        return nullptr;
    // The index is checked first, so only valid indices are marked.
    if (readCheckList_)
        readCheckList_->noteRead(index);
    return &s_.resources[index];
}

std::string ZetReader::getResourceName(int32_t index) const
{
    return index >= 0 && index < getResourceCount() ? s_.resources[index].name : std::string();
}

int32_t ZetReader::findResource(const std::string& name) const
{
    // An empty name never matches, which readResourceRef relies on to read an empty name as no
    // resource.
    if (name.empty())
        return -1;
    auto it = s_.resourceIndex.find(name);
    return it == s_.resourceIndex.end() ? -1 : it->second;
}

bool ZetReader::readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The whole file is read and parsed, and the folder resolved, before anything is committed, so
    // a failure leaves path, folder and content untouched.
    if (!readWholeFile(path, bytes))
        return false;
    Content next;
    if (!parseOver(bytes.data(), bytes.size(), next))
        return false;
    std::string folder = nuvo::io::getFullPathDirectory(path);
    if (folder.empty()) {
        // Only this failure is reported; the others just return false.
        reportScriptError("Cannot get full-path name of the ZET file. An error occured in opening the ZET file.");
        return false;
    }
    s_ = std::move(next);
    path_ = path;
    folder_ = std::move(folder);
    return true;
}

void ZetReader::writeResourceRef(nuvo::io::OutputStream& out, int32_t index) const
{
    // Saved by name, so a save still resolves when the resource table is reordered. An invalid
    // index writes an empty name, which reads back as -1.
    nuvo::io::writeString(out, getResourceName(index));
}

int32_t ZetReader::readResourceRef(nuvo::io::InputStream& in) const
{
    std::string name = nuvo::io::readString(in, kMaxSavedName);
    if (name.empty())
        return -1;
    int32_t index = findResource(name);
    // A name absent from the current resources refuses the save.
    if (index < 0)
        throw nuvo::io::IOFormatException();
    return index;
}

void ZetReader::writeCodePosition(nuvo::io::OutputStream& out, int32_t position) const
{
    uint32_t i = findSectionOfPosition(position);
    // A position outside every section is saved as an empty name, the raw position and two zero
    // counts with no bytes, so -1 round-trips to -1.
    if (i == getSectionCount()) {
        nuvo::io::writeString(out, std::string());
        nuvo::io::writeInt32(out, position);
        nuvo::io::writeInt32(out, 0);
        nuvo::io::writeInt32(out, 0);
        return;
    }
    const CodeSection& section = s_.sections[i];
    uint32_t end = i + 1 < getSectionCount() ? s_.sections[i + 1].start : getCodeSize();
    // Layout: name, offset in the section, bytes before (at most 2), bytes after (at most 4), then
    // those code bytes. With a section start of 40, the next at 50 and position 48: offset 8,
    // before 2, after 2, bytes 46 to 49.
    uint32_t offset = uint32_t(position) - section.start;
    uint32_t before = std::min<uint32_t>(2, offset);
    uint32_t after = std::min<uint32_t>(4, end - uint32_t(position));
    nuvo::io::writeString(out, section.name);
    nuvo::io::writeInt32(out, int32_t(offset));
    nuvo::io::writeInt32(out, int32_t(before));
    nuvo::io::writeInt32(out, int32_t(after));
    nuvo::io::writeBytes(out, getCode() + position - before, before + after);
}

int32_t ZetReader::readCodePosition(nuvo::io::InputStream& in) const
{
    std::string name = nuvo::io::readString(in, kMaxSavedName);
    uint32_t offset = nuvo::io::readUInt32(in);
    uint32_t before = nuvo::io::readUInt32(in);
    uint32_t after = nuvo::io::readUInt32(in);
    // Without a name, the offset is the raw signed position.
    int64_t position = int32_t(offset);
    if (!name.empty()) {
        uint32_t i = findSection(name);
        if (i == getSectionCount())
            throw nuvo::io::IOFormatException();
        position = int64_t(s_.sections[i].start) + offset;
    }
    // The marker for no position, accepted without checking any bytes.
    if (position == -1)
        return -1;
    const int64_t size = getCodeSize();
    // Only the code bounds are checked, not the section's own end. before and after are limited to
    // what writeCodePosition can produce.
    if (position < 0 || position >= size || before > 2 || after > 4 || position - before < 0 ||
        position + after > size)
        throw nuvo::io::IOFormatException();
    const uint8_t* code = getCode();
    // The saved bytes must equal the current code around the position, so a save made against
    // different code is refused.
    for (uint32_t k = 0; k < before + after; ++k) {
        int b = in.readByte();
        if (b != code[position - before + k])
            throw nuvo::io::IOFormatException();
    }
    return static_cast<int32_t>(position);
}

} // namespace qel
