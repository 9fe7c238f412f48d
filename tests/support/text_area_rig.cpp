/*
 * Builds two test rigs around the text area layer, both on a manual clock and an in-memory image
 * decoder. TextAreaRig fixes the clock at the current time, installs decode, builds a scenario
 * whose image names decode answers with solid-colour images, and wires one text area into a layer
 * manager; tests then drive time through advance, tick and pump. TextScriptRig puts the same kind
 * of neighbours under a script decoder, adding the selector, the command executor, the wait-mark
 * manager and a counting context manager. Each rig installs decode with setImageFileDecoder before
 * it builds its layers and clears it again in its destructor.
 */
#include "tests/support/text_area_rig.h"

#include "compat/testing/clock.h"
#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "platform/core/Clock.h"
#include "platform/core/Message.h"
#include "platform/core/TimerTask.h"
#include "scene/ImageResource.h"

#include <boost/make_shared.hpp>

namespace testsupport {

namespace {

// Every pixel of the w x h image gets the one ARGB value, and the origin is moved to (ox, oy), so
// tests can check where an image's origin puts it.
nuvo::image::ImagePtr solid(int w, int h, uint32_t argb, int ox, int oy)
{
    auto image = nuvo::image::createImageBARGB(w, h, true);
    image->fillRectValue(0, 0, w, h, argb);
    image->originX = ox;
    image->originY = oy;
    return image;
}

// The size and flag arguments are ignored. Any name not matched below, such as "missing.pxg",
// returns an empty pointer, which is what leaves the kMissing resource without an image.
nuvo::image::ImagePtr decode(const std::string& path, int, bool)
{
    if (path == "bg.pxg")
        return solid(120, 80, 0xFF0000FF, 10, 5);
    if (path == "icon.pxg")
        return solid(20, 24, 0xFF00FF00, 0, 0);
    // Matches names of the form "m<c>.pxg". The character at index 1 goes into the low byte of the
    // colour, so "m3.pxg" gives 0xFF800003.
    if (path.size() == 6 && path[0] == 'm' && path.substr(2) == ".pxg") {
        const uint32_t frame = uint32_t(path[1] - '0');
        return solid(10, 12, 0xFF800000u | frame, 2, 3);
    }
    // Matches names of the form "f<c>.pxg". Part p gets the low byte 0x10 * (p + 1), so "f2.pxg"
    // gives 0xFF000030.
    if (path.size() == 6 && path[0] == 'f' && path.substr(2) == ".pxg") {
        const uint32_t part = uint32_t(path[1] - '0');
        return solid(8, 8, 0xFF000000u | (0x10u * (part + 1)), 0, 0);
    }
    return {};
}

} // namespace

// The order of the imageFile calls fixes the resource indices of the Image enum: bg 0, icon 1,
// frame0-frame8 2-10, missing 11, mark0-mark3 12-15. Inserting or reordering a call shifts every
// later index.
ZetBuilder TextAreaRig::builder()
{
    ZetBuilder b;
    b.imageFile("bg", "file-pxg", "bg.pxg", 0);
    b.imageFile("icon", "file-pxg", "icon.pxg", 0);
    for (int i = 0; i < 9; ++i) {
        const std::string digit = std::to_string(i);
        b.imageFile("frame" + digit, "file-pxg", "f" + digit + ".pxg", 0);
    }
    b.imageFile("missing", "file-pxg", "missing.pxg", 0);
    for (int i = 0; i < 4; ++i) {
        const std::string digit = std::to_string(i);
        b.imageFile("mark" + digit, "file-pxg", "m" + digit + ".pxg", 0);
    }
    b.code(std::string(8, '\0'));
    return b;
}

TextAreaRig::TextAreaRig()
{
    // The manual clock starts from the current real reading, so from here on time moves only when
    // advance is called.
    compat::testing::setManualTime(timeGetTime());
    // The decoder is installed before the scenario and the layers are made.
    qel::setImageFileDecoder(&decode);
    script = std::make_unique<ScriptRig>(builder());
    cameras = std::make_unique<qel::Camera3DManager>(640, 480);
    speed = boost::make_shared<qel::UserMessageSpeed>();
    history = boost::make_shared<qel::TextHistoryBuffer>();
    fonts = boost::make_shared<qel::VirtualFontNameTable>();
    layers = boost::make_shared<qel::LayerManager>();
    // The type gets the same zet, cameras, speed, history and fonts that makeLayer passes, so a
    // layer the manager creates and one made directly share their neighbours.
    type = boost::make_shared<qel::textarealayer::TextAreaLayerType>(&script->zet, cameras.get(), speed, history,
                                                                      fonts);
    layers->registerLayerType(type);
    layer_ = makeLayer();
    layers->addGlobalLayer(-2, layer_);
    pump(); // what earlier tests left behind
}

TextAreaRig::~TextAreaRig()
{
    // Both layer references are dropped before the pump, so messages posted during teardown run
    // while decode is still installed.
    layers.reset();
    layer_.reset();
    pump();
    qel::setImageFileDecoder(nullptr);
    // The manual reading is taken before manual time is cleared. The offset then makes the clock
    // continue from it instead of falling back: with a manual 10500 ms and a real 10000 ms, the
    // offset is 500.
    const uint32_t now = timeGetTime();
    compat::testing::clearManualTime();
    compat::testing::setClockOffsetMs(now - compat::testing::realTimeMs());
}

boost::shared_ptr<qel::textarealayer::TextAreaLayer> TextAreaRig::makeLayer()
{
    return boost::make_shared<qel::textarealayer::TextAreaLayer>(&script->zet, cameras.get(), speed, history, fonts);
}

// Runs the global timer tasks that are due at the clock's current time, given in nanoseconds.
void TextAreaRig::tick() { nuvo::core::GlobalTimerTaskManager::getInstance().tick(nuvo::core::getTimeNs()); }

void TextAreaRig::pump()
{
    // getInstance may return null when no pump exists, and then nothing runs.
    if (auto* p = nuvo::core::MessagePump::getInstance())
        p->onLoop();
}

// Taking one millisecond per pass lets each task fire at its own due time rather than all together
// at the end. tick runs before pump, so messages posted by a task run within the same millisecond.
// advance(0) does nothing.
void TextAreaRig::advance(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i) {
        compat::testing::advanceManualTime(1);
        tick();
        pump();
    }
}

