/*
 * Drives simulated touches and keys through the engine and checks who receives them, from
 * overlapping buttons and overlays to menus, lists, pages and text boxes. The fixture gives two
 * views of each gesture: buttons made by its helper append their events to a shared log, while a
 * listener behind the widgets counts the touches that get past them. An empty log with an
 * unchanged count therefore means something swallowed the touch silently. Tests clear the log
 * between gestures, but the count runs on through a test, so later expectations include earlier
 * taps. The setup must register the button image before a button is built from it.
 */
#include <string>
#include <vector>

#include "EngineTest.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

using namespace engine;
using Type = ui::Widget::TouchEventType;

namespace {

// A scene layer whose fixed-priority listener claims every touch without swallowing, as the
// match's throw listener does.
class Stage : public Layer {
  public:
    // The caller gets a pointer it does not own after autorelease, so it has to be added to a
    // parent, as SetUp does at once.
    static Stage* create() {
        auto* s = new Stage();
        s->init();
        s->autorelease();
        return s;
    }
    // Counts touches that reached the fixed-priority listener. It is not reset within a test.
    int throws = 0;
    // Returning true claims the touch; the count goes up on the begin phase only, so a whole drag
    // adds one.
    bool onTouchBegan(Touch*, Event*) override {
        ++throws;
        return true;
    }
};

// Fixture shared by the widget tests and the edit box test at the end.
class TouchTest : public EngineTest {
  protected:
    Stage* stage = nullptr;
    std::vector<std::string> log;

    // The base setup runs first because the scene it provides is used below.
    void SetUp() override {
        EngineTest::SetUp();
        // A frame with a null texture still has a size, so no image file is needed. A button
        // centred on (360, 640) covers x 260..460 and y 600..680, which is what the tap positions
        // in the tests rely on.
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(nullptr, Rect(0, 0, 200, 80)),
                                                        "btn.png");
        stage = Stage::create();
        scene->addChild(stage);
        auto* l = EventListenerTouchOneByOne::create();
        // The listener is registered by hand and forwards to the stage, so each unswallowed touch
        // raises its count. Priority 1 places it after the widgets in the scene.
        l->onTouchBegan = [this](Touch* t, Event* e) { return stage->onTouchBegan(t, e); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    }

    // The position is the button's centre in its parent's coordinates, and the name prefixes each
    // log entry, as in "b began".
    ui::Button* button(const std::string& name, Vec2 at, Node* parent, int z = 0) {
        ui::Button* b = ui::Button::create("btn.png", "", "", ui::Widget::TextureResType::PLIST);
        b->setPosition(at);
        b->addTouchEventListener([this, name](Ref*, Type t) {
            // Indexed by the event's enum value, so the order here must match the enum's order.
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            log.push_back(name + " " + names[static_cast<int>(t)]);
        });
        parent->addChild(b, z);
        return b;
    }
    // A layout of the full 720 x 1280 canvas that takes touches although its background is fully
    // transparent.
    ui::Layout* blocker(Node* parent, int z) {
        ui::Layout* l = ui::Layout::create();
        l->setContentSize(Size(720, 1280));
        l->setTouchEnabled(true);
        l->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
        l->setBackGroundColor(Color3B::BLACK);
        l->setBackGroundColorOpacity(0);
        parent->addChild(l, z);
        return l;
    }
};

TEST_F(TouchTest, TheTopmostWidgetGetsTheTouchAndSwallowsIt) {
    button("low", Vec2(360, 640), stage, 100);
    button("high", Vec2(360, 640), stage, 100);  // same z, added later: on top
    env.tap(360, 640);
    EXPECT_EQ(log, (std::vector<std::string>{"high began", "high ended"}));
    EXPECT_EQ(stage->throws, 0) << "a swallowed touch does not throw";

    log.clear();
    env.tap(10, 10);  // nothing there: the scene listener, asked last, gets it
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stage->throws, 1);
}

