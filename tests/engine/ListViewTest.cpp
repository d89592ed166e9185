// The list view's layout: items stack from the top with the margin between them, the inner
// container is as tall as the items (at least the view), and the list shows its top. A list
// given its items in one call ends exactly as one given them one at a time.
#include <string>
#include <vector>

#include "EngineTest.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

using namespace engine;

namespace {

struct ItemLook {
    float height;
    Vec2 anchor;
    float scale;
};

// Items of mixed heights, anchors and scales.
const ItemLook kLooks[] = {
    {200, Vec2::ZERO, 1},
    {100, Vec2(0.5f, 0.5f), 1},
    {150, Vec2(1, 1), 2},
    {72, Vec2(0.25f, 0), 0.5f},
};

std::vector<ui::Widget*> makeItems(size_t count) {
    std::vector<ui::Widget*> items;
    for (size_t i = 0; i < count; ++i) {
        const ItemLook& look = kLooks[i % std::size(kLooks)];
        ui::Layout* item = ui::Layout::create();
        item->setContentSize(Size(300, look.height));
        item->setAnchorPoint(look.anchor);
        item->setScale(look.scale);
        items.push_back(item);
    }
    return items;
}

// Where everything the layout decides ended up.
std::string layoutOf(ui::ListView* list) {
    std::string out = "inner " + std::to_string(list->getInnerContainer()->getContentSize().width) + "x" +
                      std::to_string(list->getInnerContainer()->getContentSize().height) + " at " +
                      std::to_string(list->getInnerContainerPosition().x) + "," +
                      std::to_string(list->getInnerContainerPosition().y) + ";";
    for (ui::Widget* item : list->getItems()) {
        out += " " + std::to_string(item->getPosition().x) + "," + std::to_string(item->getPosition().y);
        if (item->getParent() != list->getInnerContainer()) out += "(not in the list)";
    }
    return out;
}

class ListViewTest : public EngineTest {
  protected:
    ui::ListView* list(float margin) {
        ui::ListView* l = ui::ListView::create();
        l->setContentSize(Size(720, 400));
        l->setItemsMargin(margin);
        scene->addChild(l);
        return l;
    }
};

TEST_F(ListViewTest, ItemsStackFromTheTopWithTheMarginBetweenThem) {
    ui::ListView* l = list(10);
    l->pushBackCustomItems(makeItems(3));
    // 200 + 100 + 150 and two margins: 470, taller than the view, so the list shows its top.
    EXPECT_EQ(l->getInnerContainer()->getContentSize(), Size(720, 470));
    EXPECT_EQ(l->getInnerContainerPosition(), Vec2(0, 400 - 470));
    const std::vector<ui::Widget*>& items = l->getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->getPosition(), Vec2(0, 270));
    EXPECT_EQ(items[1]->getPosition(), Vec2(150, 160 + 50));
    EXPECT_EQ(items[2]->getPosition(), Vec2(600, 0 + 300));
}

TEST_F(ListViewTest, ItemsAddedInOneCallLayOutAsItemsAddedOneByOne) {
    for (float margin : {0.0f, 6.0f}) {
        for (size_t count : {0u, 1u, 3u, 40u}) {  // shorter than the view, and far longer
            SCOPED_TRACE(std::to_string(count) + " items, margin " + std::to_string(margin));
            ui::ListView* single = list(margin);
            for (ui::Widget* item : makeItems(count)) single->pushBackCustomItem(item);
            ui::ListView* bulk = list(margin);
            std::vector<ui::Widget*> items = makeItems(count);
            if (count > 1) items.insert(items.begin() + 1, nullptr);  // skipped, as a null push is
            bulk->pushBackCustomItems(items);
            EXPECT_EQ(layoutOf(bulk), layoutOf(single));
            EXPECT_EQ(bulk->getItems().size(), count);

            // What comes after treats both alike: another push, a new margin, emptying.
            single->pushBackCustomItem(makeItems(1)[0]);
            bulk->pushBackCustomItem(makeItems(1)[0]);
            EXPECT_EQ(layoutOf(bulk), layoutOf(single));
            single->pushBackCustomItems(makeItems(3));
            for (ui::Widget* item : makeItems(3)) bulk->pushBackCustomItem(item);
            EXPECT_EQ(layoutOf(bulk), layoutOf(single));
            single->setItemsMargin(margin + 3);
            bulk->setItemsMargin(margin + 3);
            EXPECT_EQ(layoutOf(bulk), layoutOf(single));
            std::vector<ui::Widget*> removed = bulk->getItems();
            single->removeAllItems();
            bulk->removeAllItems();
            EXPECT_EQ(layoutOf(bulk), layoutOf(single));
            for (ui::Widget* item : removed) EXPECT_EQ(item->getParent(), nullptr);
        }
    }
}

TEST_F(ListViewTest, AddingNothingLeavesTheScrollWhereItIs) {
    ui::ListView* l = list(0);
    l->pushBackCustomItems(makeItems(8));
    // Dragged down by hand to the bottom of the list.
    l->getInnerContainer()->setPosition(0, 0);
    l->pushBackCustomItems({});
    l->pushBackCustomItems({nullptr});
    EXPECT_EQ(l->getInnerContainerPosition(), Vec2(0, 0));
    l->pushBackCustomItems(makeItems(1));
    EXPECT_EQ(l->getInnerContainerPosition(), Vec2(0, 400 - l->getInnerContainer()->getContentSize().height))
        << "an added item brings the list back to its top, as a push does";
}

}  // namespace
