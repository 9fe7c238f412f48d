/*
 * Assembles a zet file from a magic string, a 4-byte version and a list of tagged chunks,
 * optionally closed by an empty ENDS chunk and followed by trailing bytes. Chunks are written in
 * the order they were first requested. The variable, frame, EXPL and resource chunks are
 * placeholders that hold no payload. Their payloads are computed by payloadOf() from the builder's
 * accumulated state only when bytes() runs, so groups, frames or resources added after the chunk's
 * place is fixed still appear in it. OptionValue encodes the option tree recursively as
 * type-tagged values.
 */
#include "tools/writers/ZetBuilder.h"

#include "script/ZetReader.h"

#include <fstream>
#include <stdexcept>

namespace writers {

namespace {

void putU32(std::string& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(char(uint8_t(v >> (8 * k))));
}

// Names are NUL-terminated and carry no length prefix.
void putName(std::string& out, const std::string& name)
{
    out += name;
    out.push_back('\0');
}

} // namespace

OptionValue OptionValue::map(std::vector<std::pair<std::string, OptionValue>> pairs)
{
    OptionValue v;
    // A map starts with type byte 0 and a tuple with type byte 1. Tuple elements are stored with
    // empty keys, and encode() never writes those keys.
    v.kind_ = Kind::Map;
    v.children_ = std::move(pairs);
    return v;
}

OptionValue OptionValue::tuple(std::vector<OptionValue> elements)
{
    OptionValue v;
    v.kind_ = Kind::Tuple;
    for (auto& e : elements)
        v.children_.emplace_back(std::string(), std::move(e));
    return v;
}

OptionValue OptionValue::integer(int32_t i)
{
    OptionValue v;
    // Scalar forms are a type byte followed by a little-endian value: 2 for an integer, 3 for a
    // length-prefixed string, 4 for a resource index and 5 for a label.
    v.scalar_.push_back(char(2));
    putU32(v.scalar_, uint32_t(i));
    return v;
}

OptionValue OptionValue::string(const std::string& bytes)
{
    OptionValue v;
    v.scalar_.push_back(char(3));
    putU32(v.scalar_, uint32_t(bytes.size()));
    v.scalar_ += bytes;
    return v;
}

OptionValue OptionValue::resource(int32_t index)
{
    OptionValue v;
    v.scalar_.push_back(char(4));
    putU32(v.scalar_, uint32_t(index));
    return v;
}

OptionValue OptionValue::label(int32_t i)
{
    OptionValue v;
    v.scalar_.push_back(char(5));
    putU32(v.scalar_, uint32_t(i));
    return v;
}

OptionValue OptionValue::raw(uint8_t type, const std::string& bytes)
{
    OptionValue v;
    v.scalar_.push_back(char(type));
    v.scalar_ += bytes;
    return v;
}

OptionValue OptionValue::rawBytes(const std::string& bytes)
{
    OptionValue v;
    v.scalar_ = bytes;
    return v;
}

OptionValue& OptionValue::add(const std::string& key, OptionValue value)
{
    children_.emplace_back(key, std::move(value));
    return *this;
}

OptionValue& OptionValue::add(OptionValue value)
{
    children_.emplace_back(std::string(), std::move(value));
    return *this;
}

std::string OptionValue::encode() const
{
    // A default-constructed value is a scalar with no bytes, so it encodes to nothing.
    if (kind_ == Kind::Scalar)
        return scalar_;
    std::string out;
    out.push_back(char(kind_ == Kind::Map ? 0 : 1));
    putU32(out, uint32_t(children_.size()));
    for (const auto& [key, value] : children_) {
        if (kind_ == Kind::Map) {
            // Only map entries carry a key, written as a 4-byte length followed by the key bytes
            // with no NUL.
            putU32(out, uint32_t(key.size()));
            out += key;
        }
        out += value.encode();
    }
    return out;
}

std::string ZetBuilder::scramble(const std::string& plain)
{
    std::string out(plain.size(), '\0');
    uint8_t key = qel::kZetCodeInitialKey;
    for (size_t i = 0; i < plain.size(); ++i) {
        // Each stored byte is the plain byte XORed with the running key. The key then advances by
        // the stored byte plus the addend, modulo 256, so a reader can rebuild the key from the
        // stored bytes alone.
        uint8_t stored = uint8_t(plain[i]) ^ key;
        out[i] = char(stored);
        key = uint8_t(key + stored + qel::kZetCodeKeyAddend);
    }
    return out;
}

ZetBuilder& ZetBuilder::requiredFiles(std::vector<std::string> names)
{
    std::string p;
    putU32(p, uint32_t(names.size()));
    for (const auto& n : names)
        putName(p, n);
    return rawChunk("RTFC", p);
}

ZetBuilder& ZetBuilder::options(const OptionValue& root)
{
    return rawChunk("OPTN", root.encode());
}

ZetBuilder& ZetBuilder::sections(std::vector<std::pair<std::string, uint32_t>> list)
{
    std::string p;
    putU32(p, uint32_t(list.size()));
    for (const auto& [name, start] : list) {
        putName(p, name);
        putU32(p, start);
    }
    return rawChunk("CZIT", p);
}

ZetBuilder& ZetBuilder::code(const std::string& plain)
{
    return rawChunk("CODE", scramble(plain));
}

void ZetBuilder::ensureChunk(Pending which, const char* tag)
{
    // Allows only one chunk of each placeholder kind, and its position is fixed by the first call
    // that needs it.
    for (const Chunk& c : chunks_)
        if (c.pending == which)
            return;
    chunks_.push_back(Chunk{tag, {}, std::nullopt, which});
}

uint32_t ZetBuilder::group(Table table, const std::string& name, uint32_t count, bool persistent,
                           std::optional<uint32_t> firstOverride)
{
    ensureChunk(Pending::Vars, "VARS");
    // The table's total grows by count even when firstOverride is given. Example: int groups of 3
    // and 2 slots get first slots 0 and 3, so the total becomes 5; a later group of 2 with
    // override 10 returns 10 and raises the total to 7.
    uint32_t first = firstOverride ? *firstOverride : uint32_t(totals_[table]);
    groups_[table].push_back(Group{name, persistent, first, count});
    totals_[table] += count;
    return first;
}

ZetBuilder& ZetBuilder::emptyVariables()
{
    ensureChunk(Pending::Vars, "VARS");
    return *this;
}

FrameInfo ZetBuilder::frame(const std::string& name, std::vector<FrameMember> members)
{
    ensureChunk(Pending::Vara, "VARA");
    FrameInfo info;
    info.index = int32_t(frames_.size());
    uint32_t next = 0;
    for (FrameMember& m : members) {
        // Members without a first slot continue from the end of the previous member. Example:
        // counts 2, 3 (first 10) and 1 give first slots 0, 10 and 13, slot values 0x80000000,
        // 0x8000000A and 0x8000000D, and a slotCount of 14.
        if (!m.first)
            m.first = next;
        next = *m.first + m.count;
        info.slots.push_back(0x80000000u | *m.first);
        info.slotCount = std::max(info.slotCount, next);
    }
    frames_.push_back(Frame{name, std::move(members)});
    return info;
}

ZetBuilder& ZetBuilder::frameMemberKindOverride(int32_t frame, size_t member, uint8_t kind)
{
    // Uses at(), so an unknown frame or member index throws std::out_of_range.
    frames_.at(size_t(frame)).members.at(member).kind = kind;
    return *this;
}

ZetBuilder& ZetBuilder::expl(const std::string& name, uint32_t value)
{
    ensureChunk(Pending::Expl, "EXPL");
    expl_.emplace_back(name, value);
    return *this;
}

int32_t ZetBuilder::resource(const std::string& name, const std::string& type, const std::string& format,
                             const std::string& value)
{
    ensureChunk(Pending::Resr, "RESR");
    resources_.push_back(Resource{name, type, format, value});
    // Resources are numbered from 0 in the order they are added; that number is what
    // OptionValue::resource refers to.
    return int32_t(resources_.size() - 1);
}

int32_t ZetBuilder::imageFile(const std::string& name, const std::string& format, const std::string& file,
                              uint32_t number)
{
    std::string v = file;
    // An image value is the file name, a NUL, then the 4-byte number. A hob video value is the
    // archive, a NUL and the path, with no NUL after the path.
    v.push_back('\0');
    putU32(v, number);
    return resource(name, "image", format, v);
}

int32_t ZetBuilder::videoFile(const std::string& name, const std::string& format, const std::string& file)
{
    return resource(name, "video", format, file);
}

int32_t ZetBuilder::audioFile(const std::string& name, const std::string& format, const std::string& file)
{
    return resource(name, "audio", format, file);
}

int32_t ZetBuilder::hobVideo(const std::string& name, const std::string& archive, const std::string& path)
{
    std::string v = archive;
    v.push_back('\0');
    v += path;
    return resource(name, "video", "file-hob", v);
}

ZetBuilder& ZetBuilder::rawChunk(const std::string& tag, const std::string& payload,
                                 std::optional<uint32_t> declaredSize)
{
    // declaredSize lets the chunk's size field disagree with its actual payload.
    chunks_.push_back(Chunk{tag, payload, declaredSize, Pending::None});
    return *this;
}

std::string ZetBuilder::payloadOf(const Chunk& c) const
{
    std::string p;
    switch (c.pending) {
    case Pending::None:
        return c.payload;
    case Pending::Vars:
        // Writes the tables in Int, Flag, String order. Each table has a count followed by its
        // groups, and an empty table still writes its zero count.
        for (const auto& table : groups_) {
            putU32(p, uint32_t(table.size()));
            for (const Group& g : table) {
                putName(p, g.name);
                p.push_back(char(g.persistent ? 1 : 0));
                putU32(p, g.first);
                putU32(p, g.count);
            }
        }
        return p;
    case Pending::Vara:
        putU32(p, uint32_t(frames_.size()));
        for (const Frame& f : frames_) {
            putName(p, f.name);
            putU32(p, uint32_t(f.members.size()));
            for (const FrameMember& m : f.members) {
                putName(p, m.name);
                p.push_back(char(m.kind));
                // frame() always fills in first, so the value 0 is reached only by members that
                // were never given a slot there.
                putU32(p, m.first.value_or(0));
                putU32(p, m.count);
            }
        }
        return p;
    case Pending::Expl:
        putU32(p, uint32_t(expl_.size()));
        for (const auto& [name, value] : expl_) {
            putName(p, name);
            putU32(p, value);
        }
        return p;
    case Pending::Resr:
        putU32(p, uint32_t(resources_.size()));
        for (const Resource& r : resources_) {
            putName(p, r.name);
            putName(p, r.type);
            putName(p, r.format);
            putU32(p, uint32_t(r.value.size()));
            p += r.value;
        }
        return p;
    }
    return p;
}

void ZetBuilder::appendChunk(std::string& out, const std::string& tag, const std::string& payload,
                             std::optional<uint32_t> declaredSize)
{
    // A tag shorter than four characters is written short and a longer one is cut to four, so the
    // chunk layout depends on tags being exactly four bytes.
    out += tag.substr(0, 4);
    putU32(out, declaredSize.value_or(uint32_t(payload.size())));
    out += payload;
}

std::string ZetBuilder::bytes() const
{
    std::string out = magic_;
    putU32(out, version_);
    for (const Chunk& c : chunks_)
        appendChunk(out, c.tag, payloadOf(c), c.declaredSize);
    // ENDS is written with size 0 unless omitEnds() was called, and it always comes after every
    // chunk.
    if (ends_)
        appendChunk(out, "ENDS", std::string());
    out += trailing_;
    return out;
}

std::filesystem::path ZetBuilder::write(const std::filesystem::path& folder, const std::string& name) const
{
    std::filesystem::path p = folder / name;
    // This overload of create_directories throws std::filesystem::error on failure, so write()
    // throws before opening the file.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    const std::string data = bytes();
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p;
}

} // namespace writers
