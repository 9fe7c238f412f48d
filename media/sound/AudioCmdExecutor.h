// Commands 272-280: open, play, stop, close and change audio channels. Only
// the channel wait (278) blocks; it polls the channel every 50 ms.
#pragma once

#include "platform/core/TimerTask.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace qel {

class AudioManager;
class ExecSpeed;

class AudioCmdExecutor : public CodeCmdExecutorImpl<AudioCmdExecutor>, public nuvo::core::TimerTask {
public:
    // Ids a play or stop command collects at most; further ids are ignored.
    static constexpr size_t kMaxListIds = 512;
    static constexpr uint32_t kPollMs = 50;

    AudioCmdExecutor(boost::shared_ptr<ExecSpeed> execSpeed, boost::shared_ptr<AudioManager> manager);
    ~AudioCmdExecutor() override;

    static const CommandTableEntry<AudioCmdExecutor>* commandTable();

    void execute(int32_t code, CodeReader& reader, Decoder& decoder) override;
    void pauseCommand() override {}
    void resumeCommand() override {}
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;
    void run() override;

    void cmdPlayChannel();     // 272
    void cmdStopChannel();     // 273
    void cmdOpenChannel();     // 274
    void cmdCloseChannels();   // 275
    void cmdPlayChannels();    // 276
    void cmdStopChannels();    // 277
    void cmdWaitChannel();     // 278
    void cmdChangeChannel();   // 279
    void cmdSetVolume();       // 280

    bool isWaiting() const { return waiting_; }
    int32_t getWaitedChannel() const { return waitedChannel_; }
    bool isSkippable() const { return skippable_; }

private:
    // 272 and 274: open the channel when a resource is given, and play it.
    void openFromParams(bool play);
    // Reads the id list of 276 and 277: tag 0 one id, tag `startTag` a range
    // start, tag `startTag + 1` a range end; other tags go to `other`.
    template <class Other>
    std::vector<int32_t> readIdList(Other other);
    void enterWait(int32_t channel, bool skippable);
    void endWait();

    boost::shared_ptr<AudioManager> manager_;
    boost::shared_ptr<ExecSpeed> execSpeed_;
    bool waiting_ = false;
    int32_t waitedChannel_ = 0;
    bool skippable_ = false;
};

} // namespace qel
