// The property tree of a field file: nodes with an id and named members, each
// member a list of values of one kind. Placed objects read their own node in
// loadProperties through the typed getters.
#pragma once

#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Vector.h"
#include "platform/util/Guid.h"

#include <boost/container/small_vector.hpp>
#include <boost/shared_ptr.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumo {

class DTCompositionObject;
using DTCompositionObjectPtr = boost::shared_ptr<DTCompositionObject>;

// A 3-float point stored as a value of its own kind (a member of points is
// not a member of vectors).
struct DTPoint3 : nuvo::math::vecmath::Vector3 {
    DTPoint3() = default;
    DTPoint3(float x_, float y_, float z_) : nuvo::math::vecmath::Vector3(x_, y_, z_) {}
};

class DTCompositionObjectMember {
public:
    virtual ~DTCompositionObjectMember();
    virtual int getValueCount() const = 0;
};

using DTCompositionObjectMemberPtr = boost::shared_ptr<DTCompositionObjectMember>;

// Values of one kind: float, std::string, bool, DTCompositionObjectPtr,
// nuvo::util::Guid (what the file holds), or Vector3, DTPoint3 and
// AxisAlignedBoxMinMax (accepted by the getters, never read from a file).
template <class T>
class DTCompositionObjectMemberConcrete final : public DTCompositionObjectMember {
public:
    // Most members hold one value: it is kept inside the member.
    using Values = boost::container::small_vector<T, 1>;

    DTCompositionObjectMemberConcrete() = default;
    explicit DTCompositionObjectMemberConcrete(const std::vector<T>& values) : values_(values.begin(), values.end())
    {
    }

    int getValueCount() const override { return static_cast<int>(values_.size()); }
    const Values& getValues() const { return values_; }
    Values& getValues() { return values_; }
    T getValue(int index) const { return values_[static_cast<size_t>(index)]; }

private:
    Values values_;
};

using DTFloatMember = DTCompositionObjectMemberConcrete<float>;
using DTStringMember = DTCompositionObjectMemberConcrete<std::string>;
using DTBoolMember = DTCompositionObjectMemberConcrete<bool>;
using DTCompositionMember = DTCompositionObjectMemberConcrete<DTCompositionObjectPtr>;
using DTGuidMember = DTCompositionObjectMemberConcrete<nuvo::util::Guid>;
using DTVector3Member = DTCompositionObjectMemberConcrete<nuvo::math::vecmath::Vector3>;
using DTPoint3Member = DTCompositionObjectMemberConcrete<DTPoint3>;
using DTBoxMember = DTCompositionObjectMemberConcrete<nuvo::math::AxisAlignedBoxMinMax>;

class DTCompositionObject {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;

    DTCompositionObject() = default;
    explicit DTCompositionObject(const nuvo::util::Guid& id) : id_(id) {}

    const nuvo::util::Guid& getId() const { return id_; }
    void setId(const nuvo::util::Guid& id) { id_ = id; }

    // Nodes mostly hold a handful of members: those are kept inside the node.
    using Members = boost::container::small_vector<std::pair<std::string, DTCompositionObjectMemberPtr>, 6>;

    // False, keeping the first, when the name is taken; a null member is
    // not added.
    bool addMember(const std::string& name, const DTCompositionObjectMemberPtr& member);
    // Replaces the members with these, in their order: of a name taken
    // twice the first stays; null members are dropped.
    void setMembers(Members&& members);
    int getMemberCount() const { return static_cast<int>(members_.size()); }
    // Ordered by name.
    const Members& getMembers() const { return members_; }

    // Null when there is no member of the name.
    DTCompositionObjectMemberPtr findMember(const std::string& name) const;
    // The member when it holds composition objects, else null.
    boost::shared_ptr<DTCompositionMember> getObjectList(const std::string& name) const;

    // The value at the index; the default when the member is missing, the
    // index is out of range or the member holds another kind. A member of
    // composition objects gives vectors, points and boxes from the element's
    // float members "X", "Y", "Z" (and "XMin" ... "ZMax"), each 0 when
    // missing; an empty element gives the default.
    float getFloat(const std::string& name, int index, float defaultValue) const;
    bool getBool(const std::string& name, int index, bool defaultValue) const;
    std::string getString(const std::string& name, int index, const std::string& defaultValue) const;
    nuvo::util::Guid getGuid(const std::string& name, int index, const nuvo::util::Guid& defaultValue) const;
    DTCompositionObjectPtr getComposition(const std::string& name, int index,
                                          const DTCompositionObjectPtr& defaultValue) const;
    Vector3 getVector3(const std::string& name, int index, const Vector3& defaultValue) const;
    Vector3 getPoint3(const std::string& name, int index, const Vector3& defaultValue) const;
    Box getBox(const std::string& name, int index, const Box& defaultValue) const;

private:
    nuvo::util::Guid id_;
    Members members_;
};

} // namespace lumo
