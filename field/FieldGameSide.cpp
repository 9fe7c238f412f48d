/*
 * Keeps the game's registered player side and movie-writer creator in function-local statics, each
 * built on first use. The setters replace them, and the getters read them, giving empty while
 * nothing is registered.
 */
#include "field/FieldGameSide.h"

namespace lumo {

namespace {

std::shared_ptr<FieldPlayerSide>& playerSide()
{
    static std::shared_ptr<FieldPlayerSide> side;
    return side;
}

FieldMovieWriterCreator& movieWriterCreator()
{
    static FieldMovieWriterCreator creator;
    return creator;
}

} // namespace

void setFieldPlayerSide(std::shared_ptr<FieldPlayerSide> side) { playerSide() = std::move(side); }

FieldPlayerSide* getFieldPlayerSide() { return playerSide().get(); }

void setFieldMovieWriterCreator(FieldMovieWriterCreator creator) { movieWriterCreator() = std::move(creator); }

FieldMovieWriterPtr createFieldMovieWriter(const std::string& path, int width, int height, int framesPerSecond)
{
    const FieldMovieWriterCreator& creator = movieWriterCreator();
    // Calling an empty std::function would throw, so it is tested before the call.
    return creator ? creator(path, width, height, framesPerSecond) : FieldMovieWriterPtr();
}

} // namespace lumo
