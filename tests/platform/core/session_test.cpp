#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/session.h"

namespace {

using engine::Engine;
using engine::EngineScope;

// State of the kind the game keeps in the session: a handle, a number, a text.
class Publisher : public engine::Component {
    ENGINE_COMPONENT(Publisher, engine::Component)
public:
    static inline engine::SessionInstance<Publisher> instance;
    static inline engine::SessionValue<int> count{3};
    static inline engine::SessionValue<std::string> label{std::string("start")};
    void Awake() override {
        instance = this;
        ++count;
    }
    void OnDestroy() override {
        if (instance.Get() == this) instance = nullptr;
    }
};

TEST(Session, EachEngineHasItsOwnValuesFromTheirInitialOnes) {
    auto a = std::make_unique<Engine>(engine::EngineOptions{});
    Publisher& pa = a->CreateObject("A").AddComponent<Publisher>();
    Publisher::label = std::string("a");
    Engine b{{}};  // current from here on
    EXPECT_FALSE(Publisher::instance);
    EXPECT_EQ(Publisher::count, 3);
    EXPECT_EQ(Publisher::label.get(), "start");

    // Objects made in `a` while `b` is current still publish into `a`.
    a->CreateObject("A2").AddComponent<Publisher>();
    EXPECT_EQ(Publisher::count, 3);
    {
        const EngineScope scope(*a);
        EXPECT_EQ(Publisher::count, 5);
        EXPECT_EQ(Publisher::label.get(), "a");
        EXPECT_NE(Publisher::instance.Get(), &pa);  // the one made last
    }

    // Going first, `a` tears down in its own session and leaves `b` current.
    a.reset();
    EXPECT_EQ(Engine::CurrentOrNull(), &b);
    EXPECT_EQ(Publisher::count, 3);
    b.CreateObject("B").AddComponent<Publisher>();
    EXPECT_EQ(Publisher::count, 4);
    EXPECT_TRUE(Publisher::instance);

    b.session().Clear();
    EXPECT_EQ(Publisher::count, 3);
    EXPECT_FALSE(Publisher::instance);
}

TEST(Session, MakingEveryDeclaredValueAheadKeepsTheOnesInUseAndStartsTheRestAtTheirInitialValue) {
    Engine e{{}};
    Publisher::count = 8;
    const std::size_t before = e.session().SlotsInUse();
    e.session().MakeDeclaredSlots();
    const std::size_t made = e.session().SlotsInUse();
    EXPECT_GT(made, before);
    EXPECT_EQ(Publisher::count, 8);
    EXPECT_EQ(Publisher::label.get(), "start");
    EXPECT_FALSE(Publisher::instance);
    EXPECT_EQ(e.session().SlotsInUse(), made);  // the first reads made nothing
    e.session().MakeDeclaredSlots();
    EXPECT_EQ(e.session().SlotsInUse(), made);
}

TEST(Session, WithoutAnEngineADetachedSessionServes) {
    ASSERT_EQ(Engine::CurrentOrNull(), nullptr);
    engine::Session::Current().Clear();
    Publisher::count += 2;
    EXPECT_EQ(Publisher::count, 5);
    {
        Engine e{{}};
        EXPECT_EQ(Publisher::count, 3);
    }
    EXPECT_EQ(Publisher::count, 5);
    engine::Session::Current().Clear();
}

}  // namespace