// Both nodes share z 3000, so only the order of adding puts the overlay on top. The last tap at
// (100, 100) misses the first button, whose left edge is at x 260, and so reaches the stage and
// makes the count 1.
TEST_F(TouchTest, ALaterOverlayBlocksEverythingBelowUntilHidden) {
    button("under", Vec2(360, 640), stage, 3000);
    ui::Layout* overlay = blocker(stage, 3000);  // the loading overlay, added later at the same z
    env.tap(360, 640);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stage->throws, 0);
    overlay->setVisible(false);
    env.tap(360, 640);
    EXPECT_EQ(log, (std::vector<std::string>{"under began", "under ended"}));

    // A hidden parent hides the whole subtree from touches.
    log.clear();
    Node* panel = Node::create();
    stage->addChild(panel, 4000);
    button("in hidden panel", Vec2(100, 100), panel);
    panel->setVisible(false);
    env.tap(100, 100);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stage->throws, 1);
}

TEST_F(TouchTest, OpacityZeroStaysTouchableAndANonTouchLayoutSwallowsNothing) {
    ui::Button* invisible = button("invisible", Vec2(360, 640), stage);
    invisible->setOpacity(0);
    ui::Layout* warning = ui::Layout::create();  // the red warning layer: not touch-enabled
    warning->setContentSize(Size(720, 1280));
    stage->addChild(warning, 1000);
    env.tap(360, 640);
    EXPECT_EQ(log, (std::vector<std::string>{"invisible began", "invisible ended"}));
}

// The button keeps the touch after the finger leaves it. x 600 is outside its 260..460, so a
// release there cancels, while coming back to 361 before the release ends normally.
TEST_F(TouchTest, EndedOnlyWhenReleasedInside) {
    button("b", Vec2(360, 640), stage);
    env.touchBegin(360, 640);
    env.touchMove(600, 640);
    env.touchEnd(600, 640);
    EXPECT_EQ(log, (std::vector<std::string>{"b began", "b moved", "b cancelled"}));
    log.clear();
    env.touchBegin(360, 640);
    env.touchMove(600, 640);
    env.touchMove(361, 641);
    env.touchEnd(361, 641);
    // Only the last entry is compared, since moves are logged as well.
    EXPECT_EQ(log.back(), "b ended");
}

// Removing the button drops the parent's reference in the middle of its own event, so the dispatch
// has to keep the sender alive until the handler returns.
TEST_F(TouchTest, AButtonHandlerMayRemoveItsOwnButton) {
    ui::Button* b = button("b", Vec2(360, 640), stage);
    bool handled = false;
    b->addTouchEventListener([&](Ref* sender, Type t) {
        if (t != Type::ENDED) return;
        auto* self = static_cast<Node*>(sender);
        self->removeFromParent();
        EXPECT_GE(self->getReferenceCount(), 1u) << "the sender lives until the handler returns";
        EXPECT_EQ(self->getParent(), nullptr);
        handled = true;
    });
    env.tap(360, 640);
    env.step();
    // Shows that the handler ran to its end, so the expectations inside it were really evaluated.
    EXPECT_TRUE(handled);
    EXPECT_EQ(stage->getChildrenCount(), 0u);
}

