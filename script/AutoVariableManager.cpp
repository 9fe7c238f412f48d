/*
 * Keeps a stack of auto-variable frames, each holding the value slots of one frame definition read
 * through the ZetReader, with one frame selected for slot access. enterFrame pushes and selects a
 * new frame with the next id, leaveFrame pops only when the definition matches the top, and
 * selectFrame and selectTop move the selection that getSlot reads from. The stack is part of the
 * game context: saveContext writes each frame by definition and variable names, and loadContext
 * rebuilds it by looking those names up again. The slot layout can therefore change between save
 * and load, as long as names, kinds and counts still match.
 */
#include "script/AutoVariableManager.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ScriptError.h"
#include "script/ZetReader.h"

namespace qel {

namespace {

// Written after the "VarA" tag; loadContext rejects any other version.
constexpr uint32_t kVarAVersion = 1;

const char kLeaveEmpty[] = "Auto variable stack is empty. Failed to leave frame.\n"
                           "Please check the scenario files.\n"
                           "The scenario file may have lost saved game data compatibility.";
const char kLeaveInconsistent[] = "Auto variable stack has lost consistency. Failed to leave frame.\n"
                                  "Please check the scenario files.\n"
                                  "The scenario file may have lost saved game data compatibility.";
const char kAccessEmpty[] = "Auto variable stack is empty. Failed to access to the auto variable.\n"
                            "Please check the scenario files.\n"
                            "The scenario file may have lost saved game data compatibility.";
const char kOutOfRange[] = "Auto variable reference out of range.\n"
                           "Please check the scenario files.\n"
                           "The scenario file may have lost saved game data compatibility.";
const char kFrameTooLarge[] = "Auto variable frame is too large. An empty frame was entered.\n"
                              "Please check the scenario files.";

// Writes the low 32 bits first, then the high 32 bits; readU64 reads them back in the same order.
void writeU64(nuvo::io::OutputStream& out, uint64_t v)
{
    nuvo::io::writeInt32(out, int32_t(uint32_t(v)));
    nuvo::io::writeInt32(out, int32_t(uint32_t(v >> 32)));
}

// Reassembles the low half, then the high half; for example, low 5 and high 1 give 4294967301.
uint64_t readU64(nuvo::io::InputStream& in)
{
    uint64_t low = nuvo::io::readUInt32(in);
    uint64_t high = nuvo::io::readUInt32(in);
    return low | high << 32;
}

} // namespace

AutoVariableManager::AutoVariableManager(ZetReader* zetReader) : zetReader_(zetReader) {}

// Negative counts silently become 0. Counts over kMaxAutoFrameSlots are reported and also give an
// empty frame, but the frame is still pushed, so the later leaveFrame with the same definition
// stays paired.
void AutoVariableManager::enterFrame(int32_t definition, int32_t slotCount)
{
    if (slotCount < 0) {
        slotCount = 0;
    } else if (slotCount > kMaxAutoFrameSlots) {
        reportScriptError(kFrameTooLarge);
        slotCount = 0;
    }
    AutoVariableFrame frame;
    frame.id = nextId_;
    frame.definition = definition;
    frame.values.resize(size_t(slotCount));
    // Skips 0 when the counter wraps, since getCurrentFrameId returns 0 to mean no frame is
    // selected.
    nextId_ = nextId_ + 1 == 0 ? 1 : nextId_ + 1;
    stack_.push_back(std::move(frame));
    // A new frame always becomes the selected one, even if selectFrame had chosen an older frame.
    current_ = int64_t(stack_.size()) - 1;
}

void AutoVariableManager::leaveFrame(int32_t definition)
{
    if (stack_.empty()) {
        reportScriptError(kLeaveEmpty);
        return;
    }
    // Only the top frame can be left, and only by the definition that entered it; on a mismatch
    // the stack is left unchanged.
    if (stack_.back().definition != definition) {
        reportScriptError(kLeaveInconsistent);
        return;
    }
    stack_.pop_back();
    // Selection returns to the new top, or to -1 when the stack is now empty.
    current_ = int64_t(stack_.size()) - 1;
}

void AutoVariableManager::selectFrame(uint64_t frameId)
{
    // An id that is not on the stack leaves no frame selected, so getSlot then returns null
    // without an error.
    current_ = -1;
    for (size_t i = 0; i < stack_.size(); ++i) {
        if (stack_[i].id == frameId) {
            current_ = int64_t(i);
            return;
        }
    }
}

void AutoVariableManager::selectTop()
{
    current_ = int64_t(stack_.size()) - 1;
}

std::pair<bool, int32_t> AutoVariableManager::findFrame(uint64_t frameId) const
{
    // Searches from the bottom and returns the definition of the first frame with that id.
    for (const AutoVariableFrame& f : stack_)
        if (f.id == frameId)
            return {true, f.definition};
    return {false, -1};
}

uint64_t AutoVariableManager::getCurrentFrameId() const
{
    return current_ >= 0 ? stack_[size_t(current_)].id : 0;
}

const AutoVariableFrame* AutoVariableManager::getCurrentFrame() const
{
    return current_ >= 0 ? &stack_[size_t(current_)] : nullptr;
}

AutoVariableValue* AutoVariableManager::getSlot(uint32_t index)
{
    if (stack_.empty()) {
        reportScriptError(kAccessEmpty);
        return nullptr;
    }
    // No error is reported here: a stack with no frame selected, such as after selectFrame on an
    // unknown id, yields null silently.
    if (current_ < 0)
        return nullptr;
    auto& values = stack_[size_t(current_)].values;
    if (index >= values.size()) {
        reportScriptError(kOutOfRange);
        return nullptr;
    }
    return &values[index];
}

bool AutoVariableManager::resetContext()
{
    stack_.clear();
    nextId_ = 1;
    current_ = -1;
    return true;
}

void AutoVariableManager::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, "VarA", 4);
    nuvo::io::writeInt32(out, int32_t(kVarAVersion));
    writeU64(out, nextId_);
    nuvo::io::writeInt32(out, int32_t(stack_.size()));
    for (const AutoVariableFrame& frame : stack_) {
        writeU64(out, frame.id);
        // Frames are saved by definition name rather than by index, so that loading can look the
        // definition up again.
        const AutoFrameDefinition* def = zetReader_->getAutoFrameDefinition(frame.definition);
        if (!def) {
            // A frame entered without a definition: no name, no variables.
            nuvo::io::writeString(out, std::string());
            nuvo::io::writeInt32(out, 0);
            continue;
        }
        nuvo::io::writeString(out, def->name);
        nuvo::io::writeInt32(out, int32_t(def->variables.size()));
        for (const AutoVariableDefinition& var : def->variables) {
            nuvo::io::writeString(out, var.name);
            out.writeByte(var.kind);
            nuvo::io::writeInt32(out, int32_t(var.count));
            // Each variable covers count slots starting at first. Slots beyond the frame's values,
            // or holding the other kind, are written as 0 or an empty string, so the record keeps
            // its shape.
            for (uint64_t k = 0; k < var.count; ++k) {
                uint64_t slot = uint64_t(var.first) + k;
                const AutoVariableValue* v = slot < frame.values.size() ? &frame.values[slot] : nullptr;
                // Kind 0 is an integer and any other kind is a string; loadContext uses the same
                // split.
                if (var.kind == 0)
                    nuvo::io::writeInt32(out, v && v->kind == AutoVariableValue::Int ? v->intValue : 0);
                else
                    nuvo::io::writeString(out, v && v->kind == AutoVariableValue::String ? v->text : std::string());
            }
        }
    }
}

