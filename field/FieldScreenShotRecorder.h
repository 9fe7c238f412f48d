// Pictures of a field's entrance and exits, copied from the field view's last
// frame at the moment play starts or ends through an exit.
#pragma once

#include "field/FieldModel.h"
#include "image/Image.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace lumo {

class FieldView;

class FieldScreenShotRecorder : public FieldModelDirectListener {
public:
    enum : uint32_t { kEntrance = 0, kExit = 1 };

    struct Request {
        uint32_t kind = kEntrance;
        int32_t exitIndex = 0;
        nuvo::image::ImagePtr picture;
    };

    // Listens to the model when there is one.
    FieldScreenShotRecorder(const boost::shared_ptr<FieldModel>& model, const std::shared_ptr<FieldView>& view);
    ~FieldScreenShotRecorder() override;
    FieldScreenShotRecorder(const FieldScreenShotRecorder&) = delete;
    FieldScreenShotRecorder& operator=(const FieldScreenShotRecorder&) = delete;

    void addRequest(uint32_t kind, int32_t exitIndex);
    const std::vector<Request>& getRequests() const { return requests_; }

    void onFieldModelUpdated(FieldModel* model, float dt) override;

private:
    void takePictures(uint32_t kind, int32_t exitIndex);

    boost::shared_ptr<FieldModel> model_;
    std::shared_ptr<FieldView> view_;
    std::vector<Request> requests_;
};

} // namespace lumo
