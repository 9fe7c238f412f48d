// The sound file writers, shared with the demo generator, under the names the
// tests use.
#pragma once

#include "tools/writers/sound_writer.h"

namespace testsupport {
using writers::frameOf;
using writers::indexedPcm;
using writers::oggTone;
using writers::oggVorbis;
using writers::pcmFormatBody;
using writers::WarSound;
using writers::WarSpec;
using writers::warArchive;
using writers::waveFile;
using writers::WaveSpec;
} // namespace testsupport
