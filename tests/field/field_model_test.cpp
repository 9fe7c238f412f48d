/*
 * Exercises FieldModel's step cycle: a countdown (preview) that starts play, the per-object passes
 * run each step during play, the end conditions, and settings that lock once play runs. It also
 * covers pending and active object lists with objects added or removed mid-step, direct listeners,
 * spatial queries, entrances, exits, event boxes and the rainbow interval. Probe tokens append
 * "name:call" entries to one shared log, so a test checks call order by comparing that log with an
 * expected sequence. The fixture builds each model with an empty grid pointer, and startNow ends
 * the countdown at once by setting a zero preview and stepping.
 */
#include "field/BasicToken.h"
#include "field/FieldModel.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using lumo::FieldEvent;
using lumo::FieldExit;
using lumo::FieldModel;
using lumo::FieldObjectPtr;
using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// A token that logs its per-step calls and runs a hook in its update.
class Probe : public lumo::BasicToken {
public:
    // Bounds span -0.5..0.5 in x and z and 0..1 in y around the position; the box and point checks
    // in ObjectQueries depend on this size.
    Probe(std::string name, std::vector<std::string>* log) : BasicToken(1.0f), name_(std::move(name)), log_(log)
    {
        setBounds({-0.5f, 0, -0.5f, 0.5f, 1, 0.5f});
    }
    const nuvo::util::Guid& getTypeId() const override
    {
        // One static id shared by every Probe, so all Probes report the same type.
        static const nuvo::util::Guid id;
        return id;
    }
    void initializeInField() override { note("init"); }
    void updateBeforeStart() override
    {
        note("before");
        // The hook runs after the entry is logged, so anything it triggers (startPlay in
        // PlayerMayStartPlayEarly) is logged after "before".
        if (onBeforeStart)
            onBeforeStart();
    }
    void preUpdate(float) override { note("pre"); }
    void update(float) override
    {
        note("update");
        if (onUpdate)
            onUpdate();
    }
    void postUpdate(float) override { note("post"); }
    void integrate(float dt) override
    {
        note("integrate");
        // Forwards to BasicToken so the object still moves;
        // ObjectCreatedDuringUpdateJoinsTheSameStep checks the resulting position.
        BasicToken::integrate(dt);
    }
    void moveTo(const Vector3& target, int axes) override
    {
        note("move");
        BasicToken::moveTo(target, axes);
    }

    // Set by tests; a hook may clear itself from inside the call by assigning nullptr, so it fires
    // only once.
    std::function<void()> onUpdate;
    std::function<void()> onBeforeStart;

private:
    void note(const char* what)
    {
        // log_ is null for the Probes of ManyObjectsInAndOutInEveryOrder, which log nothing.
        if (log_)
            log_->push_back(name_ + ":" + what);
    }
    std::string name_;
    std::vector<std::string>* log_;
};

// Builds distinct instance ids in which only the first field, n, varies.
nuvo::util::Guid idOf(uint32_t n)
{
    const uint8_t tail[8] = {};
    return nuvo::util::Guid(n, 0, 0, tail);
}

class FieldModelTest : public ::testing::Test {
protected:
    // Built with an empty grid pointer; StartsAtTheTableValues shows the model still supplies a
    // grid, one with no plains.
    FieldModel model{boost::shared_ptr<lumo::MultiPlainGrid>()};
    std::vector<std::string> log;

    boost::shared_ptr<Probe> probe(const std::string& name, const Vector3& at = {})
    {
        // Every Probe of a fixture writes to the fixture's log, giving one interleaved sequence
        // across objects.
        auto p = boost::make_shared<Probe>(name, &log);
        p->setPosition(at);
        return p;
    }
    void startNow()
    {
        // A zero preview duration leaves the clock at 0, so the next step starts play; the ASSERT
        // only returns from this helper, not from the calling test.
        model.setPreview(0.0f, 24.0f, 0.0f, 0.0f);
        model.step();
        ASSERT_FALSE(model.isWaitingForStart());
    }
};

TEST_F(FieldModelTest, StartsAtTheTableValues)
{
    EXPECT_TRUE(model.getGrid());
    EXPECT_EQ(model.getGrid()->getPlainCount(), 0);
    EXPECT_EQ(model.getFrameCount(), 0u);
    // The clock starts at minus the preview duration (2.0 below) and counts up to 0, where play
    // starts.
    EXPECT_EQ(model.getClock(), -2.0f);
    EXPECT_EQ(model.getTimeLimit(), 600.0);
    EXPECT_TRUE(model.isWaitingForStart());
    EXPECT_EQ(model.getEndReason(), 0u);
    EXPECT_EQ(model.getEndExit(), nullptr);
    EXPECT_EQ(model.getElapsedTime(), 0.0);
    // Remaining time is the limit minus the elapsed time: 600 - 0.
    EXPECT_EQ(model.getRemainingTime(), 600.0);
    EXPECT_EQ(model.getRandomSeed(), 0u);
    // 5489 is the default seed of mt19937, so the model's first draw must match a default-seeded
    // engine even though getRandomSeed reads 0.
    boost::random::mt19937 reference(5489u);
    EXPECT_EQ(model.getRandomEngine()(), reference());
    EXPECT_FALSE(model.isInvincibleMode());
    EXPECT_EQ(model.getCameraPitch(), 0.24543694f);
    EXPECT_EQ(model.getCameraDistance(), 12.0f);
    EXPECT_EQ(model.getFieldOfView(), 1.0471976f);
    EXPECT_EQ(model.getPreviewDuration(), 2.0f);
    EXPECT_EQ(model.getPreviewBeginDistance(), 24.0f);
    EXPECT_EQ(model.getPreviewBeginPitch(), 0.24543694f);
    EXPECT_EQ(model.getPreviewBeginYaw(), 0.0f);
    EXPECT_EQ(model.getPreviewElapsed(), 0.0f);
    EXPECT_EQ(model.getVisualThemeName(), "");
    EXPECT_FALSE(model.isRainbowActive());
}

