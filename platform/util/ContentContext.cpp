/*
 * Implements the context chain and the load-path helpers. find walks from this context through
 * parent_ links, and get, findLoadPath, addLoadPath and findFileInLoadPath all rest on it. A
 * folder list held by an ancestor is therefore the one that later additions extend and searches
 * use.
 */
#include "platform/util/ContentContext.h"

#include "platform/core/AppStartup.h"
#include "platform/io/Path.h"

namespace nuvo::util {

std::any* ContentContext::findLocal(const std::string& name)
{
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::any* ContentContext::find(const std::string& name)
{
    // The first context holding the name wins, hiding entries of the same name further up.
    for (ContentContext* c = this; c != nullptr; c = c->parent_.get()) {
        if (std::any* entry = c->findLocal(name))
            return entry;
    }
    return nullptr;
}

LoadPath* findLoadPath(ContentContext* context)
{
    return context ? context->get<LoadPath>(kLoadPathEntry) : nullptr;
}

void addLoadPath(ContentContext* context, const std::string& folder)
{
    if (context == nullptr)
        return;
    LoadPath* list = findLoadPath(context);
    // Only when no list is found does this context get its own. A list found in an ancestor is
    // extended in place and stays shared.
    if (list == nullptr) {
        context->set(kLoadPathEntry, LoadPath{});
        // The entry was just stored as a LoadPath here, so this lookup finds it locally with that
        // type.
        list = context->get<LoadPath>(kLoadPathEntry);
    }
    list->push_back(folder);
}

void addLoadPathInProgramDir(ContentContext* context, const std::string& relativeFolder)
{
    std::string program = core::getModuleFileName();
    if (program.empty())
        return;
    std::string folder = io::getFullPathDirectory(program);
    if (folder.empty())
        return;
    addLoadPath(context, folder + relativeFolder);
}

std::string findFileInDirectory(const std::string& name, const std::string& folder, const std::string& suffix)
{
    if (name.empty())
        return {};
    std::string path = io::joinPath(folder, name + suffix);
    return io::fileExists(path) ? path : std::string();
}

std::string findFileInLoadPath(const std::string& suffix, const std::string& name, ContentContext* context)
{
    LoadPath* list = findLoadPath(context);
    // Without a list, the name is returned as given, with no suffix added and no folder tried.
    if (list == nullptr)
        return name;
    for (const std::string& folder : *list) {
        std::string found = findFileInDirectory(name, folder, suffix);
        if (!found.empty())
            return found;
    }
    std::string here = findFileInDirectory(name, std::string(), suffix);
    return here.empty() ? name : here;
}

} // namespace nuvo::util
