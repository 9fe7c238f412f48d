// A point mass with an axis-aligned collision box: the default field object.
#pragma once

#include "field/FieldObject.h"
#include "field/FieldPlain.h"

namespace lumo {

// Gravity of every field, (0, -29, 0).
const nuvo::math::vecmath::Vector3& getGravity();
// Its magnitude, 29.
float getGravityAcceleration();

class BasicToken : public FieldObject {
public:
    explicit BasicToken(float mass);

    const nuvo::util::Guid& getTypeId() const override = 0;
    void setInstanceId(const nuvo::util::Guid& id) override { instanceId_ = id; }
    const nuvo::util::Guid& getInstanceId() const override { return instanceId_; }
    void loadProperties(const boost::shared_ptr<DTCompositionObject>&) override {}
    void receiveScriptCommand(int, const int*, int) override {}
    void setFieldModel(FieldModel* model) override { model_ = model; }
    void initializeInField() override {}
    void updateBeforeStart() override {}
    void preUpdate(float) override {}
    void update(float) override {}
    void postUpdate(float) override {}
    // Velocity and this step's displacement from the forces; the position
    // waits for the contact pass.
    void integrate(float dt) override;
    void moveTo(const Vector3& target, int blockedAxes) override;
    float getMass() const override { return mass_; }
    const Box& getLocalBounds() const override { return localBox_; }
    const Vector3& getPosition() const override { return position_; }
    const Vector3& getVelocity() const override { return velocity_; }
    const Vector3& getDisplacement() const override { return displacement_; }
    void setPosition(const Vector3& p) override { position_ = p; }
    void setVelocity(const Vector3& v) override { velocity_ = v; }
    void addForce(const Vector3& f) override { force_ += f; }
    float getRestitution() const override { return 0.0f; }
    float getRestitutionFactor() const override { return 0.70710677f; }
    const Vector3& getPreMoveVelocity() const override { return preMoveVelocity_; }
    const Vector3& getMoveCorrection() const override { return moveCorrection_; }
    void onCellContact(const BlockCell* cell, const Vector3& normal) override;
    void onTokenContact(const FieldObjectPtr& other, const Vector3& normal) override;

    void setMass(float mass) { mass_ = mass; }
    void setBounds(const Box& box) { localBox_ = box; }
    FieldModel* getFieldModel() const { return model_; }
    float getTime() const { return age_; }
    const Vector3& getAcceleration() const { return acceleration_; }
    const Vector3& getForce() const { return force_; }
    float getLastDt() const { return lastDt_; }
    const Vector3& getPreviousPosition() const { return previousPosition_; }
    const Vector3& getPreviousVelocity() const { return previousVelocity_; }
    const Vector3& getPreviousAcceleration() const { return previousAcceleration_; }
    const Vector3& getPreviousForce() const { return previousForce_; }
    int getBlockedAxes() const { return blockedAxes_; }
    bool isOnGround() const { return onGround_; }
    bool isGroundCell() const { return groundIsCell_; }
    bool isOnSlipperyCell() const { return onSlipperyCell_; }
    int getSupportCount() const { return supportCount_; }
    // Mean velocity of this step's supports; zero without supports.
    Vector3 getCarriedVelocity() const;

    void applyGravity();
    void cancelGravity();
    void applyAirResistance(float k);
    void applyGroundFriction(float dt, float staticCoefficient, float kineticCoefficient);

    // Appends (kind, this token, other, value) to the model's events.
    void postEvent(uint32_t kind, const FieldObjectPtr& other, uint32_t value);
    void removeFromModel();
    // The first plain containing the world box, else the first one touching
    // it; empty without a model.
    boost::shared_ptr<FieldPlain> findPlain() const;
    bool hasFallenOut() const;
    bool hasRisenOut() const;

protected:
    nuvo::util::Guid instanceId_;
    FieldModel* model_ = nullptr;
    float age_ = 0.0f;
    Vector3 position_;
    Vector3 velocity_;
    Vector3 acceleration_;
    Vector3 force_;
    float mass_;
    Vector3 displacement_;
    float lastDt_ = 0.0f;
    Vector3 previousPosition_;
    Vector3 previousVelocity_;
    Vector3 previousAcceleration_;
    Vector3 previousForce_;
    Vector3 preMoveVelocity_;
    Vector3 moveCorrection_;
    int blockedAxes_ = 0;
    bool onGround_ = false;
    bool groundIsCell_ = false;
    bool onSlipperyCell_ = false;
    Vector3 carriedVelocitySum_;
    int supportCount_ = 0;
    Box localBox_;
};

// Never moves: every postUpdate clears its velocity, acceleration and force.
class BasicTokenFixed : public BasicToken {
public:
    BasicTokenFixed() : BasicToken(1.0f) {}
    void postUpdate(float dt) override;
};

// The library's sample token: a small falling box that leaves after 10 s.
class Apple : public BasicToken {
public:
    Apple();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
};

} // namespace lumo
