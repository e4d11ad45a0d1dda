#include "app/runtime.h"

#include <cstdlib>

#include "platform/core/log.h"

namespace carsmash {

namespace fs = std::filesystem;

namespace {

fs::path MakeFreshDir() {
    std::string templ = (fs::temp_directory_path() / "carsmash-XXXXXX").string();
    if (char* made = ::mkdtemp(templ.data())) return made;
    return fs::temp_directory_path() / "carsmash-fresh";
}

}  // namespace

void RegisterAllComponents(engine::ComponentRegistry&) {}

Runtime::Runtime(const AppOptions& options) : options_(options) {
    engine::log::SetDebugEnabled(options_.verbose);
    data_dir_ = options_.fresh ? MakeFreshDir() : (options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir);
    std::error_code ec;
    fs::create_directories(data_dir_, ec);
    if (ec) engine::log::Error("cannot create the data directory {}: {}", data_dir_.string(), ec.message());

    engine::EngineOptions eo;
    eo.contentDir = options_.contentDir.empty() ? fs::path(CARSMASH_CONTENT_DIR) : options_.contentDir;
    eo.profilePath = data_dir_ / "profile.db";
    engine_ = std::make_unique<engine::Engine>(eo);
    RegisterAllComponents(engine_->registry());
    engine_->time().targetFrameRate = 60;
}

Runtime::~Runtime() = default;

void Runtime::Start() { engine_->LoadScene(0); }

void Runtime::Frame(double unscaledDt) { engine_->Frame(unscaledDt); }

}  // namespace carsmash
