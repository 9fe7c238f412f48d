#include "game/views/PropViews.h"

#include "game/objects/Bomb.h"

#include <cmath>

namespace ro2 {

int getCountdownSprite(float fuseLeft)
{
    const float n = std::ceil(fuseLeft);
    if (!(n >= 1.0f && n <= 10.0f))
        return 0;
    return 689 + static_cast<int>(n);
}

void drawSmokeTrail(lumo::FieldView& view, float time, const Vector3& position, const Vector3& d)
{
    if (!(std::fmod(time, 0.25f) < 0.033333335f))
        return;
    auto puff = std::make_shared<lumo::EffectAnimationImage>(0.5f, position - d * 0.25f, d * -0.5f, 36, 36, 0.0f, 0);
    puff->setAlphaEnvelope(1.0f, 0.1f, 0.0f, 0.3f, 0.0f);
    puff->setSizeEnvelope(0.020833334f, 0.5f, 0.0f, 0.0f, 0.020833334f);
    view.addEffect(puff);
}

bool BombView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(687, 699);
    return true;
}

void BombView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    const auto* bomb = dynamic_cast<const Bomb*>(object.get());
    if (!bomb)
        return;
    const Vector3 centre = getWorldCentre(*bomb);
    const Vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    switch (bomb->getState()) {
    case Bomb::kExploded:
        drawExplosionSprites(view, centre, bomb->getBlastRadius(), bomb->getTimeInState(), 1.5f);
        break;
    case Bomb::kBurning:
        view.drawSprite(lumo::getLoopFrame(bomb->getTime(), 0.1f, 688, 689), centre, kBombSpriteScale, 0, white, 0.0f);
        if (const int number = getCountdownSprite(bomb->getFuseLeft()))
            view.drawSprite(number, centre, kBombSpriteScale, 0, white, 0.0f);
        break;
    default:
        view.drawSprite(687, centre, kBombSpriteScale, 0, white, 0.0f);
        break;
    }
}

namespace {

lumo::FieldObjectViewPtr createBombView() { return std::make_shared<BombView>(); }

const ObjectViewRegistrar bombViewRegistrar(Bomb::typeId(), createBombView);

} // namespace

} // namespace ro2