// A 1-second preview takes 60 steps (PreviewOnlyWhileWaiting), so the default 2-second preview
// ends on step 120.
TEST_F(FieldModelTest, DefaultPreviewStartsPlayInStep120)
{
    int started = 0;
    for (int step = 1; step <= 121; ++step) {
        model.step();
        // Checks only on the first step out of the countdown: that step carries exactly one event,
        // the play-start event with no subject, and the clock reads exactly 0.
        if (!started && !model.isWaitingForStart()) {
            started = step;
            ASSERT_EQ(model.getEventCount(), 1);
            EXPECT_EQ(model.getEvent(0).kind, lumo::kFieldEventPlayStarted);
            EXPECT_FALSE(model.getEvent(0).subject);
            EXPECT_EQ(model.getClock(), 0.0f);
        }
    }
    EXPECT_EQ(started, 120);
    EXPECT_EQ(model.getEventCount(), 0); // events last one step
}

TEST_F(FieldModelTest, TimeLimitEndsPlayWhenElapsedFirstReaches600)
{
    startNow();
    int steps = 0;
    // 600 seconds at 60 steps a second is 36000 steps, so the 40000 guard only stops a run that
    // never ends.
    while (model.isPlaying()) {
        const double before = model.getElapsedTime();
        // Every step that keeps play going leaves the elapsed time under 600, and the ending step
        // started under 600, so play ends on the first step whose elapsed time reaches 600.
        model.step();
        ++steps;
        if (model.isPlaying())
            ASSERT_LT(model.getElapsedTime(), 600.0);
        else
            ASSERT_LT(before, 600.0);
        ASSERT_LT(steps, 40000);
    }
    EXPECT_EQ(model.getEndReason(), FieldModel::kEndTimeUp);
    EXPECT_GE(model.getElapsedTime(), 600.0);
    // The end time records the elapsed time of the ending step.
    EXPECT_EQ(model.getElapsedTime(), model.getEndTime());
    EXPECT_LE(model.getRemainingTime(), 0.0);
    EXPECT_FALSE(model.isCleared());
    ASSERT_EQ(model.getEventCount(), 1);
    EXPECT_EQ(model.getEvent(0).kind, lumo::kFieldEventPlayEnded);
    // Ended: the clock runs on, the elapsed time stays.
    const double end = model.getElapsedTime();
    model.step();
    EXPECT_EQ(model.getElapsedTime(), end);
    EXPECT_GT(model.getClockSeconds(), end);
}

TEST_F(FieldModelTest, RequestedEndDuringTheCountdownEndsOneStepAfterTheStart)
{
    // Runs once per flag value; the flag picks the end reason and whether the field counts as
    // cleared.
    for (bool flag : {false, true}) {
        FieldModel m{boost::shared_ptr<lumo::MultiPlainGrid>()};
        // Exit with index 3 and destination field 7; the end exit read back below must carry
        // these.
        const FieldExit exit(3, {1, 2, 3}, 7, 8, true, {0, 0, 1});
        m.step();
        // Requested after the first countdown step, long before play starts at step 120.
        m.requestEnd(flag, &exit);
        int startStep = 0;
        int step = 1;
        while (!m.isEnded() && step < 200) {
            m.step();
            ++step;
            if (!startStep && m.isPlaying())
                startStep = step;
        }
        // The request waits through the countdown: play starts on step 120 and the end lands on
        // step 121, the first step after the start.
        EXPECT_EQ(startStep, 120);
        EXPECT_EQ(step, 121);
        EXPECT_EQ(m.getEndReason(), flag ? FieldModel::kEndRequestedWithFlag : FieldModel::kEndRequested);
        ASSERT_NE(m.getEndExit(), nullptr);
        EXPECT_EQ(m.getEndExit()->getIndex(), 3);
        EXPECT_EQ(m.getEndExit()->getDestinationField(), 7);
        EXPECT_EQ(m.isCleared(), flag);
        // The ending step adds no elapsed time, so it stays 0.
        EXPECT_EQ(m.getElapsedTime(), 0.0);
    }
}

