// The simulation of one loaded field: grid, objects, entrances, exits, event
// boxes, play state and clock, the objects' random engine, and the fixed step.
#pragma once

#include "field/FieldContact.h"
#include "field/FieldObject.h"
#include "field/FieldPlain.h"
#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Grid3.h"
#include "platform/math/SweptBox.h"
#include "platform/math/Vector.h"
#include "platform/util/Guid.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The fixed step of every field, 1/60 s as a float.
constexpr float kFieldStepSeconds = 1.0f / 60.0f;

struct FieldEntrance {
    int number = 0;
    nuvo::math::vecmath::Vector3 position;
    nuvo::math::vecmath::Vector3 direction; // unit, horizontal
};

class FieldExit {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;

    FieldExit() = default;
    // A closed exit starts with open progress 0, an open one with 1.
    FieldExit(int index, const Vector3& position, int destinationField, int destinationEntrance, bool closed,
              const Vector3& facing);

    int getIndex() const { return index_; }
    const Vector3& getPosition() const { return position_; }
    int getDestinationField() const { return destinationField_; }
    int getDestinationEntrance() const { return destinationEntrance_; }
    const Vector3& getFacing() const { return facing_; }
    float getOpenProgress() const { return openProgress_; }

    bool isClosed() const { return closed_; }
    // The progress then grows by each step's dt until it reaches 1.
    void open() { closed_ = false; }
    bool isFullyOpen() const { return openProgress_ >= 1.0f; }
    void updateOpening(float dt);
    // (x - 1.5, y - 0.0625, z - 1.5) to (x + 1.5, y + 2, z + 1.5).
    nuvo::math::AxisAlignedBoxMinMax getTriggerBox() const;

private:
    int index_ = 0;
    Vector3 position_;
    int destinationField_ = 0;
    int destinationEntrance_ = 0;
    bool closed_ = false;
    Vector3 facing_;
    float openProgress_ = 1.0f;
};

struct FieldEventBox {
    std::string name;
    int number = 0;
    nuvo::math::AxisAlignedBoxMinMax bounds;
};

class FieldModel;

// A set of objects by address: an open table, so that adding and removing
// costs neither a search of a list nor an allocation of its own.
class FieldObjectSet {
public:
    // False when the object is in the set already.
    bool insert(const FieldObject* object);
    // False when the object is not in the set.
    bool erase(const FieldObject* object);
    size_t size() const { return size_; }

private:
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kErased = 1;
    size_t slotOf(uintptr_t key) const;
    void rehash(size_t capacity);

    std::vector<uintptr_t> slots_;
    size_t size_ = 0;
    size_t erased_ = 0;
};

// Told after every step; reads the step's events from the model.
class FieldModelDirectListener {
public:
    virtual ~FieldModelDirectListener() = default;
    virtual void onFieldModelUpdated(FieldModel* model, float dt) = 0;
};

class FieldModel {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;
    using GridPtr = boost::shared_ptr<MultiPlainGrid>;
    using Engine = boost::random::mt19937;

    enum : uint32_t { kWaiting = 0, kPlaying = 1, kEnded = 2 };
    enum : uint32_t {
        kEndGaveUp = 1,
        kEndReachedExit = 2,
        kEndDied = 3,
        kEndTimeUp = 4,
        kEndRequested = 5,
        kEndRequestedWithFlag = 6,
    };

    // An empty pointer stands for a grid without plains.
    explicit FieldModel(const GridPtr& grid);
    // Releases every object; those still held elsewhere lose their model.
    ~FieldModel();
    FieldModel(const FieldModel&) = delete;
    FieldModel& operator=(const FieldModel&) = delete;

    const GridPtr& getGrid() const { return grid_; }
    // Lowest y of the grid minus 4 and highest y plus 20.
    float getFallOutLevel() const;
    float getCeilingLevel() const;