bool AutoVariableManager::loadContext(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    if (std::string(tag, 4) != "VarA" || nuvo::io::readUInt32(in) != kVarAVersion)
        return false;
    uint64_t nextId = readU64(in);
    uint32_t frameCount = nuvo::io::readUInt32(in);
    // Built aside and only moved into stack_ at the end, so any failure returns false with the
    // current stack untouched, though the stream is left part-read.
    std::vector<AutoVariableFrame> stack;
    for (uint32_t i = 0; i < frameCount; ++i) {
        AutoVariableFrame frame;
        frame.id = readU64(in);
        std::string name = nuvo::io::readString(in, kMaxSavedName);
        uint32_t varCount = nuvo::io::readUInt32(in);
        // An empty name marks a frame saved without a definition, and such a frame must have no
        // variables.
        if (name.empty()) {
            // Saved without a definition.
            if (varCount != 0)
                return false;
            stack.push_back(std::move(frame));
            continue;
        }
        frame.definition = zetReader_->findAutoFrameDefinition(name);
        const AutoFrameDefinition* def = zetReader_->getAutoFrameDefinition(frame.definition);
        if (!def)
            return false;
        // Sized by the current definition; slots of variables absent from the save keep their
        // default values.
        frame.values.resize(def->slotCount);
        for (uint32_t j = 0; j < varCount; ++j) {
            std::string varName = nuvo::io::readString(in, kMaxSavedName);
            const AutoVariableDefinition* var = nullptr;
            for (const AutoVariableDefinition& v : def->variables) {
                if (v.name == varName) {
                    var = &v;
                    break;
                }
            }
            if (!var)
                return false;
            int kind = nuvo::io::readByteChecked(in);
            // The saved kind and count must match the current definition's variable exactly;
            // otherwise the whole load fails.
            if (kind != var->kind)
                return false;
            if (nuvo::io::readUInt32(in) != var->count)
                return false;
            for (uint32_t k = 0; k < var->count; ++k) {
                AutoVariableValue& value = frame.values[size_t(var->first) + k];
                if (kind == 0)
                    value.setInt(nuvo::io::readInt32(in));
                else
                    value.setString(nuvo::io::readString(in, kMaxSavedName));
            }
        }
        stack.push_back(std::move(frame));
    }
    stack_ = std::move(stack);
    // Restores the id counter so new frames continue the saved numbering, then selects the top
    // frame, as after enterFrame.
    setNextFrameId(nextId);
    selectTop();
    return true;
}

} // namespace qel