TEST_F(FieldModelTest, EndPlayActsOnceAndOnlyWhilePlaying)
{
    // Ignored while waiting: no end and no event.
    model.endPlay(1);
    EXPECT_TRUE(model.isWaitingForStart());
    EXPECT_EQ(model.getEventCount(), 0);
    auto p = probe("p");
    model.addObject(p);
    const FieldExit exit(1, {}, 2, 3, false, {});
    startNow();
    // Both calls happen in one update; only the first takes effect.
    p->onUpdate = [&] {
        model.endPlay(FieldModel::kEndReachedExit, &exit);
        model.endPlay(FieldModel::kEndDied);
    };
    model.step();
    EXPECT_TRUE(model.isEnded());
    EXPECT_EQ(model.getEndReason(), FieldModel::kEndReachedExit);
    // Ending at an exit counts as cleared.
    EXPECT_TRUE(model.isCleared());
    int ended = 0;
    for (int i = 0; i < model.getEventCount(); ++i)
        ended += model.getEvent(i).kind == lumo::kFieldEventPlayEnded ? 1 : 0;
    EXPECT_EQ(ended, 1);
    // An ended model stays ended; startPlay does not restart it.
    model.startPlay();
    EXPECT_TRUE(model.isEnded());
}

TEST_F(FieldModelTest, SeedAndInvincibleChangeOnlyUntilTheCountdownIsOver)
{
    // First draw of a fresh engine with this seed, to compare with the model's engine after
    // reseeding.
    auto drawAfterSeed = [](uint32_t seed) {
        boost::random::mt19937 e(seed);
        return e();
    };
    int step = 0;
    while (model.isWaitingForStart()) {
        // Every countdown step accepts a new seed, which reads straight back.
        model.setRandomSeed(100u + static_cast<uint32_t>(step));
        ASSERT_EQ(model.getRandomSeed(), 100u + static_cast<uint32_t>(step));
        model.step();
        ++step;
    }
    // The start step itself still reseeds.
    model.setRandomSeed(7);
    EXPECT_EQ(model.getRandomSeed(), 7u);
    // setRandomSeed reseeds the engine too: the model's first draw equals that of a fresh engine
    // seeded with 7.
    EXPECT_EQ(model.getRandomEngine()(), drawAfterSeed(7));
    model.setInvincible(true);
    EXPECT_TRUE(model.isInvincibleMode());
    model.step();
    // One play step later both settings are locked: the seed stays 7 and invincibility stays on.
    model.setRandomSeed(9);
    model.setInvincible(false);
    EXPECT_EQ(model.getRandomSeed(), 7u);
    EXPECT_TRUE(model.isInvincibleMode());
    boost::random::mt19937 e(7);
    // Skips the draw already taken from the model at the earlier check, so the next values line
    // up; the play step itself took no draw from the model's engine.
    e();
    EXPECT_EQ(model.getRandomEngine()(), e());
}

TEST_F(FieldModelTest, PreviewOnlyWhileWaiting)
{
    model.setPreview(1.0f, 30.0f, 0.5f, 0.25f);
    // setPreview sets the clock to minus the new duration.
    EXPECT_EQ(model.getClock(), -1.0f);
    EXPECT_EQ(model.getPreviewBeginDistance(), 30.0f);
    EXPECT_EQ(model.getPreviewBeginPitch(), 0.5f);
    EXPECT_EQ(model.getPreviewBeginYaw(), 0.25f);
    model.step();
    // Each countdown step adds kFieldStepSeconds to the preview elapsed time.
    EXPECT_FLOAT_EQ(model.getPreviewElapsed(), lumo::kFieldStepSeconds);
    int steps = 1;
    while (model.isWaitingForStart()) {
        model.step();
        ++steps;
    }
    // A 1-second preview runs 60 steps, the step that starts play included.
    EXPECT_EQ(steps, 60);
    // After the start setPreview is ignored: the duration stays 1 and the clock stays 0.
    model.setPreview(5.0f, 1, 1, 1);
    EXPECT_EQ(model.getPreviewDuration(), 1.0f);
    EXPECT_EQ(model.getClock(), 0.0f);
}

TEST_F(FieldModelTest, ObjectsStepInOrderOnlyOncePlaying)
{
    auto a = probe("a");
    auto b = probe("b");
    model.addObject(a);
    model.addObject(b);
    // The repeat of a and the empty pointer below are refused, leaving two pending objects.
    model.addObject(a);
    model.addObject(FieldObjectPtr());
    EXPECT_EQ(model.getPendingObjectCount(), 2);
    model.setPlayer(a);
    model.step();
    EXPECT_EQ(model.getObjectCount(), 2);
    // A countdown step merges the pending objects, initialising them in add order, then calls
    // updateBeforeStart on the player only.
    EXPECT_EQ(log, (std::vector<std::string>{"a:init", "b:init", "a:before"}));
    log.clear();
    model.setPreview(0.0f, 1, 1, 1); // only while waiting: ends the countdown now
    model.step();
    // During play each pass runs over every object before the next pass starts: pre, update, post,
    // integrate, then move.
    EXPECT_EQ(log, (std::vector<std::string>{"a:pre", "b:pre", "a:update", "b:update", "a:post", "b:post",
                                             "a:integrate", "b:integrate", "a:move", "b:move"}));
}