TEST_F(TouchTest, MenuItemFiresOnReleaseOnTheSameItem) {
    int fired = 0;
    auto* normal = Sprite::createWithSpriteFrameName("btn.png");
    auto* selected = Sprite::createWithSpriteFrameName("btn.png");
    auto* item = MenuItemSprite::create(normal, selected, [&](Ref*) { ++fired; });
    item->setPosition(360, 100);
    Menu* menu = Menu::create(item);
    // With a zero anchor at the origin, menu coordinates equal canvas coordinates: the item covers
    // x 260..460 and y 60..140.
    menu->setAnchorPoint(Vec2::ZERO);
    menu->setPosition(0, 0);
    stage->addChild(menu, 100);
    EXPECT_EQ(item->getContentSize(), Size(200, 80));

    env.touchBegin(360, 100);
    EXPECT_TRUE(selected->isVisible());
    EXPECT_FALSE(normal->isVisible());
    env.touchEnd(360, 100);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(normal->isVisible());

    env.touchBegin(360, 100);
    env.touchMove(360, 500);
    env.touchEnd(360, 500);
    // The release at y 500 is off the item, so the count stays at 1, yet the menu still swallowed
    // the gesture.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(stage->throws, 0);

    // The bars slide away during a match; hidden or off-canvas parents keep items unreachable.
    menu->setVisible(false);
    env.tap(360, 100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(stage->throws, 1);
}

// The list shows y 100..500 while its four rows of 200 need 800, so the inner container starts at
// 400 - 800 = -400.
TEST_F(TouchTest, DraggingAListCancelsTheButtonAndAClippedItemIsOutOfReach) {
    ui::ListView* list = ui::ListView::create();
    list->setDirection(ui::ScrollView::Direction::VERTICAL);
    list->setClippingEnabled(true);
    list->setContentSize(Size(720, 400));
    list->setPosition(0, 100);
    stage->addChild(list);
    std::vector<ui::Widget*> rows;
    for (int i = 0; i < 4; ++i) {
        ui::Layout* row = ui::Layout::create();
        row->setContentSize(Size(720, 200));
        // The button sits in the middle of its row: for row 1, canvas y 200, where the drag below
        // starts.
        button("row" + std::to_string(i), Vec2(360, 100), row);
        list->pushBackCustomItem(row);
        rows.push_back(row);
    }
    // Rows stack from the top: row 0 fills y 300..500 on the canvas, row 1 100..300.
    env.tap(360, 400);
    EXPECT_EQ(log, (std::vector<std::string>{"row0 began", "row0 ended"}));

    log.clear();
    env.touchBegin(360, 200);
    env.touchMove(360, 230);
    env.touchMove(360, 300);
    env.touchEnd(360, 300);
    // The exact log shows that the list takes the touch over before the button reports a move.
    EXPECT_EQ(log, (std::vector<std::string>{"row1 began", "row1 cancelled"}))
        << "a scroll never buys a tile";
    // The full travel from 200 to 300 counts, including the first 30, so the container goes from
    // -400 to -300.
    EXPECT_NEAR(list->getInnerContainerPosition().y, -400 + 100, 1e-3);

    // Row 3 now lies partly below the list's bottom edge: a touch there, outside the list, is lost.
    log.clear();
    // After the drag, row 2 covers y 0..200 and its button 60..140, but the list's visible area
    // starts at 100.
    env.tap(360, 60);
    EXPECT_TRUE(log.empty());
}

// A page of 484 centred in a view of 720 starts at x (720 - 484) / 2 = 118, so its button lands on
// 118 + 242 = 360.
TEST_F(TouchTest, PageViewShowsOnePageAtATimeAndSnapsAfterASwipe) {
    ui::PageView* pages = ui::PageView::create();
    pages->setContentSize(Size(720, 1280));
    stage->addChild(pages);
    for (int i = 0; i < 3; ++i) {
        ui::Layout* page = ui::Layout::create();
        page->setContentSize(Size(484, 1280));
        button("start" + std::to_string(i), Vec2(242, 706), page);
        pages->addPage(page);
    }
    pages->setCurrentPageIndex(0);
    env.tap(360, 706);  // page 0 is centred: its 242 is the canvas's 360
    EXPECT_EQ(log, (std::vector<std::string>{"start0 began", "start0 ended"}));

    log.clear();
    // Starts at 600, right of the button's 260..460. The 400 travelled is more than half a page.
    env.touchBegin(600, 706);
    env.touchMove(400, 706);
    env.touchMove(200, 706);
    env.touchEnd(200, 706);
    // The snap is animated, so frames must pass before page 1 is centred under x 360.
    env.stepSeconds(0.5);
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    env.tap(360, 706);
    EXPECT_EQ(log.back(), "start1 ended");
}

TEST_F(TouchTest, TheBackKeyReachesTheLayerAndANullEventIsAccepted) {
    struct Keys : Layer {
        std::vector<int> released;
        void onKeyReleased(KeyCode k, Event*) override { released.push_back(static_cast<int>(k)); }
    };
    auto* keys = new Keys();
    keys->init();
    keys->autorelease();
    stage->addChild(keys);
    keys->setKeyboardEnabled(true);
    env.pressBack();
    // Calls the handler directly with no event. The override ignores that argument, so both calls
    // record the same code.
    keys->onKeyReleased(static_cast<KeyCode>(6), nullptr);
    EXPECT_EQ(keys->released, (std::vector<int>{6, 6}));
}

// Each axis scales on its own: 1080 / 720 = 1.5 and 2160 / 1280 = 1.6875.
TEST_F(TouchTest, ScreenPixelsMapToTheCanvasByExactFit) {
    GLView* view = Director::getInstance()->getOpenGLView();
    struct Case {
        Size frame;
        float sx, sy;
    } cases[] = {{{1080, 1920}, 1.5f, 1.5f}, {{1080, 2160}, 1.5f, 1.6875f}, {{720, 1280}, 1, 1}};
    for (const auto& c : cases) {
        view->setFrameSize(c.frame.width, c.frame.height);
        EXPECT_FLOAT_EQ(view->getScaleX(), c.sx);
        EXPECT_FLOAT_EQ(view->getScaleY(), c.sy);
        // Screen y grows downwards and canvas y upwards, so screen y 0 maps to 1280.
        Vec2 design = view->screenToDesign(Vec2(c.frame.width / 2, 0));  // top centre of the screen
        EXPECT_NEAR(design.x, 360, 1e-3);
        EXPECT_NEAR(design.y, 1280, 1e-3);
    }
    view->setFrameSize(1080, 2160);
    button("b", Vec2(360, 640), stage);
    // 540 / 1.5 = 360 and 1280 - 1080 / 1.6875 = 640, the button's centre.
    view->handleTouchBegin(0, 540, 1080);
    view->handleTouchEnd(0, 540, 1080);
    EXPECT_EQ(log.back(), "b ended");
}

}  // namespace

