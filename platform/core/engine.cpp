#include "platform/core/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/profile_store.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
std::vector<Engine*> g_live;  // in creation order
}

TimeState& Time() { return Engine::Current().time(); }

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    g_live.push_back(this);
    g_current = this;
    content_ = std::make_unique<ContentLoader>(*this, options_.contentDir);
    prefs_ = std::make_unique<ProfileStore>(options_.profilePath);
    persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    active_ = std::make_unique<Scene>("Untitled", -1);
    persistent_->engine_ = active_->engine_ = this;
    SetRoutineClock({});
    // Room for a busy level's delayed calls and removals, so frames do not grow these lists.
    invokes_.reserve(256);
    due_invokes_.reserve(256);
    destroy_now_.reserve(256);
    destroy_batch_.reserve(256);
    destroy_later_.reserve(256);
    destroy_subtree_.reserve(256);
    destroy_owned_.reserve(256);
    pending_starts_.reserve(512);  // a wall's broken copy switched on queues every piece's Start
    starts_running_.reserve(512);
    routines_.reserve(64);
    KeepRoutineHeadroom();
}

Engine::~Engine() {
    // The handlers that run now reach this engine and its session, whichever engine was current.
    Engine* outer = g_current;
    g_current = this;
    // Tear the objects down with their handlers, the persistent ones last.
    for (Scene* s : {active_.get(), persistent_.get()}) {
        for (GameObject* r : s->RootObjects()) DestroyNow(r);
    }
    for (auto& r : routines_) DestroyRoutine(r.handle);
    routines_.clear();
    active_.reset();
    persistent_.reset();
    if (prefs_) prefs_->Flush();
    session_.Clear();
    std::erase(g_live, this);
    g_current = outer != this ? outer : (g_live.empty() ? nullptr : g_live.back());
}

Engine& Engine::Current() {
    if (!g_current) {
        log::Error("no engine is running");
        std::abort();
    }
    return *g_current;
}
Engine* Engine::CurrentOrNull() { return g_current; }

EngineScope::EngineScope(Engine& engine) : outer_(g_current) { g_current = &engine; }
EngineScope::~EngineScope() {
    // The outer engine may have gone meanwhile; then the newest live one is current.
    g_current = std::find(g_live.begin(), g_live.end(), outer_) != g_live.end() ? outer_
                : (g_live.empty() ? nullptr : g_live.back());
}

void Engine::RemoveSystem(EngineSystem* s) { systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end()); }

// ---------------------------------------------------------------- scenes

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(options_.buildList.size())) {
        log::Error("LoadScene: no scene at build index {}", buildIndex);
        return;
    }
    pending_scene_ = options_.buildList[static_cast<std::size_t>(buildIndex)];
}

void Engine::LoadScene(std::string_view name) {
    if (std::find(options_.buildList.begin(), options_.buildList.end(), name) == options_.buildList.end()) {
        log::Error("LoadScene: no scene named \"{}\" in the build list", name);
        return;
    }
    pending_scene_ = std::string(name);
}

void Engine::PerformSceneLoad() {
    const std::string name = std::move(*pending_scene_);
    pending_scene_.reset();
    // Objects marked to survive move to the persistent scene; everything else goes.
    for (GameObject* r : active_->RootObjects()) {
        if (r->dont_destroy_on_load_) {
            std::vector<GameObject*> subtree;
            std::function<void(GameObject*)> collect = [&](GameObject* g) {
                subtree.push_back(g);
                for (Transform* c : g->transform().children()) collect(&c->gameObject());
            };
            collect(r);
            // A persistent object hung under this root is already where it belongs.
            for (GameObject* g : subtree)
                if (auto owned = active_->Release(g)) persistent_->Adopt(std::move(owned));
        } else {
            DestroyNow(r);
        }
    }
    // Delayed calls and routines of destroyed components are dropped by their dead owners.
    for (EngineSystem* s : systems_) s->SceneUnloaded(*active_);
    const auto it = std::find(options_.buildList.begin(), options_.buildList.end(), name);
    active_ = std::make_unique<Scene>(name, static_cast<int>(it - options_.buildList.begin()));
    active_->engine_ = this;
    ++scene_loads_;
    // Fixed steps start afresh with the scene, so a scene plays the same whatever came before.
    fixed_accumulator_ = 0.0;
    prefs_->RequestCheckpoint();
    prefs_->PrepareForFrames();
    // Every value the session can hold exists from now on: none is made in a frame.
    session_.MakeDeclaredSlots();
    for (EngineSystem* s : systems_) s->SceneStarting(*active_);
    content_->LoadScene(name, *active_);
    // While the first scene loads, everything the build list's scenes can reach is prepared, so
    // no later frame reads a template or makes a sound for the first time.
    if (scene_loads_ == 1)
        for (const std::string& s : options_.buildList) content_->WarmUp(s);
    for (EngineSystem* s : systems_) s->SceneLoaded(*active_);
    KeepRoutineHeadroom();
    if (onSceneLoaded) onSceneLoaded(*active_);
    StartAheadOfFirstFrame();
    for (EngineSystem* s : systems_) s->SceneStarted(*active_);
}