    // Objects.
    void addObject(const FieldObjectPtr& object);
    void removeObject(FieldObject* object);
    int getObjectCount() const { return static_cast<int>(active_.size()); }
    // May be empty.
    FieldObjectPtr getObject(int index) const;
    int getPendingObjectCount() const { return static_cast<int>(pending_.size()); }
    const std::vector<FieldObjectPtr>& getRemovedObjects() const { return removed_; }
    // Empty for the null id; active objects first, then pending ones.
    FieldObjectPtr findObjectById(const nuvo::util::Guid& id) const;
    FieldObjectPtr getPlayer() const { return player_.lock(); }
    void setPlayer(const FieldObjectPtr& player) { player_ = player; }
    // First set index >= start whose world box strictly meets the box; the
    // object count when none.
    int findObjectIndexInBox(int start, const Box& box) const;
    bool isPointInObject(const Vector3& p, const FieldObject* excluded, bool includePending) const;
    bool hasObjectInBox(const Box& box, const FieldObject* excluded, bool includePending,
                        bool acceptEmptyBoxes) const;
    bool isPointBlocked(const Vector3& p, const FieldObject* excluded) const;
    bool isBoxObstructed(const Box& box, const FieldObject* excluded, bool acceptEmptyBoxes) const;

    // Entrances, exits, event boxes.
    // Ignored when an entrance with that number exists.
    void addEntrance(const FieldEntrance& entrance);
    const FieldEntrance* findEntrance(int number) const;
    int getEntranceCount() const { return static_cast<int>(entrances_.size()); }
    void addExit(const FieldExit& exit) { exits_.push_back(exit); }
    int getExitCount() const { return static_cast<int>(exits_.size()); }
    // Null out of range.
    FieldExit* getExit(int index);
    const FieldExit* getExit(int index) const;
    // First exit whose trigger box contains the box, faces included.
    FieldExit* findExit(const Box& box);
    void addEventBox(const FieldEventBox& box) { eventBoxes_.push_back(box); }
    int getEventBoxCount() const { return static_cast<int>(eventBoxes_.size()); }
    const FieldEventBox* getEventBox(int index) const;
    // First event box whose bounds strictly meet the box.
    const FieldEventBox* findEventBox(const Box& box) const;

    // Play state and time.
    uint32_t getState() const { return state_; }
    bool isWaitingForStart() const { return state_ == kWaiting; }
    bool isPlaying() const { return state_ == kPlaying; }
    bool isEnded() const { return state_ == kEnded; }
    void startPlay();
    void endPlay(uint32_t reason, const FieldExit* exit = nullptr);
    void requestEnd(bool flag, const FieldExit* exit = nullptr);
    uint32_t getEndReason() const { return endReason_; }
    const FieldExit* getEndExit() const { return endExit_ ? &*endExit_ : nullptr; }
    bool isCleared() const;
    double getElapsedTime() const;
    double getRemainingTime() const { return timeLimit_ - getElapsedTime(); }
    double getTimeLimit() const { return timeLimit_; }
    double getEndTime() const { return endTime_; }
    float getClock() const { return static_cast<float>(clock_); }
    double getClockSeconds() const { return clock_; }
    uint32_t getFrameCount() const { return frameCount_; }

    // Listeners and events.
    void addDirectListener(FieldModelDirectListener* listener);
    void removeDirectListener(FieldModelDirectListener* listener);
    void postEvent(const FieldEvent& event) { events_.push_back(event); }
    int getEventCount() const { return static_cast<int>(events_.size()); }
    // An empty event out of range.
    const FieldEvent& getEvent(int index) const;

    // Settings; the seed and the invincible flag only change until the
    // countdown is over.
    void setRandomSeed(uint32_t seed);
    uint32_t getRandomSeed() const { return randomSeed_; }
    Engine& getRandomEngine() { return engine_; }
    const Engine& getRandomEngine() const { return engine_; }
    void setInvincible(bool flag);
    bool isInvincibleMode() const { return invincible_; }

