#include "core/host.hpp"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "core/file_ops.hpp"
#include "core/own_origin.hpp"
#include "core/random.hpp"
#include "core/upload_body.hpp"

namespace kv {
namespace {

std::string testSwitchFolder(const ShellContext& ctx) {
  if (!ctx.testStandIns) return {};
  const char* folder = std::getenv(kTestSwitch);
  return folder ? folder : "";
}

TestStandIns standInsFor(const ShellContext& ctx, const HostStart& start, Dialogs& real) {
  if (start.testFolder.empty() || !ctx.testStandIns) return {};
  return ctx.testStandIns(start.testFolder, real);
}

// Answers a request whose body (if any) has been read.
void answer(const SchemeRouter& router, const SchemeRequest& request, SchemeExchange& exchange) {
  HttpAnswer reply;
  // A router exception becomes exchange.fail with its text, so each exchange gets exactly one of
  // fail and respond.
  try {
    reply = router.answer(request);
  } catch (const std::exception& e) {
    exchange.fail(e.what());
    return;
  }
  exchange.respond(std::move(reply));
}

}  // namespace

HostStart hostStart(const ShellContext& ctx, std::string origin) {
  std::string pageAddress = origin + "/" + ctx.config.window.page;
  return {.origin = std::move(origin),
          .key = randomKey(),
          .pageAddress = std::move(pageAddress),
          .testFolder = testSwitchFolder(ctx)};
}

Host::Host(const ShellContext& ctx, const HostStart& start, BackendPorts ports)
    : standIns_(standInsFor(ctx, start, ports.dialogs)),
      opener_(ctx.config.openerPattern),
      events_([&window = ports.window](const std::string& detail) { window.emitToPage(detail); }),
      workers_(4),
      services_{.app = {ctx.config.productName, ctx.config.version, ctx.config.version,
                        ctx.config.identifier},
                .origin = start.origin,
                .key = start.key,
                .windowLabel = ctx.config.window.label,
                .folders = std::move(ports.folders),
                .opener = opener_,
                .bulk = bulk_,
                .workers = workers_,
                .mainThread = ports.mainThread,
                .dialogs = standIns_.dialogs ? *standIns_.dialogs : ports.dialogs,
                .systemOpener = standIns_.opener ? *standIns_.opener : ports.opener,
                .window = ports.window,
                .events = events_},
      dispatcher_(services_),
      bulkShare_(bulk_, start.key),
      router_(ctx.pages,
              {.origin = services_.origin,
               .configuredPolicy = ctx.config.securityPolicy,
               .nonce = randomU64,
               .log = [](const std::string& line) { std::cerr << line << std::endl; }},
              bulk_, start.key) {}

Host::~Host() {
  // Members die in reverse order, so router_, bulkShare_ and services_ would go before workers_.
  // Stopping first keeps a running upload or bulk task from reaching them.
  workers_.stop();
}

void Host::serve(SchemeRequest request, std::uint64_t declaredLength,
                 std::shared_ptr<SchemeExchange> exchange) {
  if (!router_.wantsBody(request.method, request.uri)) {
    answer(router_, request, *exchange);
    return;
  }
  // Decided from the announced length before any byte is read, so a refused upload never occupies
  // a worker.
  if (auto refusal = router_.refuseBeforeReading(request, declaredLength)) {
    exchange->respond(std::move(*refusal));
    return;
  }
  // An upload's body can be hundreds of megabytes: it is read on a worker, so
  // that the bridge keeps answering meanwhile, and answered on the main thread.
  workers_.submit([this, exchange = std::move(exchange), declaredLength,
                   request = std::move(request)](const std::stop_token& stop) mutable {
    std::string unread;
    try {
      request.body =
          readUploadBody([&exchange](std::uint8_t* into,
                                     std::size_t size) { return exchange->readBody(into, size); },
                         declaredLength, kMaxUploadBytes, stop);
    } catch (const ServiceError& e) {
      unread = e.what();
    }
    // When the pool is stopping, the exchange gets neither respond nor fail.
    if (stop.stop_requested()) return;
    services_.mainThread.post(
        [this, exchange = std::move(exchange), request = std::move(request), unread]() mutable {
          // A read failure is answered with the router's refusal for an unread upload instead of
          // being routed.
          if (unread.empty()) {
            answer(router_, request, *exchange);
          } else {
            exchange->respond(router_.unreadUpload(unread));
          }
        });
  });
}

std::string Host::senderRefusal(std::string_view senderOrigin) const {
  return senderOrigin == services_.origin ? std::string() : foreignOriginRefusal(senderOrigin);
}

void Host::bulkOnWorker(std::function<BulkReply()> work, BulkDone done) {
  workers_.submit([this, work = std::move(work), done = std::move(done)](const std::stop_token&) {
    // The reply sits in a shared_ptr so that the worker and the posted main-thread task share one
    // object. The stop token is not consulted, so done is posted whenever work returns or throws a
    // std::exception.
    auto reply = std::make_shared<BulkReply>();
    try {
      *reply = work();
    } catch (const std::exception& e) {
      reply->refusal = e.what();
    }
    services_.mainThread.post([reply, done] { done(std::move(*reply)); });
  });
}

void Host::takeBulk(std::string token, BulkDone done) {
  bulkOnWorker(
      [this, token = std::move(token)] {
        BulkReply reply;
        reply.bytes = bulkShare_.take(token);
        return reply;
      },
      std::move(done));
}

void Host::putBulk(std::string key, Fd file, std::uint64_t size, BulkDone done) {
  // std::function needs a copyable callable, so the file handle is moved once into a shared_ptr
  // that the copies share, then moved into put on the worker.
  auto held = std::make_shared<Fd>(std::move(file));
  bulkOnWorker(
      [this, key = std::move(key), held, size] {
        BulkReply reply;
        reply.token = bulkShare_.put(key, std::move(*held), size, kMaxReadBytes);
        return reply;
      },
      std::move(done));
}

}  // namespace kv
