// Every screen that the back key can close registers its steps here. The steps themselves live
// beside each screen; this is only the list of screens.
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/ResultView.h"
#include "scene/ScreenClosers.h"
#include "ui/PopupView.h"

void registerGameScreens(ScreenClosers& closers) {
    PopupView::registerScreens(closers);  // a popup
    MainView::registerScreens(closers);   // the lobby's tab screens, its on-demand screens and the shop pages
    HomeView::registerScreens(closers);   // home and the channel pages
    MatchView::registerScreens(closers);  // matchmaking
    ResultView::registerScreens(closers);  // the match result
}
