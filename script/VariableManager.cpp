/*
 * Keeps the script's variables and saves them by name. Static ints, flags and strings live in flat
 * arrays indexed by slot, and each scenario load resizes them. A slot with the high bit set is
 * resolved through the auto-variable manager's current frame instead. Every accessor treats
 * kNoSlot and out-of-range slots as empty: reads give 0, false or an empty string, and writes are
 * ignored. The two serializers share the same arrays and split the groups by their persistent
 * flag. Both they and the variable references store a group name plus an offset, so saved data
 * still finds its group after the slot layout moves.
 */
#include "script/VariableManager.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

#include <cstring>

namespace qel {

namespace {

// Reset, save and load all walk the tables in this fixed order. The 0 written after each table's
// groups is what ends that table's loop in loadContext, which stops at an empty name.
constexpr VariableTable kTables[3] = {VariableTable::Int, VariableTable::Flag, VariableTable::String};

// kNoSlot also has this bit set, so each accessor tests for kNoSlot before calling this.
bool isAuto(uint32_t slot)
{
    return (slot & kAutoSlotBit) != 0;
}

// Strips the marker bit, for example 0x80000005 becomes auto index 5.
uint32_t autoIndex(uint32_t slot)
{
    return slot & ~kAutoSlotBit;
}

// Any kind other than Flag or String maps to the Int table, None included.
VariableTable tableOfKind(uint32_t kind)
{
    return kind == VariableRef::Flag ? VariableTable::Flag
           : kind == VariableRef::String ? VariableTable::String
                                         : VariableTable::Int;
}

} // namespace

// ---- "Vars" record ----

bool StaticVariableSerializer::resetContext()
{
    // Clears only the groups whose persistent flag matches this serializer's, so the game and
    // system records reset independently. Strings are swapped with an empty string, which also
    // releases their storage.
    for (VariableTable table : kTables) {
        for (uint32_t i = 0; i < zetReader_->getVariableGroupCount(table); ++i) {
            const VariableGroup* g = zetReader_->getVariableGroup(table, i);
            if (g->persistent != persistent_)
                continue;
            // The bound is computed in 64 bits so first + count cannot wrap a uint32. For example,
            // first 0xFFFFFFF0 with count 32 ends at 0x100000010 instead of 0x10. Slots past the
            // end of an array are skipped.
            for (uint64_t s = g->first; s < uint64_t(g->first) + g->count; ++s) {
                if (table == VariableTable::Int && s < variables_->ints.size())
                    variables_->ints[s] = 0;
                else if (table == VariableTable::Flag && s < variables_->flags.size())
                    variables_->flags[s] = 0;
                else if (table == VariableTable::String && s < variables_->strings.size())
                    std::string().swap(variables_->strings[s]);
            }
        }
    }
    return true;
}

void StaticVariableSerializer::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, "Vars", 4);
    for (VariableTable table : kTables) {
        for (uint32_t i = 0; i < zetReader_->getVariableGroupCount(table); ++i) {
            const VariableGroup* g = zetReader_->getVariableGroup(table, i);
            // Groups without a name or with no slots are left out, because loading finds groups by
            // name and treats an empty name as the end of the table.
            if (g->persistent != persistent_ || g->name.empty() || g->count == 0)
                continue;
            nuvo::io::writeString(out, g->name);
            nuvo::io::writeInt32(out, int32_t(g->count));
            for (uint64_t s = g->first; s < uint64_t(g->first) + g->count; ++s) {
                // A slot past the end of an array is written as a default value. This keeps the
                // number of values equal to the count written before them.
                if (table == VariableTable::Int)
                    nuvo::io::writeInt32(out, s < variables_->ints.size() ? variables_->ints[s] : 0);
                else if (table == VariableTable::Flag)
                    out.writeByte(s < variables_->flags.size() && variables_->flags[s] ? 1 : 0);
                else
                    nuvo::io::writeString(out, s < variables_->strings.size() ? variables_->strings[s] : std::string());
            }
        }
        nuvo::io::writeInt32(out, 0);
    }
}

// Loads name, count and values for each group, table by table. Values are written only into groups
// that still exist with the same count. Slots not named in the record keep their current values.
bool StaticVariableSerializer::loadContext(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    // A wrong tag fails the load before any variable is touched.
    if (std::memcmp(tag, "Vars", 4) != 0)
        return false;
    for (VariableTable table : kTables) {
        for (;;) {
            std::string name = nuvo::io::readString(in, kMaxSavedName);
            if (name.empty())
                break;
            uint32_t count = nuvo::io::readUInt32(in);
            const VariableGroup* g = zetReader_->getVariableGroup(table, uint32_t(zetReader_->findVariableGroup(table, name)));
            // A group whose name is unknown or whose size changed is still read value by value, so
            // the stream stays aligned, but its values are discarded. For example, a saved "hp"
            // with 3 ints and a scenario "hp" with 4 slots gives keep false: three ints are read
            // and dropped.
            const bool keep = g && g->count == count;
            for (uint32_t k = 0; k < count; ++k) {
                // UINT64_MAX fails every size check below, so the value is read and ignored.
                const uint64_t s = keep ? uint64_t(g->first) + k : UINT64_MAX;
                if (table == VariableTable::Int) {
                    int32_t v = nuvo::io::readInt32(in);
                    if (s < variables_->ints.size())
                        variables_->ints[s] = v;
                } else if (table == VariableTable::Flag) {
                    bool v = nuvo::io::readByteChecked(in) != 0;
                    if (s < variables_->flags.size())
                        variables_->flags[s] = v;
                } else {
                    std::string v = nuvo::io::readString(in, kMaxSavedName);
                    if (s < variables_->strings.size())
                        variables_->strings[s] = std::move(v);
                }
            }
        }
    }
    return true;
}

