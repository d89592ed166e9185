#include "match/UserInfoView.h"

#include "scene/NotBuiltYet.h"

UserInfoView* UserInfoView::createView() {
    auto* v = new UserInfoView();
    return engine::autoreleasedOrNull(v, v->init());
}

void UserInfoView::setData(int, const std::string&, int, const std::string&, const std::string&) {
    QUILLET_NOT_BUILT_YET();
}
void UserInfoView::setInfo(const std::string&, int, const std::string&, const std::string&) {
    QUILLET_NOT_BUILT_YET();
}
void UserInfoView::setNickName(const std::string&) {
    QUILLET_NOT_BUILT_YET();
}
