/*
 * Captures pictures for queued requests when the model reports that play started or ended. The
 * constructor subscribes to the model, and each model update scans that step's events. Entrance
 * requests take the view's current screenshot on play start. Exit requests take it on play end,
 * but only when their index matches the model's end exit.
 */
#include "field/FieldScreenShotRecorder.h"

#include "field/FieldView.h"

namespace lumo {

FieldScreenShotRecorder::FieldScreenShotRecorder(const boost::shared_ptr<FieldModel>& model,
                                                 const std::shared_ptr<FieldView>& view)
    : model_(model), view_(view)
{
    // Registering the raw this pointer is paired with the removal in the destructor.
    if (model_)
        model_->addDirectListener(this);
}

FieldScreenShotRecorder::~FieldScreenShotRecorder()
{
    if (model_)
        model_->removeDirectListener(this);
}

void FieldScreenShotRecorder::addRequest(uint32_t kind, int32_t exitIndex)
{
    requests_.push_back({kind, exitIndex, nullptr});
}

void FieldScreenShotRecorder::onFieldModelUpdated(FieldModel* model, float)
{
    if (!model || !view_)
        return;
    for (int i = 0; i < model->getEventCount(); ++i) {
        const FieldEvent& event = model->getEvent(i);
        if (event.kind == kFieldEventPlayStarted) {
            takePictures(kEntrance, 0);
        } else if (event.kind == kFieldEventPlayEnded) {
            if (const FieldExit* exit = model->getEndExit())
                takePictures(kExit, exit->getIndex());
        }
    }
}

void FieldScreenShotRecorder::takePictures(uint32_t kind, int32_t exitIndex)
{
    for (Request& request : requests_) {
        if (request.kind != kind)
            continue;
        if (kind == kExit && request.exitIndex != exitIndex)
            continue;
        // Requests are never marked done, so a later matching event overwrites an earlier picture.
        request.picture = view_->getScreenShot();
    }
}

} // namespace lumo