namespace {

// Records the callbacks as strings in the order they arrive.
struct Delegate : engine::ui::EditBoxDelegate {
    std::vector<std::string> events;
    void editBoxEditingDidBegin(engine::ui::EditBox*) override { events.push_back("begin"); }
    void editBoxTextChanged(engine::ui::EditBox*, const std::string& t) override { events.push_back("text " + t); }
    void editBoxReturn(engine::ui::EditBox*) override { events.push_back("return"); }
};

// The limit of 12 leaves room for six more characters after "Knifer": four Korean ones, then only
// "xy" of "xyz". Each delete removes one whole character, so the third one takes the three bytes
// of the last Korean character.
TEST_F(TouchTest, AnEditBoxKeepsTypedTextWithinItsLimitInCharacters) {
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(nullptr, Rect(0, 0, 30, 30)), "Name_Input.png");
    auto* box = ui::EditBox::create(Size(383, 56), ui::Scale9Sprite::createWithSpriteFrameName("Name_Input.png"));
    box->setPosition(360, 640);
    box->setText("Knifer");
    box->setMaxLength(12);
    Delegate d;
    box->setDelegate(&d);
    stage->addChild(box);
    // The 30 x 30 background is stretched to the box's size.
    EXPECT_EQ(box->getBackground()->getContentSize(), Size(383, 56));

    env.tap(360, 640);  // a tap opens the keyboard
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(ui::EditBox::getActive(), box);
    box->insertText("김나이프");  // four Korean characters, twelve bytes
    box->insertText("xyz");
    EXPECT_EQ(box->getText(), "Knifer김나이프xy") << "twelve characters, not twelve bytes";
    box->deleteBackward();
    box->deleteBackward();
    box->deleteBackward();
    EXPECT_EQ(box->getText(), "Knifer김나이");
    box->finishEditing(true);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(d.events.front(), "begin");
    EXPECT_EQ(d.events.back(), "return");
    // The tap that opened the keyboard was swallowed by the box.
    EXPECT_EQ(stage->throws, 0);
}

}  // namespace