// ---- VariableManager ----

VariableManager::VariableManager(ZetReader* zetReader)
    : zetReader_(zetReader),
      gameSerializer_(false, &static_, zetReader),
      systemSerializer_(true, &static_, zetReader),
      auto_(zetReader)
{
    // The arrays are sized before the listener is registered, and each later scenario load resizes
    // them again. Resizing keeps the values at indices that remain and fills new ones with zero.
    onZetLoaded(*zetReader_);
    zetReader_->addListener(this);
}

VariableManager::~VariableManager() = default;

void VariableManager::onZetLoaded(ZetReader& reader)
{
    static_.ints.resize(reader.getVariableTotal(VariableTable::Int), 0);
    static_.flags.resize(reader.getVariableTotal(VariableTable::Flag), 0);
    static_.strings.resize(reader.getVariableTotal(VariableTable::String));
}

int32_t VariableManager::getInt(uint32_t slot)
{
    if (slot == kNoSlot)
        return 0;
    if (isAuto(slot)) {
        AutoVariableValue* v = auto_.getSlot(autoIndex(slot));
        // An auto value only counts as an int when its kind is Int; a string value reads as 0.
        return v && v->kind == AutoVariableValue::Int ? v->intValue : 0;
    }
    return slot < static_.ints.size() ? static_.ints[slot] : 0;
}

bool VariableManager::getFlag(uint32_t slot)
{
    if (slot == kNoSlot)
        return false;
    if (isAuto(slot)) {
        AutoVariableValue* v = auto_.getSlot(autoIndex(slot));
        // Auto flags are stored as Int values, and any non-zero value reads as true.
        return v && v->kind == AutoVariableValue::Int && v->intValue != 0;
    }
    return slot < static_.flags.size() && static_.flags[slot] != 0;
}

std::string VariableManager::getString(uint32_t slot)
{
    const std::string* s = getStringStorage(slot);
    return s ? *s : std::string();
}

std::string* VariableManager::getStringStorage(uint32_t slot)
{
    if (slot == kNoSlot)
        return nullptr;
    if (isAuto(slot)) {
        AutoVariableValue* v = auto_.getSlot(autoIndex(slot));
        return v && v->kind == AutoVariableValue::String ? &v->text : nullptr;
    }
    // The pointer aims into the strings vector, so it is valid only until onZetLoaded resizes that
    // vector.
    return slot < static_.strings.size() ? &static_.strings[slot] : nullptr;
}

double VariableManager::getReal(uint32_t slot)
{
    if (slot == kNoSlot)
        return 0.0;
    // The low word comes from this slot and the high word from the next one. For example, 1.0 has
    // the bits 0x3FF0000000000000, so the slot holds 0 and slot + 1 holds 0x3FF00000. If slot + 1
    // is out of range, the high word reads as 0.
    uint64_t bits = uint64_t(uint32_t(getInt(slot))) | uint64_t(uint32_t(getInt(slot + 1))) << 32;
    double d;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy(&d, &bits, 8);
    return d;
}

void VariableManager::setInt(uint32_t slot, int32_t value)
{
    if (slot == kNoSlot)
        return;
    if (isAuto(slot)) {
        if (AutoVariableValue* v = auto_.getSlot(autoIndex(slot)))
            v->setInt(value);
        return;
    }
    if (slot < static_.ints.size())
        static_.ints[slot] = value;
}

void VariableManager::setFlag(uint32_t slot, bool value)
{
    if (slot == kNoSlot)
        return;
    if (isAuto(slot)) {
        if (AutoVariableValue* v = auto_.getSlot(autoIndex(slot)))
            v->setInt(value ? 1 : 0);
        return;
    }
    if (slot < static_.flags.size())
        static_.flags[slot] = value ? 1 : 0;
}

void VariableManager::setString(uint32_t slot, const std::string& value)
{
    if (slot == kNoSlot)
        return;
    if (isAuto(slot)) {
        if (AutoVariableValue* v = auto_.getSlot(autoIndex(slot)))
            v->setString(value);
        return;
    }
    if (slot < static_.strings.size())
        static_.strings[slot] = value;
}

