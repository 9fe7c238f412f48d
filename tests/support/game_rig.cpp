#include "tests/support/game_rig.h"

#include "tests/support/field_stage.h"

#include <stdexcept>

namespace testsupport {

using ro2::PlayerInputFrame;

PlayerInputFrame pressWord(std::initializer_list<int> actions)
{
    PlayerInputFrame w = 0;
    for (int a : actions)
        w |= ro2::playerInputBit(a, ro2::kInputDown) | ro2::playerInputBit(a, ro2::kInputPressed);
    return w;
}

PlayerInputFrame holdWord(std::initializer_list<int> actions)
{
    PlayerInputFrame w = 0;
    for (int a : actions)
        w |= ro2::playerInputBit(a, ro2::kInputDown);
    return w;
}

int GameRig::addPlain(const std::vector<std::string>& rows, const Vector3& origin, bool thinInX)
{
    plains_.push_back({rows, origin, thinInX});
    return static_cast<int>(plains_.size()) - 1;
}

void GameRig::addEntrance(int number, const Vector3& position, const Vector3& direction)
{
    lumo::FieldEntrance e;
    e.number = number;
    e.position = position;
    e.direction = direction;
    entrances_.push_back(e);
}

void GameRig::addExit(const Vector3& position, bool closed, const Vector3& direction)
{
    exits_.push_back({position, closed, direction});
}

void GameRig::addEventBox(int number, const Box& bounds)
{
    lumo::FieldEventBox b;
    b.name = "box";
    b.number = number;
    b.bounds = bounds;
    eventBoxes_.push_back(b);
}

void GameRig::addObject(const lumo::FieldObjectPtr& object) { objects_.push_back(object); }

namespace {

uint32_t cellValue(char c)
{
    switch (c) {
    case '#':
        return 1;
    case 'i':
        return 5;
    case '>':
        return 9;
    case '<':
        return 41;
    default:
        return 0;
    }
}

nuvo::util::Guid typeOf(const lumo::FieldObjectPtr& o) { return o ? o->getTypeId() : nuvo::util::Guid(); }

} // namespace

void GameRig::build()
{
    if (model_)
        throw std::logic_error("GameRig::build called twice");
    boost::shared_ptr<lumo::MultiPlainGrid> grid(new lumo::MultiPlainGrid);
    for (const PlainSpec& spec : plains_) {
        const int ny = static_cast<int>(spec.rows.size());
        const int width = ny ? static_cast<int>(spec.rows[0].size()) : 0;
        const int nx = spec.thinInX ? 1 : width;
        const int nz = spec.thinInX ? width : 1;
        boost::shared_ptr<lumo::FieldPlain> plain(
            new lumo::FieldPlain(nx, ny, nz, 1.0f, 1.0f, 1.0f, spec.origin.x, spec.origin.y, spec.origin.z, 0u,
                                 lumo::FieldPlain::defaultAxis(nx, ny, nz)));
        std::vector<uint32_t>& cells = plain->getCells();
        for (int row = 0; row < ny; ++row) {
            const int j = ny - 1 - row;
            for (int c = 0; c < width && c < static_cast<int>(spec.rows[row].size()); ++c) {
                const int i = spec.thinInX ? 0 : c;
                const int k = spec.thinInX ? c : 0;
                cells[static_cast<size_t>(i + j * nx + k * nx * ny)] = cellValue(spec.rows[row][c]);
            }
        }
        grid->add(plain);
    }
    model_.reset(new lumo::FieldModel(grid));
    model_->setRandomSeed(seed_);
    model_->setInvincible(invincible_);
    for (const lumo::FieldEntrance& e : entrances_)
        model_->addEntrance(e);
    int index = 0;
    for (const ExitSpec& e : exits_)
        model_->addExit(lumo::FieldExit(index++, e.position, 1, 0, e.closed, e.direction));
    for (const lumo::FieldEventBox& b : eventBoxes_)
        model_->addEventBox(b);

    // As the field manager places the player.
    Vector3 position(3.0f, 8.0f, 0.5f);
    Vector3 facing(1.0f, 0.0f, 0.0f);
    if (const lumo::FieldEntrance* e = model_->findEntrance(entrance_)) {
        position = e->position;
        facing = e->direction;
    }
    player_.reset(new ro2::PlayerToken(facing));
    player_->setPosition(position);
    model_->addObject(player_);
    model_->setPlayer(player_);
    for (const lumo::FieldObjectPtr& o : objects_)
        model_->addObject(o);

    words_.reset(new WordInput);
    states_.reset(new ro2::PlayerInputDeviceBasic);
    if (!noInput_) {
        if (actionStates_)
            player_->setInputDevice(states_);
        else
            player_->setInputDevice(words_);
    }
    if (skipCountdown_)
        model_->startPlay();
}

void GameRig::step(PlayerInputFrame word)
{
    words_->setNext(word);
    model_->step();
    events_.clear();
    for (int i = 0; i < model_->getEventCount(); ++i) {
        const lumo::FieldEvent& e = model_->getEvent(i);
        events_.push_back({e.kind, typeOf(e.subject), typeOf(e.other), e.value});
    }
    history_.push_back(events_);
}

void GameRig::steps(int n, PlayerInputFrame word)
{
    for (int i = 0; i < n; ++i)
        step(word);
}

void GameRig::stepWords(const std::vector<PlayerInputFrame>& words)
{
    for (PlayerInputFrame w : words)
        step(w);
}

bool GameRig::hasEvent(uint32_t kind) const { return countEvents(kind) > 0; }

int GameRig::countEvents(uint32_t kind) const
{
    int n = 0;
    for (const RigEvent& e : events_)
        n += e.kind == kind ? 1 : 0;
    return n;
}

uint64_t GameRig::digest() const { return digestModel(*model_); }

} // namespace testsupport
