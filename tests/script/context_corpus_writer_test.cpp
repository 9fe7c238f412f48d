// Writes the corpus of fuzz/context_file. Disabled; run as
// RO2_CORPUS_DIR=fuzz/corpus test_script --gtest_also_run_disabled_tests
// --gtest_filter='*WriteContextFuzzCorpus*'
#include "tests/support/ContextRig.h"
#include "tests/support/ScriptRig.h"

#include "image/ImageMemory.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace testsupport;

TEST(FuzzCorpus, DISABLED_WriteContextFuzzCorpus)
{
    // The output root comes from the environment; the assertion ends the test when it is unset.
    const char* root = std::getenv("RO2_CORPUS_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path out = std::filesystem::absolute(std::filesystem::path(root) / "context_file");
    std::filesystem::create_directories(out);

    // Two passes write the same state: key 0 gives the "plain" files and 0x5A the "scrambled"
    // ones, whose body the manager scrambles with the key.
    for (int key : {0, 0x5A}) {
        ZetBuilder b;
        b.intGroup("I", 4);
        b.stringGroup("S", 3);
        b.intGroup("P", 2, true);
        b.resource("first", "IMG", "IAR", "a");
        b.resource("", "IMG", "IAR", "nameless");
        b.resource("third", "SND", "WAV", "c");
        b.code(std::string(16, '\0'));
        // The script rig owns the variables and resource table whose state the context rig saves.
        ScriptRig script(b);
        ContextRig rig(out.string(), {}, key, &script.zet, script.variables.get());
        // From here on, state is set in variables, timers, events, audio, waits, chapter,
        // thumbnail, groups, user commands and frame hiding, so the written files carry records
        // away from their reset values.
        script.variables->setInt(1, 12);
        script.variables->setString(0, "text");
        script.variables->getAutoVariables().enterFrame(-1, 2);
        script.zet.getResource(2);
        rig.timerSource->createTimer(2, 100, 50, false);
        rig.timerSource->createTimer(3, 0, 0, true);
        // Timer 2 is started while timer 3 is only created, so the files hold both a running and a
        // stopped timer.
        rig.timerSource->startTimer(2);
        rig.eventManager->addHandler(rig.timerSource->createHandler(0, 1, 2), 5);
        rig.eventManager->setState(qel::EventManager::Waiting);
        rig.eventManager->postEvent(boost::make_shared<qel::TimerEvent>(2, 1));
        rig.eventManager->setParameterVariable(0, {qel::VariableRef::Int, 1, 0});
        rig.audio->openChannel(1, 0, 2, 8000, -100, 200);
        rig.audio->play(1, false);
        rig.audio->openChannel(4, 3, 0, 10000, 0, 0);
        qel::TextWaitMarkParams mark;
        mark.frames = {{0, 40}};
        mark.layerIds = {3};
        rig.clickWait->setOwnParams(mark);
        rig.autoClick->setVoiceChannels({1, 4});
        rig.autoClick->setVoiceMark(mark);
        rig.chapter.setText("Chapter");
        rig.thumbnail = qel::ContextSummarizerThumbnail(nullptr, 4, 3);
        // The capture function gives the saved thumbnail a 4 by 3 image.
        rig.thumbnail.setCaptureFunction([](int w, int h) { return nuvo::image::createImageBRGB(w, h); });
        rig.proxy->getSaveGroup()->setEnabled(true);
        rig.userCmdCommands->setUserCmdEnabled("Save", false);
        rig.frameHiderCommands->addFrameLayer(1);
        rig.frameHiderCommands->setVisible(false);
        rig.frameHiderCommands->setHideFramesEnabled(false);
        // A snapshot must exist before a game file can be saved.
        rig.manager->takeSnapshot();
        std::string name = key ? "scrambled" : "plain";
        // Writes the game file with its comment and thumbnail; the assertion stops the pass on
        // failure.
        ASSERT_TRUE(rig.proxy->saveWithComment((out / (name + ".kzd")).string(), "comment"));
        // Without a capture function the next file is written with no screen image, hence its
        // "-noscreen" name.
        rig.thumbnail.setCaptureFunction(nullptr);
        ASSERT_TRUE(rig.manager->saveContextFile((out / (name + "-noscreen.kzd")).string()));
        // Set only after both game files are written, so the game files do not hold this value.
        script.variables->setInt(4, 3);
        // Pointing the system context at the corpus folder names each pass's file after its key.
        rig.manager->setSystemContextPath((out / (name + ".cfg")).string());
        ASSERT_TRUE(rig.manager->saveSystemContext());
    }
}