void VariableManager::setReal(uint32_t slot, double value)
{
    if (slot == kNoSlot)
        return;
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // This mirrors getReal: the low word goes to slot and the high word to slot + 1.
    setInt(slot, int32_t(uint32_t(bits)));
    setInt(slot + 1, int32_t(uint32_t(bits >> 32)));
}

void VariableManager::setIntByRef(const VariableRef& ref, int32_t value)
{
    if (ref.kind == VariableRef::None)
        return;
    if (!isAuto(ref.slot)) {
        setInt(ref.slot, value);
        return;
    }
    // The frame named by the reference is selected only for this one write. The caller's frame is
    // then restored, so later unqualified auto accesses still see it.
    const uint64_t previous = auto_.getCurrentFrameId();
    auto_.selectFrame(ref.frameId);
    setInt(ref.slot, value);
    auto_.selectFrame(previous); // id 0 names no frame
}

// Writes the kind, then a place code. Place 1 is followed by a group name and offset. Place 2 is
// followed by the frame id as low and high words, the variable name and an offset. When the slot
// cannot be matched to a group or frame variable, place 0 with nothing after it is written.
void VariableManager::writeVariableRef(nuvo::io::OutputStream& out, const VariableRef& ref)
{
    nuvo::io::writeInt32(out, int32_t(ref.kind));
    if (ref.kind >= VariableRef::Int && ref.kind <= VariableRef::String) {
        if (!isAuto(ref.slot)) {
            VariableTable table = tableOfKind(ref.kind);
            const VariableGroup* g =
                zetReader_->getVariableGroup(table, uint32_t(zetReader_->findVariableGroupOfSlot(table, ref.slot)));
            if (g) {
                nuvo::io::writeInt32(out, 1);
                nuvo::io::writeString(out, g->name);
                nuvo::io::writeInt32(out, int32_t(ref.slot - g->first));
                return;
            }
        } else {
            auto [found, definition] = auto_.findFrame(ref.frameId);
            const AutoFrameDefinition* def = found ? zetReader_->getAutoFrameDefinition(definition) : nullptr;
            const uint32_t index = autoIndex(ref.slot);
            if (def) {
                for (const AutoVariableDefinition& var : def->variables) {
                    // Subtracting before comparing avoids the overflow that var.first + var.count
                    // could hit. For example, first 4 and count 3 accept index 6 and store offset
                    // 2.
                    if (index >= var.first && index - var.first < var.count) {
                        nuvo::io::writeInt32(out, 2);
                        nuvo::io::writeInt32(out, int32_t(uint32_t(ref.frameId)));
                        nuvo::io::writeInt32(out, int32_t(uint32_t(ref.frameId >> 32)));
                        nuvo::io::writeString(out, var.name);
                        nuvo::io::writeInt32(out, int32_t(index - var.first));
                        return;
                    }
                }
            }
        }
    }
    nuvo::io::writeInt32(out, 0);
}

// Reads every field of the stored place before validating anything, so the stream stays aligned
// even when the reference cannot be resolved. An unresolvable reference comes back with kind None.
VariableRef VariableManager::readVariableRef(nuvo::io::InputStream& in)
{
    const uint32_t kind = nuvo::io::readUInt32(in);
    const uint32_t place = nuvo::io::readUInt32(in);
    const bool validKind = kind >= VariableRef::Int && kind <= VariableRef::String;
    VariableRef ref;
    if (place == 1) {
        std::string name = nuvo::io::readString(in, kMaxSavedName);
        uint32_t offset = nuvo::io::readUInt32(in);
        if (!validKind)
            return ref;
        VariableTable table = tableOfKind(kind);
        const VariableGroup* g = zetReader_->getVariableGroup(table, uint32_t(zetReader_->findVariableGroup(table, name)));
        if (g) {
            ref.kind = kind;
            ref.slot = g->first + offset;
        }
    } else if (place == 2) {
        uint64_t low = nuvo::io::readUInt32(in);
        uint64_t frameId = low | uint64_t(nuvo::io::readUInt32(in)) << 32;
        std::string name = nuvo::io::readString(in, kMaxSavedName);
        uint32_t offset = nuvo::io::readUInt32(in);
        if (!validKind)
            return ref;
        // A place 2 reference resolves only if the auto manager already knows the frame id when
        // this runs.
        auto [found, definition] = auto_.findFrame(frameId);
        const AutoFrameDefinition* def = found ? zetReader_->getAutoFrameDefinition(definition) : nullptr;
        if (!def)
            return ref;
        for (const AutoVariableDefinition& var : def->variables) {
            if (var.name == name) {
                ref.kind = kind;
                // The marker bit is set again so the rebuilt slot resolves through the auto
                // frames.
                ref.slot = (var.first + offset) | kAutoSlotBit;
                ref.frameId = frameId;
                break;
            }
        }
    }
    return ref;
}

} // namespace qel
