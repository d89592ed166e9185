/*
 * Builds and updates one player card. setData creates the children and decides between a finished
 * own card and a placeholder card, which setInfo later fills by changing those same children.
 * Flags come from separate image files and are checked for existence, while the portrait and frame
 * come from a sprite sheet.
 */
#include "match/UserInfoView.h"

#include <cstdio>

#include "engine/FileUtils.h"
#include "ui/UiKit.h"

using namespace engine;
using TexType = ui::Widget::TextureResType;

namespace {

// The waiting card's line is the same in every language.
constexpr const char* kSearching = "Searching for opponents";

// The longest int, -2147483648, takes 11 characters, so the line needs at most 15 bytes with its
// zero and fits in 24.
std::string levelLine(int level) {
    char text[24];
    std::snprintf(text, sizeof text, "Lv.%d", level);
    return text;
}

// The flag file of a country, or "" when the code makes no path or the file is missing.
std::string existingFlag(const std::string& countryCode) {
    std::string path = uikit::flagPath(countryCode);
    return !path.empty() && FileUtils::getInstance()->isFileExist(path) ? path : "";
}

// The anchor at the middle of the bottom edge keeps the text centred on x 107 whatever its length.
ui::Text* cardText(Node* parent, const std::string& text, float y) {
    ui::Text* t = ui::Text::create(text, "", 30);
    t->setTextColor(Color4B::WHITE);
    t->setTextHorizontalAlignment(TextHAlignment::Center);
    t->setAnchorPoint(Vec2(0.5f, 0));
    t->setPosition(107, y);
    parent->addChild(t);
    return t;
}

}  // namespace

UserInfoView* UserInfoView::createView() {
    auto* v = new UserInfoView();
    return engine::autoreleasedOrNull(v, v->init());
}

// Overwrites flagImage without removing an earlier flag, so call it only while the card has none.
void UserInfoView::addFlag(const std::string& path) {
    flagImage = ui::ImageView::create(path, TexType::LOCAL);
    flagImage->setAnchorPoint(Vec2::ZERO);
    flagImage->setPosition(25, 58);
    flagImage->setScale(5.0f / 6.0f);
    addChild(flagImage);
}

// Call once per card, since each call adds another set of children. The frame is added after the
// avatar and is therefore drawn over it.
void UserInfoView::setData(int side, const std::string& nickname, int level, const std::string& countryCode,
                           const std::string&) {
    bool own = side == kOwnSide;
    avatarImage = ui::ImageView::create("Main_Profile_Default.png", TexType::PLIST);
    avatarImage->setAnchorPoint(Vec2::ZERO);
    avatarImage->setPosition(34, 74);
    addChild(avatarImage);
    cardFrame = ui::ImageView::create(own ? "Profile_Blue.png" : "Profile_Red.png", TexType::PLIST);
    cardFrame->setAnchorPoint(Vec2::ZERO);
    cardFrame->setPosition(26, 66);
    addChild(cardFrame);

    if (own) {
        if (std::string path = existingFlag(countryCode); !path.empty()) addFlag(path);
    } else {
        // Always there, to be filled by setInfo.
        addFlag("country/kr.png");
        // The kr flag is only a placeholder image; it stays hidden until setInfo loads the
        // opponent's own flag.
        flagImage->setVisible(false);
    }
    levelText = cardText(this, own ? levelLine(level) : kSearching, 28);
    nickText = cardText(this, own ? nickname : ".", 0);
}

void UserInfoView::setInfo(const std::string& nickname, int level, const std::string& countryCode,
                           const std::string&) {
    if (std::string path = existingFlag(countryCode); !path.empty()) {
        // An own card without a flag file has no image to reload, so one is created here.
        if (flagImage)
            flagImage->loadTexture(path, TexType::LOCAL);
        else
            addFlag(path);
        // Needed for the waiting card, whose flag was created hidden.
        flagImage->setVisible(true);
    }
    // The texts are null until setData has run; the call then skips them.
    if (levelText) levelText->setString(levelLine(level));
    if (nickText) nickText->setString(nickname);
}

void UserInfoView::setNickName(const std::string& nickname) {
    if (nickText) nickText->setString(nickname);
}