// The Starts of what the load made (and of anything else waiting for its Start) run as the
// load's last step instead of at the top of the scene's first frame, where nothing else would
// have run before them: that frame then only plays. They see the clocks that frame will show,
// as the virtual clock gives them (a windowed first frame may come a little later), and what
// they schedule comes due as if they had run in it.
void Engine::StartAheadOfFirstFrame() {
    if (pending_starts_.empty()) return;
    const TimeState now = time_;
    AdvanceClocks(1.0 / time_.FrameRateOrDefault());
    FlushPendingStarts();
    // Back to this frame's clocks; what the Starts set themselves (time scale, frame rate) stays.
    time_.unscaledDeltaTime = now.unscaledDeltaTime;
    time_.deltaTime = now.deltaTime;
    time_.unscaledTime = now.unscaledTime;
    time_.realtimeSinceStartup = now.realtimeSinceStartup;
    time_.frameCount = now.frameCount;
}

// ---------------------------------------------------------------- objects

GameObject& Engine::CreateObject(std::string name, Transform* parent) {
    Scene& scene = parent ? *parent->gameObject().scene() : *active_;
    GameObject& go = scene.NewObject(std::move(name), parent);
    Activate(go);
    return go;
}

namespace {
void MarkLive(GameObject& g, void (*mark)(GameObject&)) {
    mark(g);
    for (Transform* c : g.transform().children()) MarkLive(c->gameObject(), mark);
}
}  // namespace

void Engine::Activate(GameObject& root) {
    MarkLive(root, [](GameObject& g) { g.lifecycle_live_ = true; });
    if (root.activeInHierarchy()) root.ActivateSubtree();
}

GameObject* Engine::Instantiate(const TemplateRef& tmpl, Transform* parent) {
    Scene& scene = parent ? *parent->gameObject().scene() : *active_;
    return content_->Instantiate(tmpl.name, scene, parent);
}

GameObject* Engine::Instantiate(const TemplateRef& tmpl, const glm::vec3& position, const glm::quat& rotation,
                                Transform* parent) {
    // The pose is set before the objects come alive, so Awake already sees it.
    Scene& scene = parent ? *parent->gameObject().scene() : *active_;
    return content_->Instantiate(tmpl.name, scene, parent, [&](GameObject& go) {
        go.transform().SetPositionAndRotation(position, rotation);
    });
}

GameObject* Engine::InstantiateInactive(const TemplateRef& tmpl, Transform* parent) {
    Scene& scene = parent ? *parent->gameObject().scene() : *active_;
    return content_->Instantiate(tmpl.name, scene, parent, [](GameObject& go) { go.InitActiveSelf(false); });
}

void Engine::Destroy(GameObject* go, float delay) {
    if (!go) return;
    if (delay > 0.0f) {
        destroy_later_.push_back({RefBase(go), time_.time + delay});
        return;
    }
    if (go->IsDestroying()) return;
    go->MarkDestroying();
    destroy_now_.emplace_back(go);
}