TEST_F(FieldModelTest, PlayerMayStartPlayEarly)
{
    auto p = probe("p");
    model.addObject(p);
    model.setPlayer(p);
    // Starting from inside updateBeforeStart still runs this step's play passes.
    p->onBeforeStart = [&] { model.startPlay(); };
    model.step();
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.getClock(), 0.0f);
    // Started in this step's before-start call: its passes run.
    EXPECT_EQ(log.back(), "p:move");
}

TEST_F(FieldModelTest, ObjectRemovedByAnotherDuringUpdate)
{
    auto a = probe("a");
    auto b = probe("b");
    auto c = probe("c");
    model.addObject(a);
    model.addObject(b);
    model.addObject(c);
    startNow();
    log.clear();

    // Weak handle on b to see when its last owner lets it go.
    boost::weak_ptr<Probe> watchB = b;
    struct Listener : lumo::FieldModelDirectListener {
        boost::weak_ptr<Probe> watched;
        int calls = 0;
        bool inRemoved = false;
        int objects = -1;
        // Called once per step after the passes; records the active count and whether b sits in
        // the removed list at that moment.
        void onFieldModelUpdated(FieldModel* m, float) override
        {
            ++calls;
            objects = m->getObjectCount();
            for (const FieldObjectPtr& o : m->getRemovedObjects())
                inRemoved |= o == watched.lock();
        }
    } listener;
    listener.watched = watchB;
    model.addDirectListener(&listener);
    // a's update removes b by raw pointer, then posts event 16 whose subject is b taken from the
    // removed list, so the event holds a reference to b.
    a->onUpdate = [&, raw = b.get()] {
        model.removeObject(raw);
        a->postEvent(16, model.getRemovedObjects().back(), 0);
        a->onUpdate = nullptr;
    };
    // Drops the test's own reference: from here b lives only through the model's lists and the
    // event.
    b.reset();
    model.step();
    // b ran its pre pass before its removal and no pass after it.
    EXPECT_EQ(log, (std::vector<std::string>{"a:pre", "b:pre", "c:pre", "a:update", "c:update", "a:post", "c:post",
                                             "a:integrate", "c:integrate", "a:move", "c:move"}));
    // The listener sees two objects with b still in the removed list; after the step that list is
    // empty.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.inRemoved);
    EXPECT_EQ(listener.objects, 2);
    EXPECT_TRUE(model.getRemovedObjects().empty());
    // The event still holds it until the next step clears the events.
    ASSERT_FALSE(watchB.expired());
    // A removed object no longer points to the model.
    EXPECT_EQ(watchB.lock()->getFieldModel(), nullptr);
    model.step();
    EXPECT_TRUE(watchB.expired());
    // Once b is gone the active list holds a and c in their old order with no gap.
    EXPECT_EQ(model.getObject(0), a);
    EXPECT_EQ(model.getObject(1), c);
}

TEST_F(FieldModelTest, ObjectRemovingItselfIsHeldUntilItReturns)
{
    auto a = probe("a");
    model.addObject(a);
    startNow();
    boost::weak_ptr<Probe> watch = a;
    // The object removes itself and then uses itself; the model's hold keeps it alive until update
    // returns.
    a->onUpdate = [raw = a.get(), this] {
        model.removeObject(raw);
        raw->setVelocity({1, 0, 0}); // still alive here
    };
    // After this only the model owns a, so it is destroyed once the step lets go.
    a.reset();
    model.step();
    EXPECT_EQ(model.getObjectCount(), 0);
    EXPECT_TRUE(watch.expired());
}

TEST_F(FieldModelTest, ObjectCreatedDuringUpdateJoinsTheSameStep)
{
    auto a = probe("a");
    model.addObject(a);
    startNow();
    log.clear();
    // Velocity 60 along x over one step of 1/60 s moves x from 5 to 6.
    auto born = probe("n", {5, 5, 5});
    born->setVelocity({60, 0, 0});
    a->onUpdate = [&] {
        model.addObject(born);
        a->onUpdate = nullptr;
    };
    model.step();
    // An object added during update is initialised right after that update and joins the later
    // passes (post, integrate, move) of the same step, but not its pre or update.
    EXPECT_EQ(log, (std::vector<std::string>{"a:pre", "a:update", "n:init", "a:post", "n:post", "a:integrate",
                                             "n:integrate", "a:move", "n:move"}));
    EXPECT_EQ(born->getPosition(), Vector3(6, 5, 5));
}

TEST_F(FieldModelTest, PendingObjectRemovedBeforeItJoins)
{
    auto a = probe("a");
    model.addObject(a);
    // Removing a pending object takes it out at once and detaches it from the model.
    model.removeObject(a.get());
    EXPECT_EQ(a->getFieldModel(), nullptr);
    EXPECT_EQ(model.getPendingObjectCount(), 0);
    model.removeObject(a.get()); // not there: nothing
    model.step();
    EXPECT_EQ(model.getObjectCount(), 0);
    // Nothing was left to initialise, so the log stays empty.
    EXPECT_TRUE(log.empty());
}