    float getCameraPitch() const { return cameraPitch_; }
    void setCameraPitch(float v) { cameraPitch_ = v; }
    float getCameraDistance() const { return cameraDistance_; }
    void setCameraDistance(float v) { cameraDistance_ = v; }
    float getFieldOfView() const { return fieldOfView_; }
    void setFieldOfView(float v) { fieldOfView_ = v; }
    const Vector3& getCameraTranslation() const { return cameraTranslation_; }
    void setCameraTranslation(const Vector3& v) { cameraTranslation_ = v; }

    // Only while waiting: the countdown then lasts the duration.
    void setPreview(float duration, float beginDistance, float beginPitch, float beginYaw);
    float getPreviewDuration() const { return previewDuration_; }
    float getPreviewBeginDistance() const { return previewBeginDistance_; }
    float getPreviewBeginPitch() const { return previewBeginPitch_; }
    float getPreviewBeginYaw() const { return previewBeginYaw_; }
    float getPreviewElapsed() const;

    const std::string& getVisualThemeName() const { return visualThemeName_; }
    void setVisualThemeName(const std::string& name) { visualThemeName_ = name; }

    void extendRainbow();
    bool isRainbowActive() const;
    float getRainbowElapsed() const;
    float getRainbowRemaining() const;
    float getRainbowBegin() const { return rainbowBegin_; }
    float getRainbowEnd() const { return rainbowEnd_; }

    // One fixed step of kFieldStepSeconds.
    void step();

    // The contact pass of a step, and its parts.
    void runContactPass(float dt);
    void resolveContacts();
    void applyObjectContact(const FieldObjectPtr& a, const FieldObjectPtr& b, const Vector3& n);
    void applyCellContact(const FieldObjectPtr& a, uint32_t cell, const Vector3& n);
    const std::vector<FieldContact>& getContacts() const { return contacts_; }

    // Moves the pending objects to the active ones, each then told
    // initializeInField; the manager does so before the view is prepared.
    void mergePendingObjects();

private:
    template <class Call>
    void forEachActive(Call&& call);

    GridPtr grid_;
    std::vector<FieldObjectPtr> active_;
    std::vector<FieldObjectPtr> pending_;
    std::vector<FieldObjectPtr> removed_;
    // Every object of the active and pending lists, so that adding one need
    // not search them for it.
    FieldObjectSet members_;
    boost::weak_ptr<FieldObject> player_;
    std::vector<FieldEntrance> entrances_;
    std::vector<FieldExit> exits_;
    std::vector<FieldEventBox> eventBoxes_;
    std::vector<FieldModelDirectListener*> listeners_;
    std::vector<FieldEvent> events_;
    uint32_t frameCount_ = 0;
    double clock_ = -2.0;
    double timeLimit_ = 600.0;
    uint32_t state_ = kWaiting;
    uint32_t endReason_ = 0;
    double endTime_;
    std::optional<FieldExit> endExit_;
    bool endRequested_ = false;
    bool endRequestFlag_ = false;
    std::optional<FieldExit> requestedEndExit_;
    uint32_t randomSeed_ = 0;
    Engine engine_;
    bool invincible_ = false;
    std::vector<FieldContact> contacts_;
    float cameraPitch_ = 0.24543694f;
    float cameraDistance_ = 12.0f;
    float fieldOfView_ = 1.0471976f;
    Vector3 cameraTranslation_;
    float previewDuration_ = 2.0f;
    float previewBeginDistance_ = 24.0f;
    float previewBeginPitch_ = 0.24543694f;
    float previewBeginYaw_ = 0.0f;
    std::string visualThemeName_;
    float rainbowBegin_ = 0.0f;
    float rainbowEnd_ = 0.0f;

    // Storage of the contact pass, kept between steps.
    struct IndexPair {
        size_t first;
        size_t second;
    };
    std::vector<ContactShape> shapes_;
    std::vector<nuvo::math::AxisAlignedBoxMinMax> sweptBounds_;
    std::vector<IndexPair> objectPairs_;
    std::vector<IndexPair> cellPairs_;
    std::vector<nuvo::math::CellHit<uint32_t>> cellHits_;
    std::vector<nuvo::math::SweepPair> sweepPairs_;
    std::vector<nuvo::math::SweepHit> sweepHits_;
};

} // namespace lumo
