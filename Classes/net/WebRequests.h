// The frame that every web-API exchange of the game shares, for the scene's request operations.
//
// A request: its kind goes into pendingRequest, the JSON body (every value a string, keys in the
// order given) is encrypted into the form field "jsonbody", the one-second watchdog starts and the
// loading overlay shows. A reply: the watchdog stops; a failed transfer ends in the endpoint's
// failure reaction; anything else is base64-decoded and handed to the endpoint's parser, which
// loads it as XML and reads RESULT_CODE. "100" alone means the server did what was asked.
//
// Replies come from outside: every value that indexes a table or fills a fixed field is checked
// before it is used (see ReplyFields.h).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "engine/HttpClient.h"
#include "net/ReplyFields.h"

class GameScene;

namespace web {

using ReplyHandler = void (GameScene::*)(engine::network::HttpClient*, engine::network::HttpResponse*);

// The network message of the platform's message box, and its title.
extern const char* const kNetworkMessage;
extern const char* const kNetworkTitle;
// APP_TARGET of every body, and the tag most requests carry.
extern const char* const kAppTarget;
extern const char* const kDefaultTag;

// Posts to "/tz/view/api/<file>" with the request frame. body null: posted with no body; tag null:
// no tag. The reply goes to handler on the scene.
void postRequest(GameScene& scene, int kind, const char* file, const nlohmann::ordered_json* body,
                 const char* tag, ReplyHandler handler);
// The same, with the reply going to a closure: what a reply must be judged by travels in it, with
// its own request, rather than in the scene where a later request would overwrite it.
void postRequest(GameScene& scene, int kind, const char* file, const nlohmann::ordered_json* body,
                 const char* tag, engine::network::HttpRequest::Callback onReply);

// The reply frame. False when the transfer failed or nothing came: the overlay is then hidden, the
// console told why, and the caller runs its failure reaction. Otherwise pendingRequest is done and
// the decoded reply (an undecodable body as empty text, so that the parse fails) has been handed
// to parse.
bool receiveReply(GameScene& scene, engine::network::HttpResponse* response,
                  const std::function<void(const char*)>& parse);

// The parser frame: resultCode is cleared, then set from RESPONSE/RESULT_CODE when the text is an
// XML document. False when it is not (the two diagnostic lines are logged); otherwise response is
// the RESPONSE element, which may be missing (its values then read as "" and 0).
bool loadReply(GameScene& scene, pugi::xml_document& doc, const char* text, pugi::xml_node& response);

// An element's text, or "" when it is missing.
std::string textOf(const pugi::xml_node& parent, const char* name);
// An element's leading integer, 0 when it is missing or not a number.
int32_t intOf(const pugi::xml_node& parent, const char* name);
// Reads the pair list of an element; a list the reader refuses (a number that is too long) changes
// nothing and is logged.
bool pairsOf(const pugi::xml_node& parent, const char* name, std::vector<ReplyFields::Pair>& pairs);

// Pair i of the list gives entry i of questProgress (step, progress); pairs past the table are
// ignored. Shared by the registration and the transaction replies.
void readQuestProgress(GameScene& scene, const std::vector<ReplyFields::Pair>& pairs);
// The owned knives: each complete pair (knife, uses) with a knife of the catalogue is listed in
// ownedKnives (at most as many as it holds) and marks the knife owned (price 0) with its uses.
void readOwnedKnives(GameScene& scene, const std::vector<ReplyFields::Pair>& pairs);

// Experience above 6,000,000 becomes 6,000,000, compared as unsigned so that a negative value
// counts as above.
int32_t capExperience(int32_t xp);
// A 64-bit value held to the int32 range.
int32_t clampToInt(int64_t v);

}  // namespace web
