/*
 * Gives each game object type a fixed Guid through its own getter, and lists them all in one table
 * of name, text form and getter. Each getter parses its Guid text once, into a function-local
 * static, on its first call, and returns a reference to that object for the rest of the run.
 * Registrars at namespace scope in other files, such as those for the switches and the lattice
 * door, call these getters during static initialization; this works whatever order the files are
 * initialized in, because the Guid is built on demand rather than as a namespace-scope object.
 */
#include "game/objects/TypeIds.h"

namespace ro2 {

// The C++ standard runs the initialization of a function-local static once even when several
// threads make the first call together, so each Guid is parsed once.
const nuvo::util::Guid& fixedBatteryTypeId()
{
    // This text must match the FixedBattery row of the table character for character; the two are
    // written separately and nothing here checks one against the other.
    static const nuvo::util::Guid id("{C7AE5251-D063-49C5-BBF5-1E785B6A6079}");
    return id;
}

const nuvo::util::Guid& missileTypeId()
{
    // Every call returns the same static object, so two results of one getter always share an
    // address.
    static const nuvo::util::Guid id("{1F50547D-80E9-49BA-B68A-408803DC0331}");
    return id;
}

const nuvo::util::Guid& bombTypeId()
{
    static const nuvo::util::Guid id("{E3DBF434-4979-4EAE-98EF-91DAF771C394}");
    return id;
}

// The boss getters are grouped with the getters whose names extend theirs, such as
// boss01FlameTypeId right after boss01TypeId, and the table keeps that grouping.
const nuvo::util::Guid& boss01TypeId()
{
    static const nuvo::util::Guid id("{470518F7-E378-4A6B-BDC3-1C8C6AF4B324}");
    return id;
}

const nuvo::util::Guid& boss01FlameTypeId()
{
    static const nuvo::util::Guid id("{5C0C9E50-8363-4E19-9479-89CE2A14010F}");
    return id;
}

const nuvo::util::Guid& boss02TypeId()
{
    static const nuvo::util::Guid id("{17B4CEB7-96AE-4B9B-B37D-EA69E5E906C5}");
    return id;
}

const nuvo::util::Guid& boss03TypeId()
{
    static const nuvo::util::Guid id("{5D10DFC3-9867-48B7-B760-0FE532ED4F85}");
    return id;
}

const nuvo::util::Guid& boss03BombTypeId()
{
    static const nuvo::util::Guid id("{C8D552F0-2254-4CD8-AE77-B1FE5AFE5C77}");
    return id;
}

const nuvo::util::Guid& boss04TypeId()
{
    static const nuvo::util::Guid id("{3923C3E1-73F1-419A-A081-DCA5DE0680F8}");
    return id;
}

const nuvo::util::Guid& boss04StoneTypeId()
{
    static const nuvo::util::Guid id("{70767C39-1F67-4E60-824F-E4BDB571525C}");
    return id;
}

const nuvo::util::Guid& boss04BulletTypeId()
{
    static const nuvo::util::Guid id("{46B909BC-8970-41BE-9219-0E784114D9F3}");
    return id;
}

// As with the other bosses, the block getter follows its boss getter here and in the table.
const nuvo::util::Guid& boss05TypeId()
{
    static const nuvo::util::Guid id("{B50DE750-CD21-4F31-8CFF-757FBBEAAC25}");
    return id;
}

const nuvo::util::Guid& boss05BlockTypeId()
{
    static const nuvo::util::Guid id("{0B1AE13A-4051-43D6-A273-EB52FF762C19}");
    return id;
}

// The enemy getters run in ascending number, and the table lists them in the same sequence, with
// enemy03BulletTypeId directly after enemy03TypeId.
const nuvo::util::Guid& enemy00TypeId()
{
    static const nuvo::util::Guid id("{FC342AF7-96D3-4AFC-86A3-8E11284610D9}");
    return id;
}

const nuvo::util::Guid& enemy01TypeId()
{
    static const nuvo::util::Guid id("{749374EA-14B6-44E8-B0D8-2DD5BDEAE27F}");
    return id;
}

const nuvo::util::Guid& enemy02TypeId()
{
    static const nuvo::util::Guid id("{77876B45-A55F-4FF8-A158-043C946C0B05}");
    return id;
}

const nuvo::util::Guid& enemy03TypeId()
{
    static const nuvo::util::Guid id("{5CFB7B70-7268-4914-92CE-B8EF7CA8E527}");
    return id;
}

const nuvo::util::Guid& enemy03BulletTypeId()
{
    static const nuvo::util::Guid id("{82FE46B8-87C4-442E-80B0-9F7ECD6B5895}");
    return id;
}

const nuvo::util::Guid& enemy04TypeId()
{
    static const nuvo::util::Guid id("{C83685CB-F168-454F-9E3C-3AA065C6DCD1}");
    return id;
}

const nuvo::util::Guid& enemy05TypeId()
{
    static const nuvo::util::Guid id("{1558B80A-ACEF-4A21-8E71-3651BD9A5247}");
    return id;
}

const nuvo::util::Guid& enemy06TypeId()
{
    static const nuvo::util::Guid id("{6ABEA2D0-9B2A-4F95-8ED2-C2376F608409}");
    return id;
}

const nuvo::util::Guid& enemy07TypeId()
{
    static const nuvo::util::Guid id("{2BEE921B-C195-4F34-9E24-12F3BA0E615C}");
    return id;
}

const nuvo::util::Guid& enemy08TypeId()
{
    static const nuvo::util::Guid id("{4EDAC498-54D3-483D-B0DE-F29B274802AD}");
    return id;
}

const nuvo::util::Guid& enemy09TypeId()
{
    static const nuvo::util::Guid id("{BEAD87DE-FB43-4FDC-9EF1-E066EA95C81D}");
    return id;
}

const nuvo::util::Guid& enemy10TypeId()
{
    static const nuvo::util::Guid id("{31124081-04B6-4CC4-B9F5-7C96F608DD2C}");
    return id;
}

const nuvo::util::Guid& enemy11TypeId()
{
    static const nuvo::util::Guid id("{BDECF435-7055-414A-A317-7B8D146D8123}");
    return id;
}

const nuvo::util::Guid& enemy13TypeId()
{
    static const nuvo::util::Guid id("{42420A84-3003-46E3-A264-C12C450B30E3}");
    return id;
}

const nuvo::util::Guid& enemy14TypeId()
{
    static const nuvo::util::Guid id("{7BB9C1D6-9C3A-4E67-A1A4-55C528E68857}");
    return id;
}

const nuvo::util::Guid& enemy15TypeId()
{
    static const nuvo::util::Guid id("{E80D3F56-C551-42F6-BDF7-DE061C3CD5B8}");
    return id;
}

const nuvo::util::Guid& enemy16TypeId()
{
    static const nuvo::util::Guid id("{3056A056-9482-4C42-9C7A-41CCEFD7502F}");
    return id;
}

const nuvo::util::Guid& enemy17TypeId()
{
    static const nuvo::util::Guid id("{A18DC838-6EB3-4C70-8BA7-E7640128E76A}");
    return id;
}

// The two generator getters sit together here and in the table.
const nuvo::util::Guid& generatorDoorTypeId()
{
    static const nuvo::util::Guid id("{E71CC53D-85F4-4FD7-B7A7-E5AC643C68F3}");
    return id;
}

const nuvo::util::Guid& generatorHoleTypeId()
{
    static const nuvo::util::Guid id("{E2C05449-CC8D-4C05-A7F4-5C081E867EFB}");
    return id;
}

// Getters from here to the switches follow the same order as the table rows, so a change in one
// place can be matched row by row in the other.
const nuvo::util::Guid& itemAppleTypeId()
{
    static const nuvo::util::Guid id("{A3916E52-0D33-4687-A0B3-B6FBDA1CF8FF}");
    return id;
}

const nuvo::util::Guid& itemPotatoChipsTypeId()
{
    static const nuvo::util::Guid id("{866D6F4C-6129-400C-8159-329A23364BBD}");
    return id;
}

const nuvo::util::Guid& itemMagicWaterTypeId()
{
    static const nuvo::util::Guid id("{52E76771-DB6B-4C0A-B01C-FF7DDEA418A1}");
    return id;
}

const nuvo::util::Guid& itemMagicFlowerTypeId()
{
    static const nuvo::util::Guid id("{AF433212-BAD0-41D5-B4EF-1E3DC87153CA}");
    return id;
}

const nuvo::util::Guid& itemMagicRainbowTypeId()
{
    static const nuvo::util::Guid id("{5343BA0D-38C4-427E-9551-A7759DB54BA1}");
    return id;
}

const nuvo::util::Guid& itemMagicThunderTypeId()
{
    static const nuvo::util::Guid id("{965C6B8A-162F-44CF-AB67-9739E2320DD1}");
    return id;
}

// cloudThunderTypeId follows itemMagicThunderTypeId here and in the table, as tornadoTypeId
// follows itemMagicTornadoTypeId and magicBlockTypeId follows itemMagicBlockTypeId.
const nuvo::util::Guid& cloudThunderTypeId()
{
    static const nuvo::util::Guid id("{5B95283D-591E-4B2A-9F77-0A81E1337F1F}");
    return id;
}

const nuvo::util::Guid& itemMagicTornadoTypeId()
{
    static const nuvo::util::Guid id("{5855018E-7430-4953-A12E-4890A0245538}");
    return id;
}

const nuvo::util::Guid& tornadoTypeId()
{
    static const nuvo::util::Guid id("{4AAF812A-D583-4957-AB91-D060E19B447E}");
    return id;
}

const nuvo::util::Guid& itemMagicBlockTypeId()
{
    static const nuvo::util::Guid id("{7E65D111-6387-4A4E-884F-75D7C98C1E9F}");
    return id;
}

const nuvo::util::Guid& magicBlockTypeId()
{
    static const nuvo::util::Guid id("{EF8BC216-A570-4BB8-8CAB-16A1E6873C74}");
    return id;
}

const nuvo::util::Guid& messageBoardTypeId()
{
    static const nuvo::util::Guid id("{304582BD-5AF4-426B-A4AC-C091346D2802}");
    return id;
}

const nuvo::util::Guid& movingBlockTypeId()
{
    static const nuvo::util::Guid id("{EE06F5B5-EB03-4076-9AB2-01989C156C4D}");
    return id;
}

// Like every getter here, this one takes no arguments and cannot fail once its text parses, so
// callers may use it at any point of the run.
const nuvo::util::Guid& playerTokenTypeId()
{
    static const nuvo::util::Guid id("{293BC36B-0162-4F47-AE60-8F1AC5E692EC}");
    return id;
}

const nuvo::util::Guid& playerMagicalBulletTypeId()
{
    static const nuvo::util::Guid id("{0704FF64-EB1F-4913-BAE9-E0E59A1E342F}");
    return id;
}

const nuvo::util::Guid& rocketHanabiTypeId()
{
    static const nuvo::util::Guid id("{9D28186E-5EA9-497B-97B0-90AC9C6F356B}");
    return id;
}

const nuvo::util::Guid& steelCanTypeId()
{
    static const nuvo::util::Guid id("{C17B2A26-E689-446F-82E7-A51A6E5E7428}");
    return id;
}

// SwitchOnce::typeId returns this reference and switchOnceRegistrar passes it to the field object
// factory, so this is the id under which the factory makes a SwitchOnce.
const nuvo::util::Guid& switchOnceTypeId()
{
    static const nuvo::util::Guid id("{DD24D933-191E-4A6D-A76A-3775CD450765}");
    return id;
}

// Registered the same way for SwitchToggle.
const nuvo::util::Guid& switchToggleTypeId()
{
    static const nuvo::util::Guid id("{1D668FFE-58BB-4CB2-A5BC-6AB6DC04A2FE}");
    return id;
}

// Registered the same way for SwitchTimer.
const nuvo::util::Guid& switchTimerTypeId()
{
    static const nuvo::util::Guid id("{4CD30B47-8FF9-4868-A07B-CF7C1F520C49}");
    return id;
}

// SwitchDoorLattice::typeId and its registrar use this id.
const nuvo::util::Guid& switchDoorLatticeTypeId()
{
    static const nuvo::util::Guid id("{36EF0121-BCBC-4623-AD68-FF3DAD6A5255}");
    return id;
}

// The last getter; its row is also the last in the table.
const nuvo::util::Guid& thornBallTypeId()
{
    static const nuvo::util::Guid id("{E589432C-01CB-443F-B001-06223023118F}");
    return id;
}

// Builds the table on the first call only; as a static const vector its rows cannot change
// afterwards, so references into it stay valid.
const std::vector<GameTypeEntry>& getGameTypeTable()
{
    // Each row pairs a name with the Guid text and the getter for that same type; a row whose text
    // differed from its getter's text would give one name two different ids.
    static const std::vector<GameTypeEntry> table = {
        {"FixedBattery", "{C7AE5251-D063-49C5-BBF5-1E785B6A6079}", &fixedBatteryTypeId},
        {"Missile", "{1F50547D-80E9-49BA-B68A-408803DC0331}", &missileTypeId},
        {"Bomb", "{E3DBF434-4979-4EAE-98EF-91DAF771C394}", &bombTypeId},
        {"Boss01", "{470518F7-E378-4A6B-BDC3-1C8C6AF4B324}", &boss01TypeId},
        {"Boss01Flame", "{5C0C9E50-8363-4E19-9479-89CE2A14010F}", &boss01FlameTypeId},
        {"Boss02", "{17B4CEB7-96AE-4B9B-B37D-EA69E5E906C5}", &boss02TypeId},
        {"Boss03", "{5D10DFC3-9867-48B7-B760-0FE532ED4F85}", &boss03TypeId},
        {"Boss03Bomb", "{C8D552F0-2254-4CD8-AE77-B1FE5AFE5C77}", &boss03BombTypeId},
        {"Boss04", "{3923C3E1-73F1-419A-A081-DCA5DE0680F8}", &boss04TypeId},
        {"Boss04Stone", "{70767C39-1F67-4E60-824F-E4BDB571525C}", &boss04StoneTypeId},
        {"Boss04Bullet", "{46B909BC-8970-41BE-9219-0E784114D9F3}", &boss04BulletTypeId},
        {"Boss05", "{B50DE750-CD21-4F31-8CFF-757FBBEAAC25}", &boss05TypeId},
        {"Boss05Block", "{0B1AE13A-4051-43D6-A273-EB52FF762C19}", &boss05BlockTypeId},
        {"Enemy00", "{FC342AF7-96D3-4AFC-86A3-8E11284610D9}", &enemy00TypeId},
        {"Enemy01", "{749374EA-14B6-44E8-B0D8-2DD5BDEAE27F}", &enemy01TypeId},
        {"Enemy02", "{77876B45-A55F-4FF8-A158-043C946C0B05}", &enemy02TypeId},
        {"Enemy03", "{5CFB7B70-7268-4914-92CE-B8EF7CA8E527}", &enemy03TypeId},
        {"Enemy03Bullet", "{82FE46B8-87C4-442E-80B0-9F7ECD6B5895}", &enemy03BulletTypeId},
        {"Enemy04", "{C83685CB-F168-454F-9E3C-3AA065C6DCD1}", &enemy04TypeId},
        {"Enemy05", "{1558B80A-ACEF-4A21-8E71-3651BD9A5247}", &enemy05TypeId},
        {"Enemy06", "{6ABEA2D0-9B2A-4F95-8ED2-C2376F608409}", &enemy06TypeId},
        {"Enemy07", "{2BEE921B-C195-4F34-9E24-12F3BA0E615C}", &enemy07TypeId},
        {"Enemy08", "{4EDAC498-54D3-483D-B0DE-F29B274802AD}", &enemy08TypeId},
        {"Enemy09", "{BEAD87DE-FB43-4FDC-9EF1-E066EA95C81D}", &enemy09TypeId},
        {"Enemy10", "{31124081-04B6-4CC4-B9F5-7C96F608DD2C}", &enemy10TypeId},
        {"Enemy11", "{BDECF435-7055-414A-A317-7B8D146D8123}", &enemy11TypeId},
        {"Enemy13", "{42420A84-3003-46E3-A264-C12C450B30E3}", &enemy13TypeId},
        {"Enemy14", "{7BB9C1D6-9C3A-4E67-A1A4-55C528E68857}", &enemy14TypeId},
        {"Enemy15", "{E80D3F56-C551-42F6-BDF7-DE061C3CD5B8}", &enemy15TypeId},
        {"Enemy16", "{3056A056-9482-4C42-9C7A-41CCEFD7502F}", &enemy16TypeId},
        {"Enemy17", "{A18DC838-6EB3-4C70-8BA7-E7640128E76A}", &enemy17TypeId},
        {"GeneratorDoor", "{E71CC53D-85F4-4FD7-B7A7-E5AC643C68F3}", &generatorDoorTypeId},
        {"GeneratorHole", "{E2C05449-CC8D-4C05-A7F4-5C081E867EFB}", &generatorHoleTypeId},
        {"ItemApple", "{A3916E52-0D33-4687-A0B3-B6FBDA1CF8FF}", &itemAppleTypeId},
        {"ItemPotatoChips", "{866D6F4C-6129-400C-8159-329A23364BBD}", &itemPotatoChipsTypeId},
        {"ItemMagicWater", "{52E76771-DB6B-4C0A-B01C-FF7DDEA418A1}", &itemMagicWaterTypeId},
        {"ItemMagicFlower", "{AF433212-BAD0-41D5-B4EF-1E3DC87153CA}", &itemMagicFlowerTypeId},
        {"ItemMagicRainbow", "{5343BA0D-38C4-427E-9551-A7759DB54BA1}", &itemMagicRainbowTypeId},
        {"ItemMagicThunder", "{965C6B8A-162F-44CF-AB67-9739E2320DD1}", &itemMagicThunderTypeId},
        {"CloudThunder", "{5B95283D-591E-4B2A-9F77-0A81E1337F1F}", &cloudThunderTypeId},
        {"ItemMagicTornado", "{5855018E-7430-4953-A12E-4890A0245538}", &itemMagicTornadoTypeId},
        {"Tornado", "{4AAF812A-D583-4957-AB91-D060E19B447E}", &tornadoTypeId},
        {"ItemMagicBlock", "{7E65D111-6387-4A4E-884F-75D7C98C1E9F}", &itemMagicBlockTypeId},
        {"MagicBlock", "{EF8BC216-A570-4BB8-8CAB-16A1E6873C74}", &magicBlockTypeId},
        {"MessageBoard", "{304582BD-5AF4-426B-A4AC-C091346D2802}", &messageBoardTypeId},
        {"MovingBlock", "{EE06F5B5-EB03-4076-9AB2-01989C156C4D}", &movingBlockTypeId},
        {"PlayerToken", "{293BC36B-0162-4F47-AE60-8F1AC5E692EC}", &playerTokenTypeId},
        {"PlayerMagicalBullet", "{0704FF64-EB1F-4913-BAE9-E0E59A1E342F}", &playerMagicalBulletTypeId},
        {"RocketHanabi", "{9D28186E-5EA9-497B-97B0-90AC9C6F356B}", &rocketHanabiTypeId},
        {"SteelCan", "{C17B2A26-E689-446F-82E7-A51A6E5E7428}", &steelCanTypeId},
        {"SwitchOnce", "{DD24D933-191E-4A6D-A76A-3775CD450765}", &switchOnceTypeId},
        {"SwitchToggle", "{1D668FFE-58BB-4CB2-A5BC-6AB6DC04A2FE}", &switchToggleTypeId},
        {"SwitchTimer", "{4CD30B47-8FF9-4868-A07B-CF7C1F520C49}", &switchTimerTypeId},
        {"SwitchDoorLattice", "{36EF0121-BCBC-4623-AD68-FF3DAD6A5255}", &switchDoorLatticeTypeId},
        {"ThornBall", "{E589432C-01CB-443F-B001-06223023118F}", &thornBallTypeId},
    };
    // The reference is to the static vector and stays valid for the whole run.
    return table;
}

} // namespace ro2
