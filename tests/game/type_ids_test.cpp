/*
 * Checks every game type id accessor against the GUID text that field files store, by parsing each
 * row's text and comparing it with what the accessor returns. The same table drives the checks
 * that no id is null or shared, that each accessor hands back one unchanging object, that the game
 * type table holds as many entries, and that the object-view factory builds a view of a distinct
 * class for every id. A player token is then checked to report the player id itself.
 */
#include "field/FieldObjectView.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

namespace {

// One table entry: the id as a braced string, and the accessor that should return it by reference.
struct Row {
    const char* text;
    const nuvo::util::Guid& (*id)();
};

// The ids as field files store them.
const Row kRows[] = {
    {"{C7AE5251-D063-49C5-BBF5-1E785B6A6079}", &ro2::fixedBatteryTypeId},
    {"{1F50547D-80E9-49BA-B68A-408803DC0331}", &ro2::missileTypeId},
    {"{E3DBF434-4979-4EAE-98EF-91DAF771C394}", &ro2::bombTypeId},
    {"{470518F7-E378-4A6B-BDC3-1C8C6AF4B324}", &ro2::boss01TypeId},
    {"{5C0C9E50-8363-4E19-9479-89CE2A14010F}", &ro2::boss01FlameTypeId},
    {"{17B4CEB7-96AE-4B9B-B37D-EA69E5E906C5}", &ro2::boss02TypeId},
    {"{5D10DFC3-9867-48B7-B760-0FE532ED4F85}", &ro2::boss03TypeId},
    {"{C8D552F0-2254-4CD8-AE77-B1FE5AFE5C77}", &ro2::boss03BombTypeId},
    {"{3923C3E1-73F1-419A-A081-DCA5DE0680F8}", &ro2::boss04TypeId},
    {"{70767C39-1F67-4E60-824F-E4BDB571525C}", &ro2::boss04StoneTypeId},
    {"{46B909BC-8970-41BE-9219-0E784114D9F3}", &ro2::boss04BulletTypeId},
    {"{B50DE750-CD21-4F31-8CFF-757FBBEAAC25}", &ro2::boss05TypeId},
    {"{0B1AE13A-4051-43D6-A273-EB52FF762C19}", &ro2::boss05BlockTypeId},
    {"{FC342AF7-96D3-4AFC-86A3-8E11284610D9}", &ro2::enemy00TypeId},
    {"{749374EA-14B6-44E8-B0D8-2DD5BDEAE27F}", &ro2::enemy01TypeId},
    {"{77876B45-A55F-4FF8-A158-043C946C0B05}", &ro2::enemy02TypeId},
    {"{5CFB7B70-7268-4914-92CE-B8EF7CA8E527}", &ro2::enemy03TypeId},
    {"{82FE46B8-87C4-442E-80B0-9F7ECD6B5895}", &ro2::enemy03BulletTypeId},
    {"{C83685CB-F168-454F-9E3C-3AA065C6DCD1}", &ro2::enemy04TypeId},
    {"{1558B80A-ACEF-4A21-8E71-3651BD9A5247}", &ro2::enemy05TypeId},
    {"{6ABEA2D0-9B2A-4F95-8ED2-C2376F608409}", &ro2::enemy06TypeId},
    {"{2BEE921B-C195-4F34-9E24-12F3BA0E615C}", &ro2::enemy07TypeId},
    {"{4EDAC498-54D3-483D-B0DE-F29B274802AD}", &ro2::enemy08TypeId},
    {"{BEAD87DE-FB43-4FDC-9EF1-E066EA95C81D}", &ro2::enemy09TypeId},
    {"{31124081-04B6-4CC4-B9F5-7C96F608DD2C}", &ro2::enemy10TypeId},
    {"{BDECF435-7055-414A-A317-7B8D146D8123}", &ro2::enemy11TypeId},
    {"{42420A84-3003-46E3-A264-C12C450B30E3}", &ro2::enemy13TypeId},
    {"{7BB9C1D6-9C3A-4E67-A1A4-55C528E68857}", &ro2::enemy14TypeId},
    {"{E80D3F56-C551-42F6-BDF7-DE061C3CD5B8}", &ro2::enemy15TypeId},
    {"{3056A056-9482-4C42-9C7A-41CCEFD7502F}", &ro2::enemy16TypeId},
    {"{A18DC838-6EB3-4C70-8BA7-E7640128E76A}", &ro2::enemy17TypeId},
    {"{E71CC53D-85F4-4FD7-B7A7-E5AC643C68F3}", &ro2::generatorDoorTypeId},
    {"{E2C05449-CC8D-4C05-A7F4-5C081E867EFB}", &ro2::generatorHoleTypeId},
    {"{A3916E52-0D33-4687-A0B3-B6FBDA1CF8FF}", &ro2::itemAppleTypeId},
    {"{866D6F4C-6129-400C-8159-329A23364BBD}", &ro2::itemPotatoChipsTypeId},
    {"{52E76771-DB6B-4C0A-B01C-FF7DDEA418A1}", &ro2::itemMagicWaterTypeId},
    {"{AF433212-BAD0-41D5-B4EF-1E3DC87153CA}", &ro2::itemMagicFlowerTypeId},
    {"{5343BA0D-38C4-427E-9551-A7759DB54BA1}", &ro2::itemMagicRainbowTypeId},
    {"{965C6B8A-162F-44CF-AB67-9739E2320DD1}", &ro2::itemMagicThunderTypeId},
    {"{5B95283D-591E-4B2A-9F77-0A81E1337F1F}", &ro2::cloudThunderTypeId},
    {"{5855018E-7430-4953-A12E-4890A0245538}", &ro2::itemMagicTornadoTypeId},
    {"{4AAF812A-D583-4957-AB91-D060E19B447E}", &ro2::tornadoTypeId},
    {"{7E65D111-6387-4A4E-884F-75D7C98C1E9F}", &ro2::itemMagicBlockTypeId},
    {"{EF8BC216-A570-4BB8-8CAB-16A1E6873C74}", &ro2::magicBlockTypeId},
    {"{304582BD-5AF4-426B-A4AC-C091346D2802}", &ro2::messageBoardTypeId},
    {"{EE06F5B5-EB03-4076-9AB2-01989C156C4D}", &ro2::movingBlockTypeId},
    {"{293BC36B-0162-4F47-AE60-8F1AC5E692EC}", &ro2::playerTokenTypeId},
    {"{0704FF64-EB1F-4913-BAE9-E0E59A1E342F}", &ro2::playerMagicalBulletTypeId},
    {"{9D28186E-5EA9-497B-97B0-90AC9C6F356B}", &ro2::rocketHanabiTypeId},
    {"{C17B2A26-E689-446F-82E7-A51A6E5E7428}", &ro2::steelCanTypeId},
    {"{DD24D933-191E-4A6D-A76A-3775CD450765}", &ro2::switchOnceTypeId},
    {"{1D668FFE-58BB-4CB2-A5BC-6AB6DC04A2FE}", &ro2::switchToggleTypeId},
    {"{4CD30B47-8FF9-4868-A07B-CF7C1F520C49}", &ro2::switchTimerTypeId},
    {"{36EF0121-BCBC-4623-AD68-FF3DAD6A5255}", &ro2::switchDoorLatticeTypeId},
    {"{E589432C-01CB-443F-B001-06223023118F}", &ro2::thornBallTypeId},
};

TEST(TypeIds, EveryAccessorAnswersItsFileIdAndAllDiffer)
{
    // The count appears here and in two checks below, so a new type id needs a row and all three
    // numbers raised.
    EXPECT_EQ(std::size(kRows), 55u);
    std::set<nuvo::util::Guid> seen;
    for (const Row& row : kRows) {
        const nuvo::util::Guid& id = row.id();
        // The text is parsed into a Guid and compared with the accessor's value.
        EXPECT_EQ(id, nuvo::util::Guid(row.text)) << row.text;
        EXPECT_FALSE(id.isNull()) << row.text;
        // One static per class: the same object every time.
        EXPECT_EQ(&id, &row.id());
        seen.insert(id);
    }
    // All 55 inserted values survived in the set, so no two accessors share an id.
    EXPECT_EQ(seen.size(), 55u);
    // The game's own type table has one entry per row here.
    EXPECT_EQ(ro2::getGameTypeTable().size(), 55u);
}

// Every model id has its view, and no view class stands for two ids.
TEST(TypeIds, EveryIdMakesAViewOfItsOwnClass)
{
    std::set<std::string> classes;
    for (const Row& row : kRows) {
        // A null view means the factory has no view registered for that id.
        const lumo::FieldObjectViewPtr view = lumo::FieldObjectViewFactory::create(row.id());
        ASSERT_TRUE(view) << row.text;
        // typeid on the dereferenced pointer names the dynamic class, not the pointer's declared
        // base.
        classes.insert(typeid(*view).name());
    }
    // As many distinct class names as rows means no view class serves two ids.
    EXPECT_EQ(classes.size(), std::size(kRows));
}

TEST(TypeIds, ThePlayerAnswersItsId)
{
    const ro2::PlayerToken player(nuvo::math::vecmath::Vector3(1, 0, 0));
    // The same text as the playerTokenTypeId row, so an instance reports what the accessor does.
    EXPECT_EQ(player.getTypeId(), nuvo::util::Guid("{293BC36B-0162-4F47-AE60-8F1AC5E692EC}"));
}

} // namespace
