/*
 * Tests how object views are found and used: FieldObjectViewFactory maps a type id to a creator,
 * and FieldView caches one view per type id. The view calls loadResources once per type,
 * prepareObject for each object of a loaded type, then draws and updates effects for those
 * objects. LoggingView appends each call it gets to the shared journal, so each test clears the
 * journal and compares the exact order of calls. Registrar registers its creators during static
 * initialisation, before any test runs, and Rig clears the journal and attaches a fresh model to a
 * view.
 */
#include "field/BasicToken.h"
#include "field/FieldModel.h"
#include "field/FieldObjectView.h"
#include "field/FieldView.h"

#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace {

using namespace lumo;
using nuvo::util::Guid;

const Guid kShared("{6A1C0001-0000-4000-8000-000000000001}");
const Guid kFailing("{6A1C0001-0000-4000-8000-000000000002}");
const Guid kUnregistered("{6A1C0001-0000-4000-8000-000000000003}");
const Guid kOther("{6A1C0001-0000-4000-8000-000000000004}");

// Built on its first call and kept for the whole run, so each test must clear it before checking
// it.
std::vector<std::string>& journal()
{
    static std::vector<std::string> log;
    return log;
}

class Token : public BasicToken {
public:
    // The type id given here decides which object view the field view looks up for this token.
    Token(const Guid& type, std::string name) : BasicToken(1.0f), type_(type), name_(std::move(name)) {}
    const Guid& getTypeId() const override { return type_; }
    const std::string& name() const { return name_; }

private:
    Guid type_;
    std::string name_;
};

class LoggingView : public FieldObjectView {
public:
    // loads decides what loadResources reports, so one creator can stand for a view whose loading
    // fails.
    explicit LoggingView(bool loads) : loads_(loads) {}
    bool loadResources(nuvo::d3d::RenderDevice&, FieldView&) override
    {
        journal().push_back("load");
        return loads_;
    }
    void buildDrawingUnits(const FieldObjectPtr& object, nuvo::d3d::RenderDevice&, FieldView&) override
    {
        journal().push_back("draw " + name(object));
    }
    bool prepareObject(const FieldObjectPtr& object, nuvo::d3d::RenderDevice&, FieldView&) override
    {
        journal().push_back("prepare " + name(object));
        return false;
    }
    void updateEffects(float, const FieldObjectPtr& object, FieldView&) override
    {
        journal().push_back("effects " + name(object));
    }

private:
    static std::string name(const FieldObjectPtr& o)
    {
        // Objects that are not a Token are logged as "?".
        auto* t = dynamic_cast<Token*>(o.get());
        return t ? t->name() : "?";
    }
    bool loads_;
};

FieldObjectViewPtr makeShared() { return std::make_shared<LoggingView>(true); }
FieldObjectViewPtr makeFailing() { return std::make_shared<LoggingView>(false); }
FieldObjectViewPtr makeSecond()
{
    journal().push_back("second creator");
    return std::make_shared<LoggingView>(true);
}

struct Registrar {
    Registrar()
    {
        FieldObjectViewFactory::registerCreator(kShared, makeShared);
        FieldObjectViewFactory::registerCreator(kFailing, makeFailing);
        // Registers kShared a second time. The first test expects the first creator to stay,
        // because calling makeSecond would log "second creator".
        FieldObjectViewFactory::registerCreator(kShared, makeSecond);
    }
} registrar;

struct Rig {
    Rig()
    {
        journal().clear();
        model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
        view.setModel(model);
    }
    FieldObjectPtr add(const Guid& type, const std::string& name)
    {
        auto token = boost::make_shared<Token>(type, name);
        model->addObject(token);
        return token;
    }
    boost::shared_ptr<FieldModel> model;
    FieldView view;
    fieldtest::StateDevice device;
};

TEST(FieldObjectViewFactory, FirstCreatorStaysAndUnknownIdsGiveNothing)
{
    journal().clear();
    EXPECT_TRUE(FieldObjectViewFactory::create(kShared));
    EXPECT_TRUE(journal().empty()); // not the second creator
    // An id with no creator gives an empty pointer.
    EXPECT_FALSE(FieldObjectViewFactory::create(kUnregistered));
}

TEST(FieldViewObjects, ObjectsOfOneTypeShareOneViewLoadedOnce)
{
    Rig rig;
    rig.add(kShared, "a");
    rig.add(kShared, "b");
    rig.add(kUnregistered, "u");
    rig.add(kFailing, "f");
    rig.add(kFailing, "g");
    rig.model->step();
    rig.view.loadObjectViews(rig.device, true);
    // Each type loads once. kShared loads, then prepares a and b in order. kFailing loads, fails
    // and prepares nothing. kUnregistered has no creator, so nothing is logged for it.
    EXPECT_EQ(journal(), (std::vector<std::string>{"load", "prepare a", "prepare b", "load"}));
    // The failing type is cached empty, the unregistered one not at all.
    ASSERT_EQ(rig.view.getViewCache().size(), 2u);
    EXPECT_TRUE(rig.view.getViewCache().at(kShared));
    EXPECT_FALSE(rig.view.getViewCache().at(kFailing));
    EXPECT_EQ(rig.view.getViewCache().count(kUnregistered), 0u);
    // Asking again for a type that is already cached returns the cached pointer.
    EXPECT_EQ(rig.view.loadObjectView(rig.device, kShared), rig.view.getViewCache().at(kShared));

    journal().clear();
    rig.view.buildObjectDrawingUnits(rig.device);
    rig.view.updateObjectViewEffects(1.0f / 60);
    // Only objects whose type has a loaded view are drawn and updated, so f, g and u are skipped.
    EXPECT_EQ(journal(), (std::vector<std::string>{"draw a", "draw b", "effects a", "effects b"}));
}

TEST(FieldViewObjects, ObjectAddedInPlayIsDrawnNextFrameWithoutPrepare)
{
    Rig rig;
    rig.add(kShared, "a");
    rig.model->step();
    rig.view.loadObjectViews(rig.device, true);
    journal().clear();

    rig.add(kShared, "late");
    rig.add(kOther, "other");
    // Both objects were added after loading, so neither of them has been prepared.
    rig.model->startPlay();
    // The view follows the step: the objects whose type has a loaded view get
    // their effect update; "other" has none loaded yet.
    rig.model->step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"effects a", "effects late"}));
    journal().clear();
    // Registered only now, after the step. The registration stays in the process-wide factory for
    // any later test.
    FieldObjectViewFactory::registerCreator(kOther, makeShared);
    rig.view.updateObjectViewEffects(1.0f / 60);
    // Effect updates do not load views, so "other" is still skipped.
    EXPECT_EQ(journal(), (std::vector<std::string>{"effects a", "effects late"}));
    journal().clear();
    rig.view.buildObjectDrawingUnits(rig.device);
    // Building drawing units first loads the missing view for kOther, then draws every object.
    // "late" is drawn too, though prepareObject never ran for it.
    EXPECT_EQ(journal(), (std::vector<std::string>{"load", "draw a", "draw late", "draw other"}));
}

TEST(FieldViewObjects, WithoutModelNothingHappens)
{
    journal().clear();
    // A view that was never given a model.
    FieldView view;
    fieldtest::StateDevice device;
    view.loadObjectViews(device, true);
    view.buildObjectDrawingUnits(device);
    view.updateObjectViewEffects(0.1f);
    EXPECT_TRUE(journal().empty());
}

} // namespace