// Which additions a model takes: an object is refused only while it is in
// this model's pending or active list, and only by being that very object.
TEST(FieldModelAddTest, RefusesOnlyAnObjectAlreadyInTheLists)
{
    using Objects = std::vector<FieldObjectPtr>;
    // run acts on the model under test and may use a second model; active holds the letters of the
    // expected active objects in order and pending those of the expected pending ones in joining
    // order, where a, b and c stand for o[0], o[1] and o[2].
    struct Case {
        const char* name;
        std::function<void(FieldModel& m, FieldModel& other, const Objects& o)> run;
        std::string active;  // the active list in order
        std::string pending; // the pending list in order
    };
    const Case cases[] = {
        {"pending twice, order kept",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             // The second a and the second b are refused; first-add order abc is kept.
             for (int i : {0, 1, 0, 2, 1})
                 m.addObject(o[i]);
         },
         "", "abc"},
        {"empty pointer",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             m.addObject({});
             m.addObject(o[0]);
             m.addObject({});
         },
         "", "a"},
        {"active, added again",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             m.addObject(o[0]);
             m.addObject(o[1]);
             // This step merges a and b into the active list, so the later adds of b and a are
             // refused and only c goes pending.
             m.step();
             for (int i : {1, 0, 2})
                 m.addObject(o[i]);
         },
         "ab", "c"},
        {"removed while pending, added again",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             m.addObject(o[0]);
             m.addObject(o[1]);
             m.removeObject(o[0].get());
             m.addObject(o[0]);
             m.addObject(o[0]);
         },
         "", "ba"},
        {"removed while active, added again in the same step",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             m.addObject(o[0]);
             m.addObject(o[1]);
             m.step();
             m.removeObject(o[0].get()); // its active entry is emptied, not erased
             // The first re-add goes pending, the second is refused as a duplicate of it.
             m.addObject(o[0]);
             m.addObject(o[0]);
         },
         "b", "a"},
        {"removed twice, added once",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             m.addObject(o[0]);
             m.step();
             m.removeObject(o[0].get());
             // The second removal finds nothing and does nothing.
             m.removeObject(o[0].get());
             m.addObject(o[0]);
         },
         "", "a"},
        {"another object with the same instance id",
         [](FieldModel& m, FieldModel&, const Objects& o) {
             // Both objects get one id and both are accepted: refusal goes by the object itself,
             // not its id.
             o[0]->setInstanceId(idOf(7));
             o[1]->setInstanceId(idOf(7));
             m.addObject(o[0]);
             m.addObject(o[1]);
         },
         "", "ab"},
        {"also added to another model",
         [](FieldModel& m, FieldModel& other, const Objects& o) {
             m.addObject(o[0]);
             // Adding to the other model leaves the object in this model's pending list, so
             // neither later add here makes a second entry.
             other.addObject(o[0]);
             m.addObject(o[0]); // still in this model's list
             other.removeObject(o[0].get());
             m.addObject(o[0]);
         },
         "", "a"},
        {"removed from another model only",
         [](FieldModel& m, FieldModel& other, const Objects& o) {
             other.addObject(o[1]);
             m.removeObject(o[1].get()); // not in this model: nothing
             m.addObject(o[1]);
             m.addObject(o[1]);
         },
         "", "b"},
    };
    // Each case gets fresh models, objects and log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        FieldModel other{boost::shared_ptr<lumo::MultiPlainGrid>()};
        FieldModel m{boost::shared_ptr<lumo::MultiPlainGrid>()};
        const Objects o = {boost::make_shared<Probe>("a", &log), boost::make_shared<Probe>("b", &log),
                           boost::make_shared<Probe>("c", &log)};
        c.run(m, other, o);
        std::string active;
        // Maps each active object back to its letter by pointer identity.
        for (int i = 0; i < m.getObjectCount(); ++i)
            for (size_t k = 0; k < o.size(); ++k)
                if (m.getObject(i) == o[k])
                    active += static_cast<char>('a' + k);
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(m.getPendingObjectCount(), static_cast<int>(c.pending.size()));
        // Play the pending objects in: their initialisations tell their order.
        log.clear();
        // A model that has never stepped merges its pending objects in one step; one that already
        // stepped first has its countdown cut to zero, then steps.
        if (m.getFrameCount() == 0)
            m.step();
        else {
            m.setPreview(0.0f, 1, 1, 1);
            m.step();
        }
        std::string joined;
        // Keeps only entries of the form "x:init", the initialisation of a one-letter object,
        // whose order shows the order the pending objects joined.
        for (const std::string& entry : log)
            if (entry.size() == 6 && entry.compare(1, 5, ":init") == 0)
                joined += entry[0];
        EXPECT_EQ(joined, c.pending);
        EXPECT_EQ(m.getPendingObjectCount(), 0);
        // Each object is in the list once.
        std::vector<FieldObjectPtr> merged;
        for (int i = 0; i < m.getObjectCount(); ++i)
            merged.push_back(m.getObject(i));
        // After sorting, equal neighbours would mean an object listed twice.
        std::sort(merged.begin(), merged.end());
        EXPECT_EQ(std::adjacent_find(merged.begin(), merged.end()), merged.end());
    }
}