void Engine::Destroy(Component* c, float delay) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        log::Error("Destroy: a transform cannot be removed from its object ({})", c->gameObject().Path());
        return;
    }
    if (delay > 0.0f) {
        destroy_later_.push_back({RefBase(c), time_.time + delay});
        return;
    }
    if (c->IsDestroying()) return;
    c->MarkDestroying();
    destroy_now_.emplace_back(c);
}

void Engine::SetApplicationPaused(bool paused) {
    if (paused == application_paused_) return;
    application_paused_ = paused;
    if (onApplicationPause) onApplicationPause(paused);
}

void Engine::DontDestroyOnLoad(GameObject& go) {
    GameObject* root = &go.transform().root().gameObject();
    if (root != &go) log::Warn("DontDestroyOnLoad: {} is not a root object; its root is kept", go.Path());
    root->dont_destroy_on_load_ = true;
}

GameObject* Engine::Find(std::string_view path) const {
    if (GameObject* g = active_->FindPath(path); g && g->activeInHierarchy()) return g;
    if (GameObject* g = persistent_->FindPath(path); g && g->activeInHierarchy()) return g;
    return nullptr;
}

namespace {
void CollectSubtree(GameObject* g, std::vector<GameObject*>& out) {
    out.push_back(g);
    for (Transform* c : g->transform().children()) CollectSubtree(&c->gameObject(), out);
}
}  // namespace

void Engine::DestroyNow(GameObject* go) {
    // Handlers first (switch-off, then destroy, children before parents), then the memory.
    // The subtree, parents before children, in a list kept between calls (taken while the
    // handlers run: one may destroy another object at once).
    std::vector<GameObject*> subtree;
    subtree.swap(destroy_subtree_);
    subtree.clear();
    CollectSubtree(go, subtree);
    for (GameObject* g : subtree) g->MarkDestroying();
    if (go->lifecycle_live_ && go->activeInHierarchy()) go->DeactivateSubtree();
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        GameObject* g = *it;
        for (auto& c : g->components_) {
            StopRoutinesOf(*c);
            if (c->awoken_ && !c->destroyed_called_) {
                c->destroyed_called_ = true;
                c->OnDestroy();
            }
        }
    }
    go->transform().SetParent(nullptr, true);
    // Out of the scene together, then freed children before parents.
    std::vector<std::unique_ptr<GameObject>> owned;
    owned.swap(destroy_owned_);
    owned.clear();
    go->scene()->Release(subtree, owned);
    while (!owned.empty()) owned.pop_back();
    if (owned.capacity() > destroy_owned_.capacity()) destroy_owned_.swap(owned);
    if (subtree.capacity() > destroy_subtree_.capacity()) destroy_subtree_.swap(subtree);
}

void Engine::DestroyNow(Component* c) {
    GameObject& go = c->gameObject();
    go.ComponentDisable(*c);
    StopRoutinesOf(*c);
    if (c->awoken_ && !c->destroyed_called_) {
        c->destroyed_called_ = true;
        c->OnDestroy();
    }
    if (go.scene_) go.scene_->RemoveFromHookLists(*c);
    auto& list = go.components_;
    list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }), list.end());
}

// ---------------------------------------------------------------- delayed calls

void Engine::ScheduleInvoke(Component& owner, std::string_view op, float delay, float rate) {
    const auto* fn = owner.Type().FindMethod(op);
    if (!fn) {
        log::Error("Invoke: {} has no operation named \"{}\"", owner.Type().name, op);
        return;
    }
    // The entry keeps the table's own copy of the name: scheduling allocates nothing once the
    // queue has grown to the level's needs.
    invokes_.push_back({owner.LifeRecord(), fn, owner.Type().KeptMethodName(op), time_.time + std::max(0.0f, delay), rate,
                        time_.frameCount, false});
}

void Engine::CancelInvokes(const Component& owner, std::string_view op) {
    for (auto& e : invokes_)
        if (e.owner.get() == owner.LifeRecord().get() && (op.empty() || e.op == op)) e.cancelled = true;
}

bool Engine::HasInvoke(const Component& owner, std::string_view op) const {
    for (const auto& e : invokes_)
        if (!e.cancelled && e.owner.get() == owner.LifeRecord().get() && (op.empty() || e.op == op)) return true;
    return false;
}

