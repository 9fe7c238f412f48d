// Named entries of any type, with an optional parent context that a lookup
// asks when the entry is not here. Loaders find the folders they search in the
// "LoadPath" entry, a list of folders shared by every context below the one
// that holds it; caches and the render device are entries too.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::util {

class ContentContext;
using ContentContextPtr = std::shared_ptr<ContentContext>;

class ContentContext {
public:
    explicit ContentContext(ContentContextPtr parent = nullptr) : parent_(std::move(parent)) {}
    virtual ~ContentContext() = default;

    const ContentContextPtr& getParent() const { return parent_; }
    void setParent(ContentContextPtr parent) { parent_ = std::move(parent); }

    // Replaces any entry of the name.
    void set(const std::string& name, std::any value) { entries_[name] = std::move(value); }
    bool remove(const std::string& name) { return entries_.erase(name) != 0; }
    // This context's own entry, or null.
    std::any* findLocal(const std::string& name);
    // The nearest entry of the name up the chain (this context first), or null.
    std::any* find(const std::string& name);

    // The nearest entry of the name as a T; null when there is none, or when the
    // nearest one holds another type (the contexts above are not asked then).
    template <class T>
    T* get(const std::string& name)
    {
        std::any* entry = find(name);
        return entry ? std::any_cast<T>(entry) : nullptr;
    }

private:
    ContentContextPtr parent_;
    std::map<std::string, std::any> entries_;
};

// The folder list stored under kLoadPathEntry.
using LoadPath = std::vector<std::string>;
inline constexpr const char* kLoadPathEntry = "LoadPath";

// The list a lookup finds, or null.
LoadPath* findLoadPath(ContentContext* context);

// Appends the folder to the list the lookup finds; without one, this context
// first gets an empty list of its own (replacing an entry of another type).
void addLoadPath(ContentContext* context, const std::string& folder);
// The program's folder followed by the relative folder; nothing when the
// program's path cannot be had.
void addLoadPathInProgramDir(ContentContext* context, const std::string& relativeFolder);

// The folder joined with name + suffix when that file exists; "" when it does
// not or the name is empty. An empty folder means the current one.
std::string findFileInDirectory(const std::string& name, const std::string& folder, const std::string& suffix);
// name + suffix searched in the listed folders in order, then in the current
// folder; the name unchanged when there is no list or no folder holds it.
std::string findFileInLoadPath(const std::string& suffix, const std::string& name, ContentContext* context);

} // namespace nuvo::util