// Many objects in and out of a model, against a plain record of which are in.
TEST(FieldModelAddTest, ManyObjectsInAndOutInEveryOrder)
{
    FieldModel m{boost::shared_ptr<lumo::MultiPlainGrid>()};
    std::vector<boost::shared_ptr<Probe>> objects;
    // 700 objects with no log, so no per-call strings pile up over 20000 rounds.
    for (int i = 0; i < 700; ++i)
        objects.push_back(boost::make_shared<Probe>("o", nullptr));
    std::vector<bool> in(objects.size(), false);
    uint32_t r = 12345;
    for (int round = 0; round < 20000; ++round) {
        // Multiply-add step of the random state; middle bits pick the object and the top bits the
        // action.
        r = r * 1103515245u + 12345u;
        const size_t k = (r >> 8) % objects.size();
        // The top four bits give 0..15, and 6 of those 16 values are multiples of 3, so about
        // three rounds in eight remove and the rest add.
        if ((r >> 28) % 3 == 0) {
            // Removing an object that is not in the model does nothing, so the record is simply
            // set to out.
            m.removeObject(objects[k].get());
            in[k] = false;
        } else {
            const int before = m.getPendingObjectCount();
            m.addObject(objects[k]);
            // An add grows the pending list only when the record says the object is out; an object
            // still pending or already active is refused.
            ASSERT_EQ(m.getPendingObjectCount(), before + (in[k] ? 0 : 1)) << round;
            in[k] = true;
        }
        // Merges every 997 rounds, round 0 included, so adds and removals meet both pending and
        // active entries.
        if (round % 997 == 0)
            m.mergePendingObjects();
    }
    m.mergePendingObjects();
    // Removed active entries may stay as empty slots, so only set entries are counted against the
    // record.
    int set = 0;
    for (int i = 0; i < m.getObjectCount(); ++i)
        set += m.getObject(i) ? 1 : 0;
    EXPECT_EQ(set, static_cast<int>(std::count(in.begin(), in.end(), true)));
    // Each object points to the model exactly when the record says it is in.
    for (size_t k = 0; k < objects.size(); ++k)
        EXPECT_EQ(objects[k]->getFieldModel(), in[k] ? &m : nullptr) << k;
}

TEST(FieldModelLifetimeTest, ObjectsHeldElsewhereForgetADestroyedModel)
{
    auto active = boost::make_shared<Probe>("a", nullptr);
    auto pending = boost::make_shared<Probe>("p", nullptr);
    {
        FieldModel m{boost::shared_ptr<lumo::MultiPlainGrid>()};
        // This object goes active through the step below; the second one stays pending when the
        // model is destroyed.
        m.addObject(active);
        m.step();
        m.addObject(pending);
        EXPECT_EQ(active->getFieldModel(), &m);
    }
    EXPECT_EQ(active->getFieldModel(), nullptr);
    EXPECT_EQ(pending->getFieldModel(), nullptr);
    // Posting an event and asking to leave after the model is gone: the object has not fallen out
    // and the test holds its only reference.
    active->postEvent(16, {}, 0);
    active->removeFromModel();
    EXPECT_FALSE(active->hasFallenOut());
    EXPECT_EQ(active.use_count(), 1);
}

