// The stand-in assets of the action game, made by code: models, textures,
// the sprite archive, the stages and the sound effects, each as the bytes of
// a file under its path relative to the folder they are written to.
#pragma once

#include <map>
#include <string>

namespace gameassets {

// Relative path ("sysres/mesh/apple.vmd") to the file's bytes.
using Files = std::map<std::string, std::string>;

// sysres/mesh/*.vmd
void addModels(Files& files);
// sysres/texture/*.iar
void addTextures(Files& files);
// sysres/img/actgame.iar
void addSprites(Files& files);
// sysres/fields/NNN.mgf
void addFields(Files& files);
// The sound-effect archive: entry i is effect 200 + i.
std::string soundEffects();

} // namespace gameassets
