// The stages: the demo course, six galleries of object kinds, a room per
// boss, the busiest stage and the replay stage. Every stage is one long
// plain of cells (x along the run, y up, one cell deep), sometimes with a
// second plain behind it; objects stand in the middle of a cell's depth.
#include "game/objects/TypeIds.h"
#include "tools/gameassets/GameAssets.h"
#include "tools/writers/mgf_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace gameassets {

namespace {

using nuvo::util::Guid;
using writers::MgfFile;
using writers::MgfMember;
using writers::MgfObject;
using writers::MgfPlain;
namespace mgf = writers::mgf;

// Cell values: 1 solid, 5 ice, 9 a conveyor carrying towards +x.
uint32_t cellValue(char c)
{
    switch (c) {
    case '#':
        return 1;
    case '~':
        return 5;
    case '=':
        return 9;
    default:
        return 0;
    }
}

class Stage {
public:
    Stage(int number, std::string theme) : number_(number), theme_(std::move(theme)) {}

    // Rows from the top down; the last row is y = 0. A plain facing +z is
    // seen from +z (the camera looks along -z, so +x runs to the left on the
    // screen); one facing -z is seen from -z, +x running to the right.
    void plain(const std::vector<std::string>& rows, float originZ = 0.0f, bool facingPlusZ = true)
    {
        MgfPlain p;
        p.name = "plain" + std::to_string(plains_.size());
        p.nx = int32_t(rows.front().size());
        p.ny = int32_t(rows.size());
        p.nz = 1;
        p.originZ = originZ;
        p.axisPositive = facingPlusZ;
        p.cells.assign(size_t(p.nx) * size_t(p.ny), 0u);
        for (size_t row = 0; row < rows.size(); ++row) {
            const size_t y = rows.size() - 1 - row;
            for (size_t x = 0; x < rows[row].size() && x < size_t(p.nx); ++x)
                p.cells[x + y * size_t(p.nx)] = cellValue(rows[row][x]);
        }
        plains_.push_back(std::move(p));
    }

    // A floor of width cells with walls at both ends and height rows of room.
    void room(int width, int height, bool ceiling = false)
    {
        std::vector<std::string> rows;
        if (ceiling)
            rows.push_back(std::string(size_t(width), '#'));
        std::string inside(size_t(width), '.');
        inside.front() = inside.back() = '#';
        for (int i = 0; i < height; ++i)
            rows.push_back(inside);
        rows.push_back(std::string(size_t(width), '#'));
        plain(rows);
    }

    Guid place(const Guid& type, float x, float y, float z = 0.5f, const MgfObject& properties = {})
    {
        const uint8_t tail[8] = {0x52, 0x4F, 0x32, 0x46, 0, 0, uint8_t(number_ >> 8), uint8_t(number_)};
        const Guid instance(uint32_t(number_) * 1000u + uint32_t(placed_.size()) + 1u, 0x4741, 0x4D45, tail);
        MgfObject o = mgf::placed(type, instance, x, y, z);
        for (const MgfMember& m : properties.members)
            o.add(m);
        placed_.push_back(std::move(o));
        return instance;
    }

    void entrance(float x, float y, float dirX = 1.0f)
    {
        entrances_.push_back(mgf::entrance(float(entrances_.size()), x, y, 0.5f, dirX, 0.0f));
    }

    void exit(float x, float y, int field)
    {
        exits_.push_back(mgf::exit(x, y, 0.5f, float(field), 0.0f));
    }

    std::string path() const
    {
        char name[32];
        std::snprintf(name, sizeof name, "sysres/fields/%03d.mgf", number_);
        return name;
    }

