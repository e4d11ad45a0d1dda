#pragma once
// The engine: owns the scenes, the clocks, delayed calls, routines, the main-thread queue, the
// profile store and the systems (physics, tweens, rendering, audio), and runs the frame:
//
//   fixed steps (FixedUpdate of all, then each system's FixedStep: physics and contacts)
//   -> main-thread queue -> pending Starts -> Update -> delayed calls -> routines
//   -> systems' LateTick (tweens) -> LateUpdate -> systems' Render
//   -> end of frame (destruction, a pending scene load, profile flush)

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/content_loader.h"
#include "platform/core/frame_stats.h"
#include "platform/core/game_object.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/scene.h"
#include "platform/core/session.h"
#include "platform/core/time.h"

namespace engine {

class ProfileStore;

// A piece of the platform that runs at fixed points of the frame.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void SceneStarting(Scene&) {}   // a scene is about to be filled with objects
    virtual void SceneLoaded(Scene&) {}     // its objects are made: prepare what its frames will use
    virtual void SceneStarted(Scene&) {}    // and their Starts have run: the first frame comes next
    virtual void SceneUnloaded(Scene&) {}   // its objects are gone
    virtual void FixedStep(float) {}        // after FixedUpdate of all components
    virtual void LateTick() {}              // after Update, delayed calls and routines
    virtual void Render() {}
    virtual void EndFrame() {}
};

struct EngineOptions {
    std::filesystem::path contentDir;
    std::filesystem::path profilePath;  // empty: an in-memory profile
    std::vector<std::string> buildList = {"Splash", "Game"};
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine in its frame (or its construction, or its teardown), else the live engine
    // created last; null when none is alive.
    static Engine& Current();
    static Engine* CurrentOrNull();

    TimeState& time() { return time_; }
    MainThreadQueue& mainThread() { return queue_; }
    ProfileStore& prefs() { return *prefs_; }
    ComponentRegistry& registry() { return registry_; }
    ContentLoader& content() { return *content_; }
    Session& session() { return session_; }  // this run's game state outside the scenes
    const EngineOptions& options() const { return options_; }

    // Scenes. A load completes at the end of the frame that asked for it.
    void LoadScene(int buildIndex);
    void LoadScene(std::string_view name);
    bool SceneLoadPending() const { return pending_scene_.has_value(); }
    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    int SceneLoadCount() const { return scene_loads_; }
    std::function<void(Scene&)> onSceneLoaded;  // after a scene's objects are created

