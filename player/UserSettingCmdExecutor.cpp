/*
 * Reads the tagged parameters of command 184, looks the key up in the setting manager and writes
 * the results into script variable slots.
 */
#include "player/UserSettingCmdExecutor.h"

namespace qel {

UserSettingCmdExecutor::UserSettingCmdExecutor(boost::shared_ptr<UserSettingManager> settings,
                                               VariableManager* variables)
    : settings_(std::move(settings)), variables_(variables)
{
}

const CommandTableEntry<UserSettingCmdExecutor>* UserSettingCmdExecutor::commandTable()
{
    static const CommandTableEntry<UserSettingCmdExecutor> table[] = {
        {184, 0, &UserSettingCmdExecutor::getUserSetting},
        {0, 1, nullptr},
    };
    return table;
}

void UserSettingCmdExecutor::getUserSetting()
{
    std::string key;
    bool hasFlag = false, hasValue = false;
    uint32_t flagSlot = 0, valueSlot = 0;
    int32_t missingValue = 0;
    // Tags run until 0xFF: 0 is the key, 1 the flag slot, 2 the value slot and 3 the fallback
    // value. An unknown tag's expression is skipped so that the reader lands on the next tag.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: key = reader_->readString(); break;
        case 1:
            flagSlot = static_cast<uint32_t>(reader_->readInt());
            hasFlag = true;
            break;
        case 2:
            valueSlot = static_cast<uint32_t>(reader_->readInt());
            hasValue = true;
            break;
        case 3: missingValue = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // An empty key or a missing manager leaves every variable untouched.
    if (key.empty() || !settings_ || !variables_)
        return;
    SettingItemPtr item = settings_->findItem(key);
    // The flag tells whether the key is registered at all, whatever its kind.
    if (hasFlag)
        variables_->setFlag(flagSlot, item != nullptr);
    if (hasValue)
        variables_->setInt(valueSlot, item && isIntegerSettingKind(item->getKind()) ? item->getValue() : missingValue);
}

} // namespace qel