// The failure is thrown before the count and the base call, so a failed snapshot is neither
// counted nor taken.
void CountingContextManager::takeSnapshot()
{
    if (fail)
        throw nuvo::io::IOException();
    ++snapshots;
    qel::ContextManager::takeSnapshot();
}

// Delegates with the rig's own scenario and no root, so the member initializer's fresh component
// becomes layer -1.
TextScriptRig::TextScriptRig(const ScriptAssembler& code) : TextScriptRig(TextAreaRig::builder(), code, nullptr) {}

TextScriptRig::TextScriptRig(ZetBuilder b, const ScriptAssembler& code,
                             boost::shared_ptr<nuvo::imagecompo::Component> rootLayer)
{
    // With a null rootLayer, root keeps its default-constructed component.
    if (rootLayer)
        root = std::move(rootLayer);
    qel::setImageFileDecoder(&decode);
    // The code is added to the caller's builder copy before DecoderRig is built from it.
    b.code(code);
    decoder = std::make_unique<DecoderRig>(b);
    cameras = std::make_unique<qel::Camera3DManager>(640, 480);
    speed = boost::make_shared<qel::UserMessageSpeed>();
    history = boost::make_shared<qel::TextHistoryBuffer>();
    fonts = boost::make_shared<qel::VirtualFontNameTable>();
    layers = boost::make_shared<qel::LayerManager>();
    type = boost::make_shared<qel::textarealayer::TextAreaLayerType>(&decoder->zet, cameras.get(), speed, history,
                                                                      fonts);
    layers->registerLayerType(type);
    layer_ = makeTextArea();
    layers->addGlobalLayer(qel::TextAreaLayerSelector::kDefaultLayerId, layer_);
    // Whichever component root holds is made visible before it is added as layer -1.
    root->visible = true;
    layers->addGlobalLayer(-1, boost::make_shared<qel::ManagedGlobalLayer>(root));
    selector = std::make_unique<qel::TextAreaLayerSelector>(layers.get());
    executor = std::make_unique<qel::TextAreaLayerCmdExecutor>(layers.get(), selector.get(),
                                                               decoder->execSpeed.get(), &contexts);
    // Registering the executor with the decoder is what routes the script's text and text commands
    // to the layers through the selector.
    decoder->decoder->addExecutor(executor.get());
    waitMarks = std::make_unique<qel::TextWaitMarkManager>(&decoder->zet, layers.get(), selector.get());
    contexts.addGameContextHolder(layers.get());
    contexts.addGameContextHolder(layer_.get());
    contexts.addGameContextHolder(selector.get());
    contexts.addGameContextHolder(decoder->decoder.get());
    // Runs the messages posted during setup, so a test starts with none pending.
    decoder->pump();
}

TextScriptRig::~TextScriptRig()
{
    // The decoder is fed one command first. The explicit resets then release the wait marks,
    // executor, selector, layer manager and text area in that order, with the decoder last,
    // instead of the reverse order of declaration.
    decoder->decoder->feedCommand();
    waitMarks.reset();
    executor.reset();
    selector.reset();
    layers.reset();
    layer_.reset();
    decoder.reset();
    qel::setImageFileDecoder(nullptr);
}

boost::shared_ptr<qel::textarealayer::TextAreaLayer> TextScriptRig::textArea(int32_t id) const
{
    // Returns null when no layer has that id or when the layer there is not a text area.
    return boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(layers->getLayer(id));
}

boost::shared_ptr<qel::textarealayer::TextAreaLayer> TextScriptRig::makeTextArea()
{
    return boost::make_shared<qel::textarealayer::TextAreaLayer>(&decoder->zet, cameras.get(), speed, history, fonts);
}

// Inlines that are not Characters, and characters with negative codes, are skipped. A code above
// 0xFF is written as two bytes, high byte first, so 0x82A0 becomes "\x82\xA0", while 'A' (0x41)
// stays one byte.
std::string TextScriptRig::text(const qel::textarealayer::TextAreaLayer& layer)
{
    std::string out;
    for (const auto& element : layer.getInlines()) {
        const auto* c = dynamic_cast<const qel::textarealayer::Character*>(element.get());
        if (!c || c->code < 0)
            continue;
        const uint32_t code = uint32_t(c->code);
        if (code > 0xFF)
            out.push_back(char(code >> 8));
        out.push_back(char(code & 0xFF));
    }
    return out;
}

// Each millisecond moves the decoder rig's clock and then settles, so everything that falls due at
// a millisecond runs before the next one.
void TextScriptRig::advance(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i) {
        decoder->advance(1);
        settle();
    }
}

} // namespace testsupport
