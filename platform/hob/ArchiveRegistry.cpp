/*
 * Resolves an archive path to its full path and reads each archive once into a shared HobFile held
 * in a function-local static map, so later lookups are answered from that map. openResource goes
 * through getArchive and turns any IOException into an empty location.
 */
#include "platform/hob/ArchiveRegistry.h"

#include "platform/io/Path.h"

namespace hob {

namespace {

// Built during static initialisation, as the registry is.
const bool registryReady = (getArchiveRegistry(), true);

} // namespace

std::map<std::string, std::shared_ptr<HobFile>>& getArchiveRegistry()
{
    static std::map<std::string, std::shared_ptr<HobFile>> registry;
    return registry;
}

std::shared_ptr<HobFile> getArchive(const std::string& archivePath)
{
    if (archivePath.empty())
        return nullptr;
    std::string key = nuvo::io::getFullPath(archivePath);
    if (key.empty())
        return nullptr;
    auto& registry = getArchiveRegistry();
    auto it = registry.find(key);
    if (it != registry.end())
        return it->second;
    auto archive = std::make_shared<HobFile>();
    try {
        archive->open(key);
        archive->loadAllCollections();
    } catch (const IOException&) {
        return nullptr;
    }
    // Closed only after every collection is loaded, and only successful loads reach the map, so a
    // failed path is read again on the next call.
    archive->close();
    registry.emplace(key, archive);
    return archive;
}

ResourceLocation openResource(const std::string& archivePath, const std::string& inArchivePath)
{
    std::shared_ptr<HobFile> archive = getArchive(archivePath);
    if (!archive)
        return {};
    try {
        return archive->getResourceLocation(inArchivePath);
    } catch (const IOException&) {
        return {};
    }
}

} // namespace hob