void Engine::RunInvokes() {
    // Calls come due in time order; one scheduled during this pass waits for the next frame.
    const std::size_t n = invokes_.size();
    std::vector<std::size_t>& due = due_invokes_;
    due.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = invokes_[i];
        if (!e.cancelled && e.after_frame < time_.frameCount && e.due <= time_.time + 1e-9) due.push_back(i);
    }
    // In time order, ties in the order scheduled (std::stable_sort would take a buffer each frame).
    std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
        return invokes_[a].due < invokes_[b].due || (invokes_[a].due == invokes_[b].due && a < b);
    });
    for (std::size_t i : due) {
        // Copy what we need: the call may schedule more (growing the vector).
        if (invokes_[i].cancelled) continue;
        auto owner = invokes_[i].owner;
        const auto* fn = invokes_[i].fn;
        if (invokes_[i].rate > 0.0f)
            invokes_[i].due += invokes_[i].rate;
        else
            invokes_[i].cancelled = true;
        auto* comp = static_cast<Component*>(owner->object);
        if (!comp || comp->IsDestroying()) {
            invokes_[i].cancelled = true;
            continue;
        }
        (*fn)(*comp, {});
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled || !e.owner->object; });
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::StartRoutine(Component& owner, Routine routine) {
    if (!routine.Valid()) return {};
    if (!owner.isActiveAndEnabled() && !owner.gameObject().activeInHierarchy()) {
        log::Error("StartCoroutine: {} on {} is switched off", owner.Type().name, owner.gameObject().Path());
        return {};
    }
    auto running = std::allocate_shared<bool>(RoutinePoolAllocator<bool>{}, true);
    Routine::Handle h = routine.Release();
    SetRoutineClock({time_.time, time_.realtimeSinceStartup, time_.frameCount});
    if (StepRoutine(h)) {
        DestroyRoutine(h);
        *running = false;
        return RoutineHandle(running);
    }
    routines_.push_back({owner.LifeRecord(), h, running});
    return RoutineHandle(running);
}

void Engine::StopRoutine(const RoutineHandle& handle) {
    if (handle.Token()) *handle.Token() = false;
}

void Engine::StopRoutinesOf(const Component& owner) {
    for (auto& r : routines_)
        if (r.owner.get() == owner.LifeRecord().get()) *r.running = false;
}

void Engine::RunRoutines() {
    SetRoutineClock({time_.time, time_.realtimeSinceStartup, time_.frameCount});
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!*routines_[i].running || !routines_[i].owner->object) continue;
        const Routine::Handle h = routines_[i].handle;
        if (StepRoutine(h)) *routines_[i].running = false;
    }
    // Frames are destroyed here, never while one of them runs.
    std::erase_if(routines_, [](RoutineEntry& r) {
        if (*r.running && r.owner->object) return false;
        *r.running = false;
        DestroyRoutine(r.handle);
        return true;
    });
}

// ---------------------------------------------------------------- frame

void Engine::QueueStart(Component& c) {
    if (c.start_queued_ || c.started_) return;
    c.start_queued_ = true;
    pending_starts_.emplace_back(&c);
}

void Engine::FlushPendingStarts() {
    // Starts may create objects whose Starts join the list; run until none is left.
    while (!pending_starts_.empty()) {
        starts_running_.swap(pending_starts_);
        pending_starts_.clear();
        for (auto& ref : starts_running_) {
            Component* c = ref.Get();
            if (!c || c->started_ || c->IsDestroying()) continue;
            // Switched on and in an active object, without walking its parents: OnEnable has
            // run and OnDisable not since.
            if (!c->enabled_called_) {
                c->start_queued_ = false;  // queued again when it is next enabled
                continue;
            }
            c->started_ = true;
            c->Start();
        }
        starts_running_.clear();
    }
}

template <class Fn>
void Engine::ForEachLiveComponent(FrameHook hook, Fn&& fn) {
    // Only the components whose class has the hook; one that is switched on has run OnEnable
    // and not OnDisable since, which also says its object is live and active in the hierarchy.
    for (Scene* scene : {persistent_.get(), active_.get()}) {
        scene->HookList(hook).ForEach([&fn](Component& c) {
            if (c.enabled_called_ && c.started_ && !c.IsDestroying() && !c.owner_->IsDestroying()) fn(c);
        });
    }
}

