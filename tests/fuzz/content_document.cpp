/*
 * Writes the fuzzer's bytes as the one scene or template of a scratch content folder and runs the
 * content checks over it. The folder, with a copy of the real config, and the engine are built on
 * the first call and kept for the whole process. Later calls replace only the document, so nothing
 * of one input may stay on disk for the next.
 */
#include "tests/fuzz/content_document.h"

#include <filesystem>
#include <memory>

#include "app/runtime.h"
#include "game/flow/content_checks.h"
#include "platform/audio/audio_source.h"
#include "platform/core/content_loader.h"
#include "platform/core/engine.h"
#include "platform/render/render_components.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

struct World {
    fs::path content = ScratchDir() / "content";
    std::unique_ptr<engine::Engine> engine;
    World() {
        Quiet();
        fs::create_directories(content / "scenes");
        fs::create_directories(content / "templates");
        fs::copy(CARSMASH_CONTENT_DIR "/config", content / "config", fs::copy_options::recursive);
        engine::EngineOptions options;
        options.contentDir = content;
        options.buildList = {"Fuzz"};
        engine = std::make_unique<engine::Engine>(options);
        carsmash::RegisterAllComponents(engine->registry());
        carsmash::DeclareAllAssets(*engine);
    }
};

}  // namespace

void CheckDocument(DocumentKind kind, const std::uint8_t* data, std::size_t size) {
    static World world;
    std::error_code ec;
    // Both kinds are removed, as the previous input may have been the other one.
    fs::remove(world.content / "scenes" / "Fuzz.json", ec);
    fs::remove(world.content / "templates" / "fuzz.json", ec);
    WriteInput(kind == DocumentKind::Scene ? "content/scenes/Fuzz.json" : "content/templates/fuzz.json", data, size);

    engine::ContentLoader loader(*world.engine, world.content);
    // Declared on every call because the asset list belongs to this new loader.
    engine::AudioSystem::DeclareClips(loader.assets());
    engine::Materials::Declare(loader.assets());
    engine::MeshLibrary::Declare(loader.assets());
    loader.IndexTemplates();
    loader.CheckAll(kind == DocumentKind::Scene ? std::vector<std::string>{"Fuzz"} : std::vector<std::string>{});
    carsmash::CheckGameContent(loader);
}

}  // namespace fuzz