    // Objects.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Instantiates a template; every Awake/OnEnable inside it has run when this returns.
    GameObject* Instantiate(const TemplateRef& tmpl, Transform* parent = nullptr);
    GameObject* Instantiate(const TemplateRef& tmpl, const glm::vec3& position, const glm::quat& rotation,
                            Transform* parent = nullptr);
    // Instantiates a template switched off: built, references resolved, nothing in it awake
    // until it is switched on (`SetActive(true)`), which then runs its Awake/OnEnable as
    // Instantiate would have. For copies made ahead, while a level loads, and used later.
    GameObject* InstantiateInactive(const TemplateRef& tmpl, Transform* parent = nullptr);
    void Destroy(GameObject* go, float delay = 0.0f);
    void Destroy(Component* c, float delay = 0.0f);
    void DontDestroyOnLoad(GameObject& go);
    // Looks an active object up by path in the active scene, then among the persistent objects.
    GameObject* Find(std::string_view path) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Scene* s : {active_.get(), persistent_.get()})
            for (const auto& go : s->objects())
                if (!go->IsDestroying() && (includeInactive || go->activeInHierarchy()))
                    if (T* t = go->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Scene* s : {active_.get(), persistent_.get()})
            for (const auto& go : s->objects())
                if (!go->IsDestroying() && (includeInactive || go->activeInHierarchy()))
                    for (T* t : go->GetComponents<T>()) out.push_back(t);
        return out;
    }

    // Frames. Frame(dt) advances the clocks by dt unscaled seconds; StepFrame uses the virtual
    // clock (exactly 1 / target frame rate).
    void Frame(double unscaledDt);
    void StepFrame() { Frame(1.0 / time_.FrameRateOrDefault()); }
    void StepFrames(int n) { for (int i = 0; i < n; ++i) StepFrame(); }
    void StepSeconds(double gameSeconds);  // virtual frames until this much unscaled time passed
    // Wall time of every frame since the owner last reset it (a level, a benchmark run).
    FrameStats& frameStats() { return frame_stats_; }
    void Quit() { quit_requested_ = true; }
    bool QuitRequested() const { return quit_requested_; }

    // The application went to the background (true: the window lost its focus or was minimised)
    // or came back (false). The app reports it; onApplicationPause hears each change once, so a
    // repeated report of the same state is dropped. Frames may stop meanwhile (the windowed loop
    // sleeps), so the handler must not wait for one.
    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return application_paused_; }
    std::function<void(bool paused)> onApplicationPause;

    // Systems, in the order added. The engine does not own them.
    void AddSystem(EngineSystem* s) { systems_.push_back(s); }
    void RemoveSystem(EngineSystem* s);
    const std::vector<EngineSystem*>& systems() const { return systems_; }
    template <class T>
    T* GetSystem() const {
        for (EngineSystem* s : systems_)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }

    // Used by Component: delayed calls and routines.
    void ScheduleInvoke(Component& owner, std::string_view op, float delay, float rate);
    void CancelInvokes(const Component& owner, std::string_view op);  // empty op: all
    bool HasInvoke(const Component& owner, std::string_view op) const;
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopRoutinesOf(const Component& owner);
    void QueueStart(Component& c);
    void FlushPendingStarts();
    std::size_t PendingStarts() const { return pending_starts_.size(); }
    std::size_t RunningRoutines() const { return routines_.size(); }

    // Finishes objects created through Scene::NewObject (the content loader uses it).
    void Activate(GameObject& root);

private:
    struct InvokeEntry {
        std::shared_ptr<Life> owner;
        const MethodTable::Fn* fn;
        std::string_view op;  // the name as the class's method table keeps it
        double due;
        float rate;
        std::int64_t after_frame;
        bool cancelled;
    };
    struct RoutineEntry {
        std::shared_ptr<Life> owner;
        Routine::Handle handle;
        std::shared_ptr<bool> running;
    };
    struct DelayedDestroy {
        RefBase target;
        double due;
    };

    void UpdateClock();
    template <class Fn>
    void ForEachLiveComponent(FrameHook hook, Fn&& fn);
    void RunInvokes();
    void RunRoutines();
    void EndOfFrame();
    void DestroyNow(GameObject* go);
    void DestroyNow(Component* c);
    void PerformSceneLoad();
    void StartAheadOfFirstFrame();
    void AdvanceClocks(double dt);
    void Ensure(bool condition, const char* what);

    EngineOptions options_;
    Session session_;  // outlives the objects: their OnDestroy handlers still reach it
    TimeState time_;
    MainThreadQueue queue_;
    ComponentRegistry registry_;
    std::unique_ptr<ContentLoader> content_;
    std::unique_ptr<ProfileStore> prefs_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> active_;
    std::optional<std::string> pending_scene_;
    int scene_loads_ = 0;
    std::vector<EngineSystem*> systems_;
    std::vector<Ref<Component>> pending_starts_;
    std::vector<Ref<Component>> starts_running_;
    std::vector<InvokeEntry> invokes_;
    std::vector<std::size_t> due_invokes_;  // reused by RunInvokes
    std::vector<RoutineEntry> routines_;
    std::vector<RefBase> destroy_now_;
    std::vector<RefBase> destroy_batch_;       // reused by EndOfFrame
    std::vector<GameObject*> destroy_subtree_;  // reused by DestroyNow
    std::vector<std::unique_ptr<GameObject>> destroy_owned_;  // the same, their memory being freed
    std::vector<DelayedDestroy> destroy_later_;
    FrameStats frame_stats_;
    double fixed_accumulator_ = 0.0;
    bool quit_requested_ = false;
    bool application_paused_ = false;
};

// Makes `engine` the current one while it lives: for a caller that works on one of several
// engines between their frames (the app's runtime object, a test holding two).
class EngineScope {
public:
    explicit EngineScope(Engine& engine);
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    Engine* outer_;
};

}  // namespace engine