TEST_F(FieldModelTest, ObjectQueries)
{
    auto a = probe("a", {0, 0, 0});
    auto b = probe("b", {3, 0, 0});
    auto flat = probe("flat", {6, 0, 0});
    // Empty bounds; hasObjectInBox below counts this object only when empty boxes are asked for.
    flat->setBounds({});
    a->setInstanceId(idOf(1));
    b->setInstanceId(idOf(2));
    model.addObject(a);
    model.addObject(b);
    model.step();
    // flat is added after the merge so it stays pending, and gets its id only after being added.
    model.addObject(flat);
    flat->setInstanceId(idOf(3));

    // Lookup by id covers pending objects too (flat) and finds nothing for an unused id or a
    // default Guid.
    EXPECT_EQ(model.findObjectById(idOf(2)), b);
    EXPECT_EQ(model.findObjectById(idOf(3)), flat);
    EXPECT_FALSE(model.findObjectById(idOf(4)));
    EXPECT_FALSE(model.findObjectById(nuvo::util::Guid()));

    const AxisAlignedBoxMinMax around(-1, 0, -1, 4, 1, 1);
    // Searches from the given index onward: from 0 it finds a, from 1 it finds b; with two active
    // objects a miss gives 2, one past the last index.
    EXPECT_EQ(model.findObjectIndexInBox(0, around), 0);
    EXPECT_EQ(model.findObjectIndexInBox(1, around), 1);
    EXPECT_EQ(model.findObjectIndexInBox(2, around), 2);
    // The box meets a only at x 0.5 and b only at x 2.5, which does not count, so the search
    // misses and gives 2.
    EXPECT_EQ(model.findObjectIndexInBox(0, {0.5f, 0, 0, 2.5f, 1, 1}), 2); // touching only

    // A point on a's minimum corner is inside; one on its maximum x face at 0.5 is not.
    EXPECT_TRUE(model.isPointInObject({-0.5f, 0, -0.5f}, nullptr, false));
    EXPECT_FALSE(model.isPointInObject({0.5f, 0.5f, 0}, nullptr, false));
    // The point is inside a, but a itself is excluded.
    EXPECT_FALSE(model.isPointInObject({0, 0.5f, 0}, a.get(), false));

    const AxisAlignedBoxMinMax atFlat(5.5f, -0.5f, -0.5f, 6.5f, 0.5f, 0.5f);
    // An empty box counts only when asked for.
    EXPECT_TRUE(model.hasObjectInBox(atFlat, nullptr, true, true));
    EXPECT_FALSE(model.hasObjectInBox(atFlat, nullptr, true, false));
    // A small box inside b's volume is found with pending objects left out; excluding b leaves
    // nothing.
    EXPECT_TRUE(model.hasObjectInBox({2.9f, 0.5f, 0, 3.1f, 0.6f, 0.1f}, nullptr, false, false));
    EXPECT_FALSE(model.hasObjectInBox({2.9f, 0.5f, 0, 3.1f, 0.6f, 0.1f}, b.get(), true, false));
    auto pending = probe("p", {10, 0, 0});
    model.addObject(pending);
    // The pending object at x 10 is found only when the third argument takes pending objects in.
    EXPECT_FALSE(model.hasObjectInBox({9.9f, 0.5f, 0, 10.1f, 0.6f, 0.1f}, nullptr, false, false));
    EXPECT_TRUE(model.hasObjectInBox({9.9f, 0.5f, 0, 10.1f, 0.6f, 0.1f}, nullptr, true, false));
    // Point blocking sees the pending object too, unless it is the excluded one.
    EXPECT_TRUE(model.isPointBlocked({10, 0.5f, 0}, nullptr));
    EXPECT_FALSE(model.isPointBlocked({10, 0.5f, 0}, pending.get()));
    EXPECT_TRUE(model.isBoxObstructed({9.9f, 0.5f, 0, 10.1f, 0.6f, 0.1f}, nullptr, false));
    EXPECT_FALSE(model.isBoxObstructed({20, 0, 0, 21, 1, 1}, nullptr, true));
    // Indices out of range give an empty pointer.
    EXPECT_FALSE(model.getObject(-1));
    EXPECT_FALSE(model.getObject(99));
}

