/*
 * Handles one bridge request text. A request without the right key is dropped unanswered and
 * handle returns false. Any other request is answered at most once: a foreign origin, a malformed
 * request, an unknown operation or a bad argument is refused before the operation's handler runs
 * with a Reply.
 */
#include "core/dispatcher.hpp"

#include <memory>

#include "core/operations.hpp"
#include "core/own_origin.hpp"
#include "core/request.hpp"
#include "core/text.hpp"

namespace kv {
namespace {

// Answers once: a second call (a service that answered and then failed) is ignored.
class Reply {
 public:
  // Copies share one State, so the copy captured by a handler's callback and the one in handle see
  // the same answered flag.
  Reply(Json id, std::function<void(std::string)> answer)
      : state_(std::make_shared<State>(State{std::move(id), std::move(answer), false})) {}

  void operator()(const Outcome& o) const {
    if (state_->answered) return;
    state_->answered = true;
    Json out{{"id", state_->id}, {"ok", o.ok}};
    if (o.ok) {
      out["value"] = o.value;
    } else {
      out["error"] = o.error;
    }
    // With replace, invalid UTF-8 in the value or error is swapped for a replacement character
    // instead of throwing during serialisation.
    state_->answer(out.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  bool answered() const { return state_->answered; }

 private:
  struct State {
    Json id;
    std::function<void(std::string)> answer;
    bool answered;
  };
  std::shared_ptr<State> state_;
};

}  // namespace

bool Dispatcher::handle(std::string_view text, std::string_view senderOrigin,
                        std::function<void(std::string)> answer) noexcept {
  try {
    BridgeRequest request = readRequest(text);
    // This returns before a Reply exists, so a request with no key or a wrong key gets no answer
    // at all.
    if (!request.key || !sameSecret(*request.key, s_.key)) return false;
    const Reply reply(std::move(request.id), std::move(answer));
    try {
      if (senderOrigin != s_.origin) {
        reply(Outcome::failure(foreignOriginRefusal(senderOrigin)));
        return true;
      }
      if (!request.problem.empty()) {
        reply(Outcome::failure(request.problem));
        return true;
      }
      const Lookup found = lookUpOperation(request.module, request.op);
      if (!found.offered) {
        reply(Outcome::failure(found.refusal));
        return true;
      }
      Args args(request.args, request.module, request.op, s_);
      args.check(found.offered->checks);
      // The handler may answer now or later through its copy of reply; if it answers and then
      // throws, Reply ignores the second answer from the catch below.
      found.offered->handler(s_, args, [reply](const Outcome& o) { reply(o); });
    } catch (const std::exception& e) {
      reply(Outcome::failure(e.what()));
    } catch (...) {
      reply(Outcome::failure("the host failed on this request"));
    }
    return true;
  } catch (...) {
    // Only running out of memory gets here; the request then stays unanswered.
    return false;
  }
}

}  // namespace kv