    std::string encode() const
    {
        MgfFile file;
        file.plains = plains_;
        file.root.text("DefaultVisualTheme", theme_);
        if (!placed_.empty())
            file.root.objects("Objects", placed_);
        file.root.objects("Entrances", entrances_);
        if (!exits_.empty())
            file.root.objects("Exits", exits_);
        return file.encode();
    }

private:
    int number_;
    std::string theme_;
    std::vector<MgfPlain> plains_;
    std::vector<MgfObject> placed_, entrances_, exits_;
};

MgfObject direction(float x, float y, float z)
{
    MgfObject o;
    o.point("Direction", x, y, z);
    return o;
}

MgfObject level2()
{
    MgfObject o;
    o.number("*Level", 2);
    return o;
}

MgfObject condition(const std::vector<Guid>& switches)
{
    MgfObject c;
    c.typeName = "SwitchCondition";
    c.flag("Not", false).flag("Or", false).flag("Xor", false);
    MgfMember ids;
    ids.name = "Switches";
    ids.typeCode = 128;
    ids.guids = switches;
    c.add(ids);
    MgfObject o;
    o.objects("*DoorCondition", {c});
    return o;
}

MgfObject generator(const Guid& type, int count, bool door)
{
    MgfObject param;
    param.typeName = "GeneratorParam";
    param.guid("ObjType", type).number("ObjCount", float(count));
    MgfObject o;
    if (door)
        o.flag("*DoorOpen", true);
    o.objects("*GeneratorParam", {param});
    o.number("*WaitAfterEmpty", 5);
    return o;
}

MgfObject speed(float x, float y, float z, float s)
{
    MgfObject o = direction(x, y, z);
    o.number("*Speed", s);
    return o;
}

std::vector<const Guid*> smallEnemyIds()
{
    return {&ro2::enemy00TypeId(), &ro2::enemy01TypeId(), &ro2::enemy02TypeId(), &ro2::enemy03TypeId(),
            &ro2::enemy04TypeId(), &ro2::enemy05TypeId(), &ro2::enemy06TypeId(), &ro2::enemy07TypeId(),
            &ro2::enemy08TypeId(), &ro2::enemy09TypeId(), &ro2::enemy10TypeId(), &ro2::enemy11TypeId(),
            &ro2::enemy13TypeId(), &ro2::enemy14TypeId(), &ro2::enemy15TypeId(), &ro2::enemy16TypeId(),
            &ro2::enemy17TypeId()};
}

// A long corridor of the given width with an open sky: the entrance near
// x = 0 (the rows' first column) and the exit near the far end along +x. On
// the screen, where +x runs to the left, the player starts at the right and
// runs left to the exit.
void corridor(Stage& s, int width, int nextField)
{
    s.room(width, 9);
    s.entrance(2.5f, 1.0f);
    s.exit(float(width) - 2.5f, 1.0f, nextField);
}

Stage demoCourse()
{
    // Along +x, to the right on the screen as the help says (the plains face
    // -z, so the camera looks along +z and the Right key runs towards +x): a
    // sign, food, a bomb, a stretch of ice, a conveyor, a toggle switch that
    // opens the lattice door hanging from the arch down to the floor, and the
    // exit. The two walkers patrol a ledge of their own behind the course (at
    // a larger z, farther from the camera; Up steps into it).
    Stage s(1, "BlueSky");
    s.plain({
        "#..............................................###..............#",
        "#..............................................###..............#",
        "#..............................................###..............#",
        "#..............................................###..............#",
        "#...............................................................#",
        "#...............................................................#",
        "#...............................................................#",
        "#####################~~~~~~~~~~######=======#####################",
    }, 0.0f, false);
    s.plain({
        "#..........#",
        "#..........#",
        "############",
    }, 2.0f, false);
    s.entrance(2.5f, 1.0f);
    s.place(ro2::messageBoardTypeId(), 5.5f, 1.0f);
    s.place(ro2::itemAppleTypeId(), 9.5f, 1.0f);
    s.place(ro2::itemPotatoChipsTypeId(), 12.5f, 1.0f);
    s.place(ro2::itemPotatoChipsTypeId(), 13.5f, 1.0f);
    s.place(ro2::bombTypeId(), 16.5f, 1.0f);
    s.place(ro2::enemy01TypeId(), 3.5f, 1.0f, 2.5f, direction(1, 0, 0));
    s.place(ro2::enemy04TypeId(), 8.5f, 1.0f, 2.5f, direction(-1, 0, 0));
    const Guid toggle = s.place(ro2::switchToggleTypeId(), 44.5f, 1.0f);
    s.place(ro2::switchDoorLatticeTypeId(), 48.5f, 4.0f, 0.5f, condition({toggle}));
    s.exit(61.5f, 1.0f, -1);
    return s;
}

Stage gallery(int number, const std::string& theme, const std::vector<std::pair<const Guid*, MgfObject>>& kinds)
{
    Stage s(number, theme);
    const int width = 8 + 5 * int(kinds.size()) + 6;
    corridor(s, width, number == 7 ? 1 : number + 1);
    float x = 8.5f;
    for (const auto& [type, properties] : kinds) {
        s.place(*type, x, 1.0f, 0.5f, properties);
        x += 5.0f;
    }
    return s;
}

Stage bossRoom(int number, const std::string& theme, const Guid& boss, bool ceiling)
{
    Stage s(number, theme);
    s.room(32, ceiling ? 10 : 14, ceiling);
    s.entrance(3.5f, 1.0f);
    s.place(boss, 24.5f, 1.0f, 0.5f, level2());
    s.exit(1.5f, 1.0f, -1);
    return s;
}

Stage boss05Room()
{
    Stage s(15, "Black");
    s.room(32, 14, true);
    s.entrance(3.5f, 1.0f);
    s.place(ro2::boss05TypeId(), 20.5f, 7.0f);
    for (int i = 0; i < 6; ++i)
        s.place(ro2::boss05BlockTypeId(), 8.5f + 3.0f * float(i), 4.0f);
    s.exit(1.5f, 1.0f, -1);
    return s;
}

Stage busiest()
{
    Stage s(90, "MoonNight");
    const int width = 200;
    s.room(width, 14);
    s.entrance(2.5f, 1.0f);
    s.exit(float(width) - 2.5f, 1.0f, 1);
    // Sixty small enemies, every kind in turn, along the floor and in the air.
    const std::vector<const Guid*> small = smallEnemyIds();
    for (int i = 0; i < 60; ++i) {
        const float x = 8.5f + 3.0f * float(i);
        const float y = (i % 3 == 2) ? 6.0f : 1.0f;
        s.place(*small[size_t(i) % small.size()], x, y, 0.5f, direction(i % 2 ? -1.0f : 1.0f, 0, 0));
    }
    s.place(ro2::generatorDoorTypeId(), 30.5f, 1.0f, 0.5f, generator(ro2::enemy01TypeId(), 5, true));
    s.place(ro2::generatorHoleTypeId(), 120.5f, 8.0f, 0.5f, generator(ro2::enemy09TypeId(), 5, false));
    // One of every other kind a field places, bosses included.
    const std::vector<std::pair<const Guid*, MgfObject>> others = {
        {&ro2::boss01TypeId(), {}},          {&ro2::boss02TypeId(), {}},         {&ro2::boss03TypeId(), {}},
        {&ro2::boss04TypeId(), {}},          {&ro2::boss05TypeId(), {}},         {&ro2::boss05BlockTypeId(), {}},
        {&ro2::itemMagicWaterTypeId(), {}},  {&ro2::itemMagicTornadoTypeId(), {}}, {&ro2::itemMagicThunderTypeId(), {}},
        {&ro2::itemMagicFlowerTypeId(), {}}, {&ro2::itemMagicRainbowTypeId(), {}}, {&ro2::itemMagicBlockTypeId(), {}},
        {&ro2::itemAppleTypeId(), {}},       {&ro2::itemPotatoChipsTypeId(), {}}, {&ro2::bombTypeId(), {}},
        {&ro2::steelCanTypeId(), {}},        {&ro2::rocketHanabiTypeId(), {}},   {&ro2::messageBoardTypeId(), {}},
        {&ro2::fixedBatteryTypeId(), {}},    {&ro2::thornBallTypeId(), speed(1, 0, 0, 2)},
        {&ro2::movingBlockTypeId(), speed(0, 1, 0, 1)},
    };
    float x = 10.5f;
    for (const auto& [type, properties] : others) {
        s.place(*type, x, 3.0f, 0.5f, properties);
        x += 8.5f;
    }
    const Guid once = s.place(ro2::switchOnceTypeId(), 100.5f, 1.0f);
    const Guid toggle = s.place(ro2::switchToggleTypeId(), 104.5f, 1.0f);
    MgfObject timer = condition({once});
    timer.number("*TimeLimit", 10);
    s.place(ro2::switchTimerTypeId(), 108.5f, 1.0f, 0.5f, timer);
    s.place(ro2::switchDoorLatticeTypeId(), 112.5f, 13.0f, 0.5f, condition({toggle}));
    return s;
}

Stage replayStage()
{
    Stage s(91, "Galaxy");
    const int width = 60;
    s.room(width, 12);
    s.entrance(2.5f, 1.0f);
    s.exit(float(width) - 2.5f, 1.0f, -1);
    const Guid* kinds[3] = {&ro2::enemy09TypeId(), &ro2::enemy15TypeId(), &ro2::enemy16TypeId()};
    for (int i = 0; i < 9; ++i)
        s.place(*kinds[i % 3], 10.5f + 4.0f * float(i), i % 3 == 1 ? 1.0f : 6.0f, 0.5f, direction(-1, 0, 0));
    s.place(ro2::generatorHoleTypeId(), 50.5f, 6.0f, 0.5f, generator(ro2::enemy09TypeId(), 3, false));
    return s;
}

} // namespace