TEST_F(FieldModelTest, EntrancesExitsAndEventBoxes)
{
    model.addEntrance({1, {1, 0, 0}, {1, 0, 0}});
    // A second entrance numbered 1 is refused; findEntrance(1) still gives the first one at
    // (1,0,0).
    model.addEntrance({1, {2, 0, 0}, {-1, 0, 0}});
    model.addEntrance({2, {3, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(model.getEntranceCount(), 2);
    ASSERT_NE(model.findEntrance(1), nullptr);
    EXPECT_EQ(model.findEntrance(1)->position, Vector3(1, 0, 0));
    EXPECT_EQ(model.findEntrance(3), nullptr);

    // With the fifth argument true the exit starts at open progress 0, with false at 1.
    model.addExit(FieldExit(0, {10, 0, 0}, 5, 1, true, {0, 0, 1}));
    model.addExit(FieldExit(1, {20, 0, 0}, 6, 2, false, {0, 0, -1}));
    EXPECT_EQ(model.getExitCount(), 2);
    EXPECT_EQ(model.getExit(2), nullptr);
    EXPECT_EQ(model.getExit(-1), nullptr);
    EXPECT_EQ(model.getExit(0)->getOpenProgress(), 0.0f);
    EXPECT_EQ(model.getExit(1)->getOpenProgress(), 1.0f);
    // For this exit at (10,0,0) the trigger spans 1.5 either side in x and z and from -0.0625 to 2
    // in y.
    EXPECT_EQ(model.getExit(0)->getTriggerBox(), AxisAlignedBoxMinMax(8.5f, -0.0625f, -1.5f, 11.5f, 2.0f, 1.5f));
    // Inclusive containment: a box on the trigger's faces is inside.
    EXPECT_EQ(model.findExit({8.5f, -0.0625f, -1.5f, 11.5f, 2.0f, 1.5f}), model.getExit(0));
    EXPECT_EQ(model.findExit({9, 0, 0, 10, 1, 1}), model.getExit(0));
    // Starting at 8.4 the box pokes 0.1 past the trigger's minimum x, so no exit.
    EXPECT_EQ(model.findExit({8.4f, 0, 0, 10, 1, 1}), nullptr);
    EXPECT_EQ(model.findExit({19, 0, 0, 20, 1, 1}), model.getExit(1));

    model.addEventBox({"a", 1, {0, 0, 0, 2, 2, 2}});
    model.addEventBox({"b", 2, {1, 1, 1, 3, 3, 3}});
    EXPECT_EQ(model.getEventBoxCount(), 2);
    EXPECT_EQ(model.findEventBox({2, 2, 2, 3, 3, 3})->name, "b"); // touching a is not inside a
    // This box lies in both a and b; the first added, a, is returned.
    EXPECT_EQ(model.findEventBox({1.5f, 1.5f, 1.5f, 1.6f, 1.6f, 1.6f})->number, 1);
    // Touching b's maximum corner at 3 is not inside it.
    EXPECT_EQ(model.findEventBox({3, 3, 3, 4, 4, 4}), nullptr);
}

// Sixty float steps sum to 0.9999997, so the 61st step caps the progress.
TEST_F(FieldModelTest, OpenedExitReachesFullProgressAfterOneSecond)
{
    // Fifth argument true: starts closed with progress 0.
    model.addExit(FieldExit(0, {}, 1, 1, true, {}));
    startNow();
    FieldExit* exit = model.getExit(0);
    // Play steps alone do not open a closed exit.
    model.step();
    EXPECT_EQ(exit->getOpenProgress(), 0.0f);
    EXPECT_TRUE(exit->isClosed());
    exit->open();
    EXPECT_FALSE(exit->isClosed());
    int steps = 0;
    while (!exit->isFullyOpen() && steps < 100) {
        model.step();
        ++steps;
    }
    EXPECT_EQ(steps, 61);
    EXPECT_EQ(exit->getOpenProgress(), 1.0f);
}

TEST_F(FieldModelTest, RainbowInterval)
{
    startNow();
    // One second of play, so the clock is past 0 before the interval starts.
    for (int i = 0; i < 60; ++i)
        model.step();
    const float now = model.getClock();
    model.extendRainbow();
    EXPECT_EQ(model.getRainbowBegin(), now);
    // The interval ends 30 seconds after the double-precision clock, cast to float.
    EXPECT_EQ(model.getRainbowEnd(), static_cast<float>(model.getClockSeconds() + 30.0));
    EXPECT_TRUE(model.isRainbowActive());
    EXPECT_EQ(model.getRainbowElapsed(), 0.0f);
    for (int i = 0; i < 60; ++i)
        model.step();
    model.extendRainbow(); // inside: the begin stays, the end moves on
    EXPECT_EQ(model.getRainbowBegin(), now);
    // Sixty steps (1 s) into the interval the elapsed time is 1, and the extension moved the end
    // to 30 s past the current clock.
    EXPECT_FLOAT_EQ(model.getRainbowElapsed(), 1.0f);
    EXPECT_FLOAT_EQ(model.getRainbowRemaining(), 30.0f);
}

struct CountingListener : lumo::FieldModelDirectListener {
    int calls = 0;
    std::function<void(FieldModel*)> hook;
    void onFieldModelUpdated(FieldModel* m, float dt) override
    {
        // Every call gets the fixed step length as dt.
        EXPECT_EQ(dt, lumo::kFieldStepSeconds);
        ++calls;
        if (hook)
            hook(m);
    }
};

TEST_F(FieldModelTest, ListenersReAddedAndRemovedDuringTheirCall)
{
    CountingListener first;
    CountingListener second;
    // An empty pointer is ignored, and removing then re-adding first leaves one entry, called once
    // per step.
    model.addDirectListener(nullptr);
    model.addDirectListener(&first);
    model.removeDirectListener(&first);
    model.addDirectListener(&first);
    model.step();
    EXPECT_EQ(first.calls, 1);

    // first adds many listeners (the list grows under the walk), removes
    // itself and deletes a listener it removed, adds and removes objects.
    auto* doomed = new CountingListener;
    model.addDirectListener(doomed);
    std::vector<std::unique_ptr<CountingListener>> added;
    first.hook = [&](FieldModel* m) {
        // doomed comes after first in the list, so removing it before the walk reaches it means it
        // is never called after being deleted.
        m->removeDirectListener(doomed);
        delete doomed;
        doomed = nullptr;
        for (int i = 0; i < 64; ++i) {
            added.push_back(std::make_unique<CountingListener>());
            // Listeners added during the walk are called in the same step, each once.
            m->addDirectListener(added.back().get());
        }
        m->addDirectListener(&second);
        // first removes itself during its own call, so the next step does not call it.
        m->removeDirectListener(&first);
        auto p = probe("p");
        m->addObject(p);
        m->removeObject(p.get());
        first.hook = nullptr;
    };
    model.step();
    // first ran twice before removing itself; second, added during the walk, is called that step
    // and the next.
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 1);
    for (const auto& l : added)
        EXPECT_EQ(l->calls, 1);
    model.step();
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 2);
}

TEST_F(FieldModelTest, ObjectsOutliveTheirRemovalDuringTheListenerWalk)
{
    auto a = probe("a");
    model.addObject(a);
    startNow();
    CountingListener l;
    boost::weak_ptr<Probe> watch = a;
    // Inside the listener call the removed object sits in the removed list, which keeps it alive
    // while listeners run.
    l.hook = [&](FieldModel* m) {
        if (m->getObjectCount() > 0) {
            FieldObjectPtr o = m->getObject(0);
            m->removeObject(o.get());
            EXPECT_EQ(m->getRemovedObjects().size(), 1u);
        }
    };
    model.addDirectListener(&l);
    a.reset();
    model.step();
    // Released once the step finishes, since the test dropped its own reference.
    EXPECT_TRUE(watch.expired());
    model.step();
    // The next step's listener finds no object left to remove.
    EXPECT_EQ(model.getObjectCount(), 0);
}

} // namespace
