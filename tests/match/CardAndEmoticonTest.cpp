// The player card and the emoticon bubbles on the real scene and the manual clock: the two kinds
// of card and their flags, each face's frames and the bubble leaving at its animation's end, and
// the cap on the opponent's bubbles.
#include "MatchTest.h"
#include "match/EmoticonView.h"

using namespace matchtest;
using engine::WeakPtr;

namespace {

// Builds player cards and emoticon bubbles directly, adds them to the scene and reads their
// images, texts and lifetimes. Cards depend on which flag files exist, so a temporary resource
// root is set up before a card is made. Bubbles run on the stepped clock and are watched through
// weak pointers, which turn null once the node is destroyed. Bubbles made through the received
// path share a count of those alive, while those from the local helper stay outside it.
class CardAndEmoticonTest : public MatchTest {
  protected:
    UserInfoView* card(int side, const std::string& country) {
        UserInfoView* c = UserInfoView::createView();
        c->setData(side, "Guest0042", 12, country, "");
        GS->addChild(c);
        return c;
    }
    // Takes the uncapped path of the player's own emoticons, where any id yields a view, even one
    // without a face.
    EmoticonView* bubble(int id) {
        EmoticonView* v = EmoticonView::createView();
        v->setData(id);
        GS->matchLayer->addChild(v);
        return v;
    }
};

TEST_F(CardAndEmoticonTest, TheOwnCardHasAFlagOnlyWhenItsFileExists) {
    // Only kr.png exists under the temporary root, so KR finds its file through the lower-case
    // name, while the codes in the loop at the end find none.
    withFlags({"kr"});
    UserInfoView* own = card(10, "KR");
    EXPECT_EQ(own->cardFrame->getImage().name, "Profile_Blue.png");
    EXPECT_EQ(own->avatarImage->getImage().name, "Main_Profile_Default.png");
    ASSERT_NE(own->flagImage, nullptr);
    EXPECT_EQ(own->flagImage->getImage().name, "country/kr.png");
    EXPECT_TRUE(own->flagImage->isVisible());
    EXPECT_EQ(own->flagImage->getPosition(), Vec2(25, 58));
    EXPECT_FLOAT_EQ(own->flagImage->getScale(), 5.0f / 6.0f);
    EXPECT_EQ(own->levelText->getString(), "Lv.12");
    EXPECT_EQ(own->nickText->getString(), "Guest0042");
    for (const char* code : {"JP", "", "k/r"}) EXPECT_EQ(card(10, code)->flagImage, nullptr) << code;
}

TEST_F(CardAndEmoticonTest, TheWaitingCardSearchesInEveryLanguageAndSetInfoFillsIt) {
    withFlags({"kr", "jp"});
    // The same English text is expected under each of these language settings.
    for (int language : {0, 1, 3, 7}) {
        GS->saveBlock.language = language;
        UserInfoView* waiting = card(20, "JP");
        EXPECT_EQ(waiting->cardFrame->getImage().name, "Profile_Red.png");
        EXPECT_EQ(waiting->levelText->getString(), "Searching for opponents") << language;
        EXPECT_EQ(waiting->nickText->getString(), ".");
        ASSERT_NE(waiting->flagImage, nullptr) << "a flag to fill, hidden";
        EXPECT_FALSE(waiting->flagImage->isVisible());
    }
    // The file column is the image the flag sprite holds even when hidden: a refused country
    // leaves country/kr.png in place, and only JP, whose file exists, swaps it.
    struct Case {
        const char* country;
        bool flag;
        const char* file;
    } cases[] = {{"ZZ", false, "country/kr.png"},
                 {"../../x", false, "country/kr.png"},
                 {"JP", true, "country/jp.png"}};
    for (const Case& c : cases) {
        UserInfoView* waiting = card(20, "");
        waiting->setNickName("...");
        EXPECT_EQ(waiting->nickText->getString(), "...");
        waiting->setInfo("Rival", 33, c.country, "");
        EXPECT_EQ(waiting->flagImage->isVisible(), c.flag) << c.country;
        EXPECT_EQ(waiting->flagImage->getImage().name, c.file);
        EXPECT_EQ(waiting->levelText->getString(), "Lv.33");
        EXPECT_EQ(waiting->nickText->getString(), "Rival");
    }
}

TEST_F(CardAndEmoticonTest, EachFacePlaysItsFramesAndTheBubbleLeavesAtTheAnimationsEnd) {
    // Row id - 1 belongs to face id. At 0.25 s a frame, the rows of 7, 6, 8 and 6 frames last
    // 1.75, 1.5, 2.0 and 1.5 s.
    const std::vector<std::vector<const char*>> faces = {
        {"angry_01", "angry_02", "angry_01", "angry_02", "angry_01", "angry_02", "angry_01"},
        {"sad_01", "sad_02", "sad_03", "sad_01", "sad_02", "sad_03"},
        {"wow_01", "wow_02", "wow_02", "wow_01", "wow_01", "wow_02", "wow_02", "wow_01"},
        {"smile_01", "smile_02", "smile_01", "smile_02", "smile_01", "smile_02"},
    };
    for (int id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        // Restarts the clock for each face, so the times below count from this bubble's creation.
        mark();
        EmoticonView* v = bubble(id);
        WeakPtr<EmoticonView> alive(v);
        EXPECT_EQ(v->getContentSize(), engine::Size(120, 120));
        ASSERT_NE(v->face, nullptr);
        EXPECT_EQ(v->face->getPosition(), Vec2(60, 60));
        const auto& frames = faces[static_cast<size_t>(id - 1)];
        for (size_t k = 0; k < frames.size(); ++k) {
            // Samples near the middle of each frame, away from the switch: k = 3 is read at 0.87
            // s, between 0.75 and 1.0.
            at(0.25 * static_cast<double>(k) + 0.12);
            EXPECT_EQ(frameOf(v->face), "emoticon_" + std::string(frames[k]) + ".png") << k;
        }
        double end = 0.25 * static_cast<double>(frames.size());
        // One 10 ms step before the end, so 1.74 s for the first face; the next step must remove
        // the bubble.
        at(end - 0.01);
        // Fatal, because the raw pointer used next would dangle if the bubble had already gone.
        ASSERT_TRUE(alive.get());
        EXPECT_EQ(v->getParent(), GS->matchLayer);
        at(end);
        EXPECT_EQ(alive.get(), nullptr) << "gone exactly at the end";
    }
    // Ids outside 1 to 4 give an empty view: no child and no face.
    for (int id : {0, 5, -1}) {
        EmoticonView* v = bubble(id);
        EXPECT_EQ(v->getChildrenCount(), 0u) << id;
        EXPECT_EQ(v->face, nullptr);
    }
}

TEST_F(CardAndEmoticonTest, OverlappingBubblesEachRemoveOnlyThemselves) {
    WeakPtr<EmoticonView> sad(bubble(EmoticonSad));  // 1.5 s
    at(0.5);
    WeakPtr<EmoticonView> wow(bubble(EmoticonWow));  // 2.0 s, to 2.5
    // The first bubble has run its full 1.5 s here, while the second is only 1.0 s into its 2.0 s.
    at(1.5);
    EXPECT_EQ(sad.get(), nullptr);
    ASSERT_NE(wow.get(), nullptr);
    EXPECT_EQ(wow->getParent(), GS->matchLayer);
    at(2.5);
    EXPECT_EQ(wow.get(), nullptr);
}

TEST_F(CardAndEmoticonTest, AFloodOfTheOpponentsEmoticonsKeepsAtMostFourBubbles) {
    EXPECT_EQ(EmoticonView::createReceived(0), nullptr);
    EXPECT_EQ(EmoticonView::createReceived(9), nullptr);
    int made = 0;
    // No frame runs inside the loop, so no bubble can leave and free a place: the first four calls
    // succeed and the other 996 return null.
    for (int i = 0; i < 1000; ++i)
        if (EmoticonView* v = EmoticonView::createReceived(EmoticonSad)) {
            GS->matchLayer->addChild(v);
            ++made;
        }
    EXPECT_EQ(made, 4);
    EXPECT_EQ(EmoticonView::receivedAlive(), 4);
    // The player's own bubbles are not the opponent's.
    bubble(EmoticonAngry);
    EXPECT_EQ(EmoticonView::receivedAlive(), 4);
    // Six frames of 0.25 s end the four received bubbles now; the player's own angry one lasts
    // 1.75 s, so it is still up and must not be counted.
    at(1.5);
    EXPECT_EQ(EmoticonView::receivedAlive(), 0) << "they free their places as they leave";
    EmoticonView* next = EmoticonView::createReceived(EmoticonSmile);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->face, nullptr) << "already playing";
    EXPECT_EQ(EmoticonView::receivedAlive(), 1);
    env.step();  // never added: destroyed with the frame, and its place freed
    EXPECT_EQ(EmoticonView::receivedAlive(), 0);
}

}  // namespace