// One frame's step of the clocks: real time by dt, game time by dt scaled (none while held),
// capped at the longest step a frame may take.
void Engine::AdvanceClocks(double dt) {
    time_.unscaledDeltaTime = static_cast<float>(dt);
    const double scale = time_.held ? 0.0 : time_.timeScale;
    time_.deltaTime = static_cast<float>(std::min<double>(dt * scale, time_.maximumDeltaTime));
    time_.unscaledTime += dt;
    time_.realtimeSinceStartup += dt;
    time_.frameCount += 1;
}

void Engine::Frame(double unscaledDt) {
    const auto began = std::chrono::steady_clock::now();
    Engine* outer = g_current;
    g_current = this;

    AdvanceClocks(std::max(0.0, unscaledDt));

    FlushPendingStarts();

    // Fixed steps on scaled time.
    fixed_accumulator_ += time_.deltaTime;
    const float frameDelta = time_.deltaTime;
    const double step = time_.fixedDeltaTime;
    int steps = 0;
    while (fixed_accumulator_ + 1e-7 >= step && step > 0.0 && steps < 16) {
        fixed_accumulator_ -= step;
        ++steps;
        time_.inFixedTimeStep = true;
        time_.deltaTime = time_.fixedDeltaTime;
        ForEachLiveComponent(kFixedUpdateHook, [](Component& c) { c.FixedUpdate(); });
        for (EngineSystem* s : systems_) s->FixedStep(time_.fixedDeltaTime);
        time_.fixedTime += step;
        time_.inFixedTimeStep = false;
        FlushPendingStarts();
    }
    if (steps == 16) fixed_accumulator_ = 0.0;  // too far behind: drop the backlog
    time_.fixedStepFraction = step > 0.0 ? static_cast<float>(std::clamp(fixed_accumulator_ / step, 0.0, 1.0)) : 0.0f;
    time_.deltaTime = frameDelta;
    time_.time += frameDelta;

    queue_.Drain();
    FlushPendingStarts();
    ForEachLiveComponent(kUpdateHook, [](Component& c) { c.Update(); });
    RunInvokes();
    RunRoutines();
    for (EngineSystem* s : systems_) s->LateTick();
    ForEachLiveComponent(kLateUpdateHook, [](Component& c) { c.LateUpdate(); });
    for (EngineSystem* s : systems_) s->Render();
    EndOfFrame();

    g_current = outer ? outer : this;
    frame_stats_.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

void Engine::StepSeconds(double seconds) {
    const double dt = 1.0 / time_.FrameRateOrDefault();
    const auto frames = static_cast<long>(std::ceil(seconds / dt - 1e-9));
    for (long i = 0; i < frames && !quit_requested_; ++i) StepFrame();
}

void Engine::EndOfFrame() {
    // Delayed destruction that has come due joins this frame's.
    for (auto& d : destroy_later_) {
        if (d.due <= time_.time + 1e-9) {
            if (Object* o = d.target.GetObject()) {
                if (auto* go = dynamic_cast<GameObject*>(o))
                    Destroy(go);
                else
                    Destroy(static_cast<Component*>(o));
            }
            d.target.Reset();
        }
    }
    std::erase_if(destroy_later_, [](const DelayedDestroy& d) { return !d.target.GetObject(); });

    // OnDestroy handlers may destroy more; keep going until nothing is left.
    // Both lists keep their capacity between frames.
    while (!destroy_now_.empty()) {
        std::vector<RefBase>& batch = destroy_batch_;
        batch.clear();
        batch.swap(destroy_now_);
        for (auto& ref : batch) {
            Object* o = ref.GetObject();
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                DestroyNow(go);
            else
                DestroyNow(static_cast<Component*>(o));
        }
    }
    for (EngineSystem* s : systems_) s->EndFrame();
    if (pending_scene_) PerformSceneLoad();
    prefs_->EndFrame();
}

}  // namespace engine
