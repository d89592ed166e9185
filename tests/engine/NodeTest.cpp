/*
 * Runs small node trees through the engine a frame at a time and checks what survives removal, how
 * transforms, draw order, opacity and sprite sizes come out, and what happens when children change
 * the tree while it is being walked. Nodes are built detached or under the scene, env steps the
 * clock, and the checks read state or flags set by callbacks. Raw node pointers stay usable after
 * a removal only until the next step, so checks on removed nodes come before it. The later tests
 * use nodes that write their enters and exits to a shared log and run a hook once, which makes the
 * order of the walk comparable with a table.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EngineTest.h"
#include "engine/Action.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"

using namespace engine;

namespace {

// Reports its own destruction through a flag owned by the test, so the flag must outlive the node.
// The test can then ask whether the node is gone without touching freed memory.
struct Tracked : Node {
    static Tracked* create(bool* destroyed) {
        auto* t = new Tracked();
        t->_destroyed = destroyed;
        t->autorelease();
        return t;
    }
    ~Tracked() override {
        if (_destroyed) *_destroyed = true;
    }
    bool* _destroyed = nullptr;
};

using NodeTest = EngineTest;

// The inner sequence starts at 1.0 s and would fire at 1.0 + 1.25 = 2.25 s; the timer would fire
// at 2.0 s. Removal at 1.5 s falls before both, and the run goes on to 3.5 s, past both.
TEST_F(NodeTest, RemovingAParentStopsTheActionsAndTimersOfItsWholeSubtree) {
    // A daily-bonus screen closed before its child's 2.25 s call: no reward is asked for.
    Node* screen = Node::create();
    Node* slot = Node::create();
    screen->addChild(slot);
    scene->addChild(screen);
    bool rewarded = false, ticked = false;
    screen->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([&] {
                                           slot->runAction(
                                               Sequence::create(DelayTime::create(1.25f),
                                                                CallFunc::create([&] { rewarded = true; })));
                                       })));
    slot->scheduleOnce([&](float) { ticked = true; }, 2.0f, "late");
    env.stepSeconds(1.5);
    // Proves that the outer call has already started the inner sequence; otherwise the later check
    // on rewarded would pass without testing anything.
    EXPECT_EQ(slot->getNumberOfRunningActions(), 1u);
    screen->removeFromParent();
    env.stepSeconds(2.0);
    EXPECT_FALSE(rewarded);
    EXPECT_FALSE(ticked);
}

TEST_F(NodeTest, ANodeMayRemoveItselfInItsOwnCallAndIsDestroyedAfterTheFrame) {
    bool destroyed = false, afterwards = false;
    Tracked* bubble = Tracked::create(&destroyed);
    scene->addChild(bubble);
    bubble->runAction(Sequence::create(CallFunc::create([&] {
                                           bubble->removeFromParent();
                                           // Still alive here: the call runs to its end.
                                           EXPECT_FALSE(destroyed);
                                           bubble->setVisible(false);
                                       }),
                                       CallFunc::create([&] { afterwards = true; })));
    // Both calls are instant, so nothing but the removal keeps the second from running.
    env.step();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(afterwards) << "the rest of a removed node's sequence does not run";

    bool timerDestroyed = false;
    Tracked* t = Tracked::create(&timerDestroyed);
    scene->addChild(t);
    // The callback removes the node that owns the timer, and 0.2 s of stepping is enough to pass
    // the 0.1 s interval.
    t->schedule([t](float) { t->removeFromParent(); }, 0.1f, "closes");
    env.stepSeconds(0.2);
    EXPECT_TRUE(timerDestroyed);
}

TEST_F(NodeTest, TransformsFollowAnchorRotationScaleAndParents) {
    Node* holder = Node::create();
    holder->setContentSize(Size(400, 400));
    holder->setAnchorPoint(Vec2(0.5f, 0.5f));
    holder->setPosition(360, 706);
    holder->setRotation(90);  // clockwise
    Node* knife = Node::create();
    knife->setContentSize(Size(40, 200));
    knife->setAnchorPoint(Vec2(0.5f, 0));
    knife->setPosition(200, 400);  // top centre of the holder
    holder->addChild(knife);
    scene->addChild(holder);
    // The top of the holder turned 90 degrees clockwise points right.
    Vec2 base = knife->convertToWorldSpace(knife->getAnchorPointInPoints());
    // The knife sits at (200, 400) and the holder's anchor at (200, 200), so the offset is (0,
    // 200). A clockwise quarter turn makes it (200, 0), and 360 + 200 = 560 while y stays 706.
    EXPECT_NEAR(base.x, 560, 1e-3);
    EXPECT_NEAR(base.y, 706, 1e-3);
    Vec2 back = knife->convertToNodeSpace(base);
    // The way back must give the knife's anchor in its own points: 0.5 * 40 = 20 across and 0 up.
    EXPECT_NEAR(back.x, 20, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);

    Node* scaled = Node::create();
    scaled->setContentSize(Size(100, 50));
    scaled->setAnchorPoint(Vec2(0.5f, 0.5f));
    scaled->setPosition(100, 100);
    scaled->setScale(2);
    Rect box = scaled->getBoundingBox();
    // Scaling gives 200 x 100 about the anchor at (100, 100), so the lower-left corner is (100 -
    // 100, 100 - 50) = (0, 50).
    EXPECT_EQ(box, Rect(0, 50, 200, 100));
}

TEST_F(NodeTest, DrawOrderIsZThenOrderOfAdding) {
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    // a and c share z 100 with b added between them, so the result shows both rules: b comes first
    // by its z, then a before c by order of adding.
    scene->addChild(a, 100);
    scene->addChild(b, 0);
    scene->addChild(c, 100);
    std::vector<Node*> order;
    visitInDrawOrder(scene, [&](Node* n) {
        if (n != scene) order.push_back(n);
    });
    EXPECT_EQ(order, (std::vector<Node*>{b, a, c}));
}

TEST_F(NodeTest, CascadingOpacityAndWeakPointers) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    parent->setCascadeOpacityEnabled(true);
    // The child's own 128 is scaled by the parent's: 128 * 128 / 255 is about 64.25, which reads
    // as 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);

    // The weak pointer does not keep the child alive. The child belongs to parent alone, so it
    // goes when the removed parent is released in the step.
    WeakPtr<Node> weak(child);
    scene->addChild(parent);
    EXPECT_EQ(weak.get(), child);
    parent->removeFromParent();
    env.step();
    EXPECT_EQ(weak.get(), nullptr) << "a pointer to a removed screen reads as gone";
}

TEST_F(NodeTest, SpriteSizesComeFromFramesAndAStretchLeavesChildrenAlone) {
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(nullptr, Rect(0, 0, 100, 50)),
                                                    "bg.png");
    Sprite* bg = Sprite::createWithSpriteFrameName("bg.png");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getContentSize(), Size(100, 50));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nope.png"), nullptr);
    // The stretch must change the content size and not the scale. With a scale of 7.2 the child at
    // (10, 20) would land at x = 72 instead of 10.
    bg->setContentSize(Size(720, 1280));
    EXPECT_EQ(bg->getScaleX(), 1.0f);
    bg->setAnchorPoint(Vec2::ZERO);
    Node* child = Node::create();
    child->setPosition(10, 20);
    bg->addChild(child);
    EXPECT_EQ(child->convertToWorldSpace(Vec2::ZERO), Vec2(10, 20));
    Sprite* empty = Sprite::create();
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);
    // An unknown name leaves the sprite as it was, and a later valid name still takes effect.
    empty->setSpriteFrame("missing.png");
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);
    empty->setSpriteFrame("bg.png");
    EXPECT_EQ(empty->getContentSize(), Size(100, 50));
}

}  // namespace

// --- Children that change their siblings while the tree enters or leaves the scene ---

namespace {

// Logs "+name" on enter and "-name" on exit, then runs its one-shot hook (the node already
// entered or exited, as in a screen that sets itself up in onEnter).
struct Hooked : Node {
    // The log is kept as a plain pointer, so it must outlive the node.
    static Hooked* create(const std::string& name, std::vector<std::string>* log) {
        auto* h = new Hooked();
        h->setName(name);
        h->_log = log;
        h->autorelease();
        return h;
    }
    // The name is logged before the base call enters the children, so a parent comes before its
    // children in the log. The hook runs after it, when the node and its subtree have entered.
    void onEnter() override {
        _log->push_back("+" + getName());
        Node::onEnter();
        // The hook is emptied before it is called, so it cannot run a second time if it causes
        // another enter.
        if (auto hook = std::exchange(afterEnter, nullptr)) hook();
    }
    void onExit() override {
        _log->push_back("-" + getName());
        Node::onExit();
        if (auto hook = std::exchange(afterExit, nullptr)) hook();
    }
    // Cleanup writes nothing to the log, so the expected logs hold enters and exits only.
    void cleanup() override {
        Node::cleanup();
        if (auto hook = std::exchange(afterCleanup, nullptr)) hook();
    }
    std::function<void()> afterEnter, afterExit, afterCleanup;
    std::vector<std::string>* _log = nullptr;
};

std::string names(const Node* parent) {
    std::string out;
    for (const Node* c : parent->getChildren()) out += c->getName();
    return out;
}

}  // namespace

struct NodeWalkTest : EngineTest {
    std::vector<std::string> log;
    Hooked* p = nullptr;
    Hooked *a = nullptr, *b = nullptr, *c = nullptr;
    Node* d = nullptr;  // made by a hook

    // P with children A, B, C; C has a child c. Nothing is in the scene yet.
    void build() {
        // Nodes of the previous case must be gone by now, since the new ones share the same log.
        log.clear();
        p = Hooked::create("P", &log);
        a = Hooked::create("A", &log);
        b = Hooked::create("B", &log);
        c = Hooked::create("C", &log);
        p->addChild(a);
        p->addChild(b);
        p->addChild(c);
        c->addChild(Hooked::create("c", &log));
        // D has no parent yet, so it lives only until the next step unless a hook adds it first;
        // each case therefore builds a new one.
        d = Hooked::create("D", &log);
    }
    Hooked* byName(char n) { return n == 'A' ? a : n == 'B' ? b : c; }
    // "removes X" or "adds D" as the hook of a child.
    std::function<void()> action(const std::string& what) {
        // Here d is read when the hook runs, while a removal fixes its target when the hook is
        // made, so build() must come before action().
        if (what == "adds D") return [this] { p->addChild(d); };
        Hooked* target = byName(what.back());
        return [this, target] { p->removeChild(target); };
    }
};

TEST_F(NodeWalkTest, AChildChangingItsSiblingsInOnEnterLeavesEveryChildEnteredOnce) {
    struct Case {
        char who;
        std::string what;
        std::vector<std::string> log;  // order of enters (+) and exits (-)
        std::string children;          // P's children afterwards, all running
    };
    // A child removed before its turn leaves no trace: when A removes C, neither +C nor -C
    // appears. One that has already entered exits at once, so B removing A gives -A before +C. D
    // enters inside addChild, ahead of B, and must not be entered again when the walk reaches the
    // end of the list.
    const Case cases[] = {
        {'A', "removes C", {"+P", "+A", "+B"}, "AB"},
        {'B', "removes A", {"+P", "+A", "+B", "-A", "+C", "+c"}, "BC"},
        {'C', "removes A", {"+P", "+A", "+B", "+C", "+c", "-A"}, "BC"},
        {'B', "removes B", {"+P", "+A", "+B", "-B", "+C", "+c"}, "AC"},
        {'A', "adds D", {"+P", "+A", "+D", "+B", "+C", "+c"}, "ABCD"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(1, k.who) + " " + k.what);
        build();
        // The hook must be in place before P joins the scene, because addChild runs the whole
        // entering walk.
        byName(k.who)->afterEnter = action(k.what);
        scene->addChild(p);
        EXPECT_EQ(log, k.log);
        EXPECT_EQ(names(p), k.children);
        for (Node* n : p->getChildren()) {
            EXPECT_TRUE(n->isRunning()) << n->getName();
            for (Node* g : n->getChildren()) EXPECT_TRUE(g->isRunning());
        }
        // A removed child is no longer among P's children, so it is looked up by its own pointer,
        // which holds until the step below.
        for (Node* n : {static_cast<Node*>(a), static_cast<Node*>(b), static_cast<Node*>(c)})
            if (!n->getParent()) {
                EXPECT_FALSE(n->isRunning()) << n->getName();
            }
        p->removeFromParent();
        env.step();  // the removed nodes go
    }
}

TEST_F(NodeWalkTest, AChildChangingItsSiblingsInOnExitOrCleanupLeavesTheWholeTreeStopped) {
    struct Case {
        char who;
        std::string what;
        bool inCleanup;
        std::vector<std::string> log;
    };
    // Each node must exit exactly once, whoever removes it. When A removes C, C and its child exit
    // early, before B; when B removes A, A has already exited and must not be logged again. In the
    // cleanup cases the exits are already over, so the log keeps the plain order.
    const Case cases[] = {
        {'A', "removes C", false, {"-P", "-A", "-C", "-c", "-B"}},
        {'B', "removes A", false, {"-P", "-A", "-B", "-C", "-c"}},
        {'B', "removes B", false, {"-P", "-A", "-B", "-C", "-c"}},
        {'A', "removes B", true, {"-P", "-A", "-B", "-C", "-c"}},
        {'B', "removes A", true, {"-P", "-A", "-B", "-C", "-c"}},
        {'B', "removes B", true, {"-P", "-A", "-B", "-C", "-c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(1, k.who) + " " + k.what + (k.inCleanup ? " in cleanup" : " in onExit"));
        build();
        scene->addChild(p);
        // Gathered before the removal because the hooks change P's list of children, and a removed
        // child must be checked too.
        std::vector<Node*> all{p, a, b, c, c->getChildren()[0]};
        // A ten-second action cannot end by itself here, so a count of zero later shows that
        // cleanup reached the node.
        for (Node* n : all) n->runAction(DelayTime::create(10));
        (k.inCleanup ? byName(k.who)->afterCleanup : byName(k.who)->afterExit) = action(k.what);
        // Drops the enters, leaving only what the removal causes.
        log.clear();
        p->removeFromParent();
        EXPECT_EQ(log, k.log);
        for (Node* n : all) {
            EXPECT_FALSE(n->isRunning()) << n->getName();
            EXPECT_EQ(n->getNumberOfRunningActions(), 0u) << n->getName() << " was not cleaned up";
        }
        env.step();
    }
}

TEST_F(NodeWalkTest, AChildRemovingAnEarlierSiblingAsItIsRemovedLeavesTheOthersInPlace) {
    build();
    scene->addChild(p);
    // Runs in the middle of the removal of B. Taking out A shifts B from index 1 to 0, so an index
    // found before the hook would now point at C.
    b->afterExit = [this] { p->removeChild(a); };
    p->removeChild(b);
    EXPECT_EQ(names(p), "C");
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), p);
    EXPECT_TRUE(c->isRunning());
    p->removeFromParent();
    env.step();
}
