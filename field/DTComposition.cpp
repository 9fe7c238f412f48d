#include "field/DTComposition.h"

#include <algorithm>
#include <typeinfo>

namespace lumo {

namespace {

using Vector3 = nuvo::math::vecmath::Vector3;

// The member's value at the index when it holds values of type T.
template <class T>
std::optional<T> valueAt(const DTCompositionObjectMemberPtr& member, int index)
{
    // The member kinds are final: comparing the types asks what a cast would.
    if (!member || typeid(*member) != typeid(DTCompositionObjectMemberConcrete<T>))
        return std::nullopt;
    const auto* concrete = static_cast<const DTCompositionObjectMemberConcrete<T>*>(member.get());
    if (index < 0 || index >= concrete->getValueCount())
        return std::nullopt;
    return concrete->getValue(index);
}

// The element at the index of a member of composition objects; null when
// there is none or it is empty.
DTCompositionObjectPtr elementAt(const DTCompositionObjectMemberPtr& member, int index)
{
    return valueAt<DTCompositionObjectPtr>(member, index).value_or(DTCompositionObjectPtr());
}

// A scalar kind: its own values only; composition elements give the default.
template <class T>
T getScalar(const DTCompositionObject& object, const std::string& name, int index, const T& defaultValue)
{
    const DTCompositionObjectMemberPtr member = object.findMember(name);
    return valueAt<T>(member, index).value_or(defaultValue);
}

Vector3 readXYZ(const DTCompositionObject& element)
{
    return {element.getFloat("X", 0, 0.0f), element.getFloat("Y", 0, 0.0f), element.getFloat("Z", 0, 0.0f)};
}

} // namespace

DTCompositionObjectMember::~DTCompositionObjectMember() = default;

namespace {

bool nameBefore(const DTCompositionObject::Members::value_type& entry, const std::string& name)
{
    return entry.first < name;
}

} // namespace

bool DTCompositionObject::addMember(const std::string& name, const DTCompositionObjectMemberPtr& member)
{
    if (!member)
        return false;
    const auto at = std::lower_bound(members_.begin(), members_.end(), name, nameBefore);
    if (at != members_.end() && at->first == name)
        return false;
    members_.emplace(at, name, member);
    return true;
}

void DTCompositionObject::setMembers(Members&& members)
{
    members.erase(std::remove_if(members.begin(), members.end(), [](const auto& m) { return !m.second; }),
                  members.end());
    // Objects mostly hold a handful of members: an insertion sort keeps
    // equal names in their file order without the buffer a stable sort
    // allocates.
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (members.size() > 16) {
        std::stable_sort(members.begin(), members.end(), byName);
    } else {
        for (size_t i = 1; i < members.size(); ++i) {
            if (!byName(members[i], members[i - 1]))
                continue;
            auto moving = std::move(members[i]);
            size_t j = i;
            for (; j > 0 && byName(moving, members[j - 1]); --j)
                members[j] = std::move(members[j - 1]);
            members[j] = std::move(moving);
        }
    }
    members.erase(std::unique(members.begin(), members.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  members.end());
    members_ = std::move(members);
}

DTCompositionObjectMemberPtr DTCompositionObject::findMember(const std::string& name) const
{
    const auto at = std::lower_bound(members_.begin(), members_.end(), name, nameBefore);
    return at != members_.end() && at->first == name ? at->second : DTCompositionObjectMemberPtr();
}

boost::shared_ptr<DTCompositionMember> DTCompositionObject::getObjectList(const std::string& name) const
{
    return boost::dynamic_pointer_cast<DTCompositionMember>(findMember(name));
}

float DTCompositionObject::getFloat(const std::string& name, int index, float defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

bool DTCompositionObject::getBool(const std::string& name, int index, bool defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

std::string DTCompositionObject::getString(const std::string& name, int index, const std::string& defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

nuvo::util::Guid DTCompositionObject::getGuid(const std::string& name, int index,
                                              const nuvo::util::Guid& defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

DTCompositionObjectPtr DTCompositionObject::getComposition(const std::string& name, int index,
                                                           const DTCompositionObjectPtr& defaultValue) const
{
    const DTCompositionObjectPtr element = elementAt(findMember(name), index);
    return element ? element : defaultValue;
}

Vector3 DTCompositionObject::getVector3(const std::string& name, int index, const Vector3& defaultValue) const
{
    const DTCompositionObjectMemberPtr member = findMember(name);
    if (const auto value = valueAt<Vector3>(member, index))
        return *value;
    if (const DTCompositionObjectPtr element = elementAt(member, index))
        return readXYZ(*element);
    return defaultValue;
}

Vector3 DTCompositionObject::getPoint3(const std::string& name, int index, const Vector3& defaultValue) const
{
    const DTCompositionObjectMemberPtr member = findMember(name);
    if (const auto value = valueAt<DTPoint3>(member, index))
        return *value;
    if (const DTCompositionObjectPtr element = elementAt(member, index))
        return readXYZ(*element);
    return defaultValue;
}

DTCompositionObject::Box DTCompositionObject::getBox(const std::string& name, int index, const Box& defaultValue) const
{
    const DTCompositionObjectMemberPtr member = findMember(name);
    if (const auto value = valueAt<Box>(member, index))
        return *value;
    if (const DTCompositionObjectPtr element = elementAt(member, index))
        return Box(element->getFloat("XMin", 0, 0.0f), element->getFloat("YMin", 0, 0.0f),
                   element->getFloat("ZMin", 0, 0.0f), element->getFloat("XMax", 0, 0.0f),
                   element->getFloat("YMax", 0, 0.0f), element->getFloat("ZMax", 0, 0.0f));
    return defaultValue;
}

} // namespace lumo
