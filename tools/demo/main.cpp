// Writes the demo scenario and its assets, all made by code:
//   ro2demo <demo folder> <style sheet image list> <movie work folder>
// The movie's frames (raw RGB, 25 per second) and its sound track (a wave
// file) go to the work folder; the build encodes them with the ffmpeg program
// into <demo folder>/movie/opening.mpg.
#include "tools/demo/Artwork.h"
#include "tools/demo/Scenario.h"

#include "game/stage/SoundView.h"
#include "tools/writers/image_file_writer.h"
#include "tools/writers/sound_writer.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The tool tips' words are drawn through fontconfig, whose configuration
// loaded from the system keeps a few blocks until the process ends; in a
// sanitizer build the leak check would fail the build for them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    writeBytes(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> readImageList(const fs::path& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    }
    return names;
}

// An archive being filled: each picture becomes one entry and one image resource.
class Archive {
public:
    Archive(std::string file, demo::AssetTable& table) : file_(std::move(file)), table_(table) {}
    void add(const std::string& name, writers::IarEntry entry)
    {
        table_.images[name] = {file_, uint32_t(archive_.entries.size())};
        archive_.entries.push_back(std::move(entry));
    }
    void write(const fs::path& folder)
    {
        writeBytes(folder / file_, writers::writeIar(archive_));
        table_.requiredFiles.push_back(file_);
    }

private:
    std::string file_;
    demo::AssetTable& table_;
    writers::IarArchive archive_;
};

std::string oggOf(const demo::Pcm& pcm, float quality)
{
    return writers::oggVorbis(pcm.frames(), pcm.channels, pcm.rate, quality, [&](uint32_t frame, uint16_t channel) {
        return pcm.samples[size_t(frame) * pcm.channels + channel];
    });
}

void run(const fs::path& out, const fs::path& imageList, const fs::path& work)
{
    demo::AssetTable table;

    Archive scene("img/scene.iar", table);
    scene.add("title_background", demo::titleBackground().toRgbEntry());
    scene.add("title_emblem", demo::titleEmblem().toArgbEntry());
    scene.add("room_background", demo::roomBackground().toRgbEntry());
    scene.add("sky_background", demo::skyBackground().toRgbEntry());
    scene.add("character", demo::character().toArgbEntry());
    scene.add("foreground", demo::foreground().toArgbEntry());
    scene.add("bird", demo::bird().toArgbEntry());
    scene.add("glint", demo::glint().toArgbEntry());
    scene.add("rule", demo::ruleGradient().toMaskEntry());
    scene.write(out);

    Archive system("img/system.iar", table);
    system.add("message_frame", demo::messageFrame().toArgbEntry());
    for (int i = 0; i < 4; ++i)
        system.add("wait_mark_" + std::to_string(i), demo::waitMark(i, 4).toArgbEntry());
    const char* kinds[4] = {"qsave", "qload", "auto", "skip"};
    for (int k = 0; k < 4; ++k) {
        for (int s = 0; s < 5; ++s)
            system.add(std::string("button_") + kinds[k] + "_" + std::to_string(s), demo::frameButton(k, s).toArgbEntry());
        system.add(std::string("tip_") + kinds[k], demo::toolTip(k).toArgbEntry());
    }
    for (const std::string& name : readImageList(imageList)) {
        system.add(name, demo::styleImage(name).toArgbEntry());
        table.styleImages.push_back(name);
    }
    system.write(out);

    // Music loops for ever: a war archive entry of Ogg Vorbis with a loop count of -1.
    const demo::Pcm music = demo::music();
    writers::WarSound loop;
    loop.kind = 2;
    loop.loopStart = 0;
    loop.loopEnd = music.frames();
    loop.loopCount = -1;
    loop.data = oggOf(music, 0.1f);
    writers::WarSpec war;
    war.sounds.push_back(loop);
    writeBytes(out / "sound/music.war", writers::warArchive(war));
    table.sounds["music"] = "sound/music.war";
    writeBytes(out / "sound/voice.ogg", oggOf(demo::voice(), 0.3f));
    table.sounds["voice"] = "sound/voice.ogg";
    writeBytes(out / "sound/click.wav", demo::waveBytes(demo::clickEffect()));
    table.sounds["click"] = "sound/click.wav";
    for (const char* file : {"sound/music.war", "sound/voice.ogg", "sound/click.wav"})
        table.requiredFiles.push_back(file);

    // The action game's sound effects: the game's asset generator writes the
    // archive next to the scenario, one entry per key in the sound view's order.
    table.soundEffectArchive = "se.war";
    for (int32_t id = ro2::SoundView::kFirstId; id < ro2::SoundView::kFirstId + ro2::SoundView::kCount; ++id)
        table.soundEffects.emplace_back(ro2::SoundView::getKey(id));

    // The movie's sources; the build turns them into the movie file.
    std::string frames;
    for (int n = 0; n < demo::kMovieFrames; ++n) {
        const std::vector<uint8_t> rgb = demo::movieFrame(n).rgbBytes();
        frames.append(rgb.begin(), rgb.end());
    }
    writeBytes(work / "movie.rgb", frames);
    writeBytes(work / "movie.wav", demo::waveBytes(demo::movieSound()));
    table.movie = "movie/opening.mpg";
    table.requiredFiles.push_back(table.movie);

    demo::buildScenario(table).write(out, "demo.zet");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: ro2demo <demo folder> <style sheet image list> <movie work folder>\n");
        return 2;
    }
    try {
        run(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ro2demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