void addFields(Files& files)
{
    std::vector<Stage> stages;
    stages.push_back(demoCourse());
    const MgfObject right = direction(1, 0, 0);
    stages.push_back(gallery(2, "Forest",
                             {{&ro2::enemy01TypeId(), right}, {&ro2::enemy04TypeId(), right}, {&ro2::enemy06TypeId(), right},
                              {&ro2::enemy07TypeId(), right}, {&ro2::enemy14TypeId(), right}, {&ro2::enemy13TypeId(), right}}));
    stages.push_back(gallery(3, "Sea",
                             {{&ro2::enemy03TypeId(), right}, {&ro2::enemy08TypeId(), right}, {&ro2::enemy17TypeId(), right},
                              {&ro2::enemy15TypeId(), right}}));
    stages.push_back(gallery(4, "Desert",
                             {{&ro2::enemy00TypeId(), right}, {&ro2::enemy02TypeId(), right}, {&ro2::enemy05TypeId(), {}},
                              {&ro2::enemy09TypeId(), right}, {&ro2::enemy10TypeId(), right}, {&ro2::enemy11TypeId(), right},
                              {&ro2::enemy16TypeId(), right}}));
    stages.push_back(gallery(5, "Castle",
                             {{&ro2::itemAppleTypeId(), {}}, {&ro2::itemPotatoChipsTypeId(), {}},
                              {&ro2::itemMagicWaterTypeId(), {}}, {&ro2::itemMagicFlowerTypeId(), {}},
                              {&ro2::itemMagicRainbowTypeId(), {}}, {&ro2::itemMagicThunderTypeId(), {}},
                              {&ro2::itemMagicTornadoTypeId(), {}}, {&ro2::itemMagicBlockTypeId(), {}}}));
    {
        // Switches with the doors and blocks they drive, generators and hazards.
        Stage s(6, "Cyber");
        corridor(s, 80, 7);
        const Guid once = s.place(ro2::switchOnceTypeId(), 8.5f, 1.0f);
        const Guid toggle = s.place(ro2::switchToggleTypeId(), 13.5f, 1.0f);
        MgfObject timer = condition({once});
        timer.number("*TimeLimit", 10);
        s.place(ro2::switchTimerTypeId(), 18.5f, 1.0f, 0.5f, timer);
        s.place(ro2::switchDoorLatticeTypeId(), 23.5f, 8.0f, 0.5f, condition({toggle}));
        s.place(ro2::generatorDoorTypeId(), 30.5f, 1.0f, 0.5f, generator(ro2::enemy01TypeId(), 3, true));
        s.place(ro2::generatorHoleTypeId(), 38.5f, 5.0f, 0.5f, generator(ro2::enemy05TypeId(), 3, false));
        s.place(ro2::thornBallTypeId(), 46.5f, 1.0f, 0.5f, speed(1, 0, 0, 2));
        s.place(ro2::movingBlockTypeId(), 54.5f, 2.0f, 0.5f, speed(0, 1, 0, 1));
        s.place(ro2::fixedBatteryTypeId(), 62.5f, 1.0f);
        stages.push_back(std::move(s));
    }
    stages.push_back(gallery(7, "CloudSeaBlue",
                             {{&ro2::bombTypeId(), {}}, {&ro2::steelCanTypeId(), {}}, {&ro2::rocketHanabiTypeId(), {}}}));
    stages.push_back(bossRoom(11, "MoonNight", ro2::boss01TypeId(), false));
    stages.push_back(bossRoom(12, "Galaxy", ro2::boss02TypeId(), false));
    stages.push_back(bossRoom(13, "DuskSky", ro2::boss03TypeId(), false));
    stages.push_back(bossRoom(14, "Island", ro2::boss04TypeId(), true));
    stages.push_back(boss05Room());
    stages.push_back(busiest());
    stages.push_back(replayStage());
    for (const Stage& s : stages)
        files[s.path()] = s.encode();
}

} // namespace gameassets
