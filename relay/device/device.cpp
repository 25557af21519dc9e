/*
 * Runs tool calls over one shared connection to the desktop app. A call joins the live link or
 * makes one, takes an id from that link's pending calls, queues its request frame and waits; one
 * coroutine writes the queue out while another hands incoming replies to their ids. When either of
 * the two ends, the link is marked dead, its waiting calls are released and the next attempt
 * connects anew. A list of deadlines on the channel gives up on calls whose answer takes too long.
 * The state has no mutex, so everything here must run on one thread.
 */
#include "relay/device/device.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/write.hpp>

#include "codec/length_prefix.h"
#include "codec/strict_json.h"
#include "codec/utf8.h"
#include "local-channel/frame.h"
#include "relay/restart/stamp.h"
#include "relay/runtime/within.h"
#include "relay/runtime/write_soon.h"

namespace device {

namespace frame = local_channel::frame;
using local_channel::calls::Calls;

// A frame body on its way, and how much of its head and body is written.
struct Outbound {
  std::string body;
  // Counts the four bytes of the head first: 6 means that the head and two bytes of the body are
  // out.
  std::size_t sent = 0;
};

// Shared by the Link clones and the coroutine that serves the connection, so it lasts until both
// are done with it. It goes from alive to dead once; a reconnection makes a new state.
struct LinkState {
  LinkState(asio::any_io_executor executor)
      : queue(executor, link_queue), calls(std::make_shared<Calls>()), closed(executor, false), unsent(executor, 0) {}
  runtime::Queue<Outbound> queue;
  std::shared_ptr<Calls> calls;
  // For a check without waiting; closed below says the same to those who wait for the end.
  bool alive = true;
  runtime::Watch<bool> closed;
  runtime::Watch<std::size_t> unsent;  // frames queued and not yet written

  asio::awaitable<bool> send(std::string frame) {
    // Counted before the push, which may suspend, so that drained() cannot see zero while a frame
    // is still on its way into the queue.
    unsent.set(unsent.get() + 1);
    // A named value: g++ 12 destroyed a braced temporary passed to push
    // twice when push ended without suspending.
    Outbound out{std::move(frame)};
    const bool queued = co_await queue.push(std::move(out));
    // A refused frame will never be written, so its count is taken back here.
    if (!queued) written();
    co_return queued;
  }
  void written() {
    // The end of the link sets the count to 0 while a sender may still be inside push. Its own
    // decrement comes later and would wrap the unsigned number round without this test.
    if (unsent.get() > 0) unsent.set(unsent.get() - 1);
  }
};

// Every Link clone shares one Sender; when the last goes, the queue closes.
struct Link::Sender {
  std::shared_ptr<LinkState> state;
  // Closing the queue ends the writer's pop and with it the link. LinkState's destructor could not
  // do this, because the serving coroutine itself keeps the state alive.
  ~Sender() { state->queue.close(); }
};

namespace {

json env_text(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and non-UTF-8 values all become JSON null, since a JSON string has to be valid
  // UTF-8 to be encoded.
  if (!value || !*value || !codec::utf8::valid(value)) return nullptr;
  return value;
}

json cwd_text() {
  std::string buffer(4096, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    // Doubles the buffer while the path does not fit: 4096, 8192 and so on up to 2 MiB, the first
    // size above the limit, after which it gives up. Any other error gives null at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return nullptr;
    buffer.resize(buffer.size() * 2);
  }
  // getcwd ends the path with a zero byte; the rest of the buffer is cut off.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  if (!codec::utf8::valid(buffer)) return nullptr;
  return buffer;
}

// The request frame of `body`, whose "arguments" is a binary value (raw
// text). The body is encoded with an empty object in its place and the text
// put there: nlohmann's objects keep their keys in byte order, and
// "arguments" comes first among a call body's keys.
std::optional<std::string> encoded_with_raw_arguments(std::uint64_t id, json body) {
  // The caller must have checked that "arguments" is binary. The raw text is not parsed here, so
  // it has to be one complete JSON value already.
  json::binary_t raw = std::move(body["arguments"].get_binary());
  body["arguments"] = json::object();
  auto bytes = frame::Frame{frame::Request{id, std::move(body)}}.encode();
  auto* text = std::get_if<std::string>(&bytes);
  // For id 7 this is {"type":"request","id":7,"body":{"arguments":{}. The encoded frame must begin
  // exactly so, or the splice would land in the wrong place; a different beginning gives nothing
  // instead.
  const std::string head = "{\"type\":\"request\",\"id\":" + std::to_string(id) + ",\"body\":{\"arguments\":{}";
  if (!text || !text->starts_with(head)) return std::nullopt;
  std::string out;
  out.reserve(text->size() + raw.size());
  // Two characters less than the head leaves out the {} placeholder. The raw text takes its place
  // and the rest of the frame follows from just after it.
  out.append(*text, 0, head.size() - 2);
  out.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  std::vector<std::uint8_t>().swap(raw);
  out.append(*text, head.size());
  // The encoder saw just the placeholder, so the full size has to be checked again here.
  if (out.size() > frame::max_body) return std::nullopt;
  return out;
}

std::optional<std::string> encoded(frame::Frame f) {
  auto bytes = f.encode();
  if (auto* text = std::get_if<std::string>(&bytes); text && text->size() <= frame::max_body)
    return std::move(*text);
  return std::nullopt;
}

// Adds one to the chosen counter and sets the whole Signal again, the other counters unchanged.
void bump_signal(runtime::Watch<Signal>& signal, std::uint64_t Signal::*field) {
  Signal next = signal.get();
  ++(next.*field);
  signal.set(next);
}

// Returning from here ends the link, since serve_link stops when either of its two coroutines
// does. A frame that cannot be read or decoded therefore costs the connection, not just that
// frame.
asio::awaitable<void> read_all(std::shared_ptr<LinkState> state,
                               frame::Reader<local_channel::client::ReadHalf>& frames,
                               std::shared_ptr<runtime::Watch<Signal>> signal) {
  for (;;) {
    auto next = co_await frames.next(frame::max_body);
    auto* bytes = std::get_if<std::string_view>(&next);
    if (!bytes) co_return;
    // A reply body in canonical form goes to its caller as text, never built.
    if (auto reply = frame::Reply::with_body_text(*bytes)) {
      // The bytes are a view into the reader's buffer, so release() comes after the last use of
      // them, here and on the slower path below.
      frames.release();
      state->calls->finish(reply->id, std::move(reply->answer));
      continue;
    }
    auto decoded = frame::Frame::decode(*bytes);
    frames.release();
    auto* f = std::get_if<frame::Frame>(&decoded);
    if (!f) co_return;
    // Requests from the app are answered with Unsupported under their own id, so the other side is
    // not left waiting.
    if (auto* request = std::get_if<frame::Request>(&f->value)) {
      if (auto reply = encoded(frame::Frame{frame::Reply{request->id, frame::ReplyError::Unsupported}}))
        co_await state->send(std::move(*reply));
    } else if (auto* reply = std::get_if<frame::Reply>(&f->value)) {
      state->calls->finish(reply->id, std::move(reply->answer));
    } else if (auto* notice = std::get_if<frame::Notice>(&f->value)) {
      // A notice counts just when it holds "tools":"changed". Others are passed over and the link
      // stays up.
      const json& body = notice->body;
      if (body.is_object()) {
        auto tools = body.find("tools");
        if (tools != body.end() && tools->is_string() && tools->get_ref<const std::string&>() == "changed")
          bump_signal(*signal, &Signal::tool_changes);
      }
    } else {
      co_return;  // closed, hello or welcome end the link
    }
  }
}

// The buffers of what is left of a frame.
std::array<asio::const_buffer, 2> rest_of(const std::array<unsigned char, 4>& head, const Outbound& out) {
  // The buffers point into head and out, which must both outlive the write. With 6 bytes sent, the
  // head is used up and the body goes on from its third byte.
  std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(out.body)};
  runtime::consume(parts, out.sent);
  return parts;
}

asio::awaitable<void> write_all(std::shared_ptr<LinkState> state, local_channel::client::WriteHalf writer) {
  // While the writer waits for a frame, a frame sent is written by its sender
  // at once, saving the writer's turn; what the socket does not take is
  // queued for the writer.
  runtime::AtOnce<Outbound> at_once(state->queue, [&state = *state, &writer](Outbound& out) {
    if (out.body.size() > frame::max_body) return false;  // the writer refuses it
    const auto head = codec::length_prefix::encode(static_cast<std::uint32_t>(out.body.size()));
    asio::error_code error;
    const std::size_t sent = runtime::write_now(writer, rest_of(head, out), error);
    if (error) return false;  // the writer meets it
    // Stored before the short write is reported, because the queued frame must carry it. With a
    // body of 100 bytes and 60 taken by the socket, the writer goes on from byte 56 of the body.
    out.sent = sent;
    if (sent < head.size() + out.body.size()) return false;
    // The writer never sees a frame that went out whole here, so it is counted off at this point.
    state.written();
    return true;
  });
  for (;;) {
    at_once.busy = false;
    auto next = co_await state->queue.pop();
    if (!next) co_return;
    // Set before the write, which may suspend: a frame sent directly in the meantime would land in
    // the middle of this one.
    at_once.busy = true;
    bool failed = false;
    if (next->sent == 0) {
      auto result = co_await frame::write_frame(writer, next->body);
      failed = result.has_value();
    } else {
      // the rest of a frame begun at once
      const auto head = codec::length_prefix::encode(static_cast<std::uint32_t>(next->body.size()));
      auto error = co_await runtime::write_soon(writer, rest_of(head, *next), frame::write_limit);
      failed = static_cast<bool>(error);
    }
    // Counted off on failure as well, as this frame will not be tried again.
    state->written();
    if (failed) co_return;
  }
}

asio::awaitable<void> serve_link(std::shared_ptr<LinkState> state, local_channel::client::Connection connection,
                                 std::shared_ptr<runtime::Watch<Signal>> signal) {
  using namespace asio::experimental::awaitable_operators;
  {
    auto reader = std::move(connection.reader);
    auto writer = std::move(connection.writer);
    // The operator cancels the other side once one finishes and resumes when both have ended, so
    // nothing uses the reader or writer during the steps below.
    co_await (read_all(state, reader, signal) || write_all(state, writer));
    // Cleared before the pending calls are closed, so a caller that wakes finds the link dead and
    // does not reuse it.
    state->alive = false;
    state->calls->close();
    state->closed.set(true);
    state->queue.close();
    // Frames left in the queue will never be written; zero releases whoever waits in drained().
    state->unsent.set(0);
    asio::error_code ignored;
    reader.stream().socket().close(ignored);
  }
}

}  // namespace

// Turns a body kept as raw text into a JSON tree in place. A body that is not binary is left
// alone, so a second call does nothing.
void build(json& body) {
  if (!body.is_binary()) return;
  auto parsed = codec::strict_json::parse(raw_text(body));
  auto* value = std::get_if<json>(&parsed);
  body = value ? std::move(*value) : json();  // canonical text always parses
}

json& Outcome::tree() {
  build(body);
  return body;
}

// The view is good as long as the value is neither changed nor destroyed. A value that is not
// binary makes get_binary throw.
std::string_view raw_text(const json& binary) {
  const auto& bytes = binary.get_binary();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Decides without parsing: "{ }" with white space around it is true, while "", "{" and "{} x" are
// false.
bool empty_object(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '{') return false;
  const auto second = text.find_first_not_of(" \t\n\r", first + 1);
  return second != std::string_view::npos && text[second] == '}' && text.find_first_not_of(" \t\n\r", second + 1) == std::string_view::npos;
}

// Taken once, when the channel is constructed, and sent again on each new link, so later changes
// of directory or environment do not show.
json announce_record() {
  return json{{"announce", {{"cwd", cwd_text()}, {"env", env_text("VIVIRA_CODE_SESSION_ID")},
                            {"projectDir", env_text("VIVIRA_PROJECT_DIR")}}}};
}

Link Link::start(local_channel::client::Connection connection, std::shared_ptr<runtime::Watch<Signal>> signal) {
  auto executor = connection.writer.get_executor();
  auto state = std::make_shared<LinkState>(executor);
  std::shared_ptr<Sender> sender(new Sender{state});  // no temporary: its end would close the queue
  // The coroutine holds the state but not the Sender; otherwise the last Link could go without the
  // queue ever closing.
  asio::co_spawn(executor, serve_link(state, std::move(connection), std::move(signal)), asio::detached);
  return Link(std::move(state), std::move(sender));
}

bool Link::alive() const { return state_->alive; }
const std::shared_ptr<Calls>& Link::calls() const { return state_->calls; }

asio::awaitable<bool> Link::send(std::string encoded) const {
  // A copy in the coroutine's own frame, since this Link may be destroyed while the send is
  // suspended.
  auto state = state_;
  co_return co_await state->send(std::move(encoded));
}

asio::awaitable<void> Link::drained() const {
  auto state = state_;
  // Zero also comes when the link dies, so returning does not prove that the frames were written.
  co_await state->unsent.wait_for([](std::size_t n) { return n == 0; });
}

asio::awaitable<void> Link::closed() const {
  auto state = state_;
  co_await state->closed.wait_for([](bool closed) { return closed; });
}

Channel::Channel(asio::any_io_executor executor, std::optional<local_channel::address::Address> address,
                 restart::Program program, std::optional<local_channel::wsl::WslProof> proof,
                 std::chrono::steady_clock::duration limit)
    : executor_(executor),
      address_(std::move(address)),
      program_(std::move(program)),
      proof_(std::move(proof)),
      announce_(announce_record()),
      signal_(std::make_shared<runtime::Watch<Signal>>(executor, Signal{})),
      slot_lock_(executor),
      limit_(limit),
      sending_(executor, 0),
      sweeper_(executor) {}

Channel::~Channel() { signal_->close(); }

// One call's place among the deadlines, left however the call ends.
class Waiting {
 public:
  Waiting(Channel& channel, const std::shared_ptr<Calls>& calls, std::uint64_t id) : channel_(channel) {
    // Each deadline is now plus the same limit on a steady clock, so appending keeps the list
    // sorted with the earliest in front.
    place_ = channel.deadlines_.insert(channel.deadlines_.end(),
                                       {std::chrono::steady_clock::now() + channel.limit_, calls, id, &struck_});
    if (!channel.sweeping_) channel.sweep();
  }
  ~Waiting() {
    // A struck entry has already left the list and its iterator is no longer valid. Otherwise it
    // is removed here, and iterators to other list entries stay good.
    if (!struck_) channel_.deadlines_.erase(place_);
  }
  // The list holds the address of struck_, so the object must stay where it is.
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  Channel& channel_;
  std::list<Channel::Deadline>::iterator place_;
  bool struck_ = false;
};

// Forgets the ids whose limit has passed, then waits for the next deadline.
void Channel::sweep() {
  const auto now = std::chrono::steady_clock::now();
  while (!deadlines_.empty() && deadlines_.front().at <= now) {
    Deadline due = std::move(deadlines_.front());
    // The entry leaves the list and is marked struck before forget, so that the waiter's
    // destructor does not erase it a second time.
    deadlines_.pop_front();
    *due.struck = true;
    if (auto calls = due.calls.lock()) calls->forget(due.id);  // the waiter learns that no answer comes
  }
  sweeping_ = !deadlines_.empty();
  if (!sweeping_) return;
  // The timer is not moved when its call is answered early. With a limit of 30 seconds and calls
  // at 0 and 10, it still fires at 30 if the first is done, finds 40 in front and waits for that.
  sweeper_.expires_at(deadlines_.front().at);
  // A weak pointer, so a waiting timer does not keep the channel alive.
  sweeper_.async_wait([self = weak_from_this()](asio::error_code error) {
    auto channel = self.lock();
    if (error || !channel) return;
    channel->sweep();
  });
}

void Channel::bump(std::uint64_t Signal::*field) { bump_signal(*signal_, field); }

asio::awaitable<Channel::Linked> Channel::link() {
  // The live link is what an attempt would give at once: no attempt is made.
  if (slot_ && slot_->alive()) co_return *slot_;
  auto result = std::make_shared<runtime::OneShot<Linked>>(executor_);
  // Detached from this caller's cancellation: see the header.
  asio::co_spawn(executor_, attempt_into(shared_from_this(), result), asio::detached);
  auto linked = co_await result->wait();
  if (!linked) co_return Outcome::Kind::Unavailable;
  co_return std::move(*linked);
}

// Owns the channel through self, so the attempt can finish after the caller that started it has
// gone.
asio::awaitable<void> Channel::attempt_into(std::shared_ptr<Channel> self,
                                            std::shared_ptr<runtime::OneShot<Linked>> result) {
  auto linked = co_await self->attempt();
  result->set(std::move(linked));
}

asio::awaitable<Channel::Linked> Channel::attempt() {
  auto guard = co_await slot_lock_.lock();
  if (!guard) co_return Outcome::Kind::Unavailable;
  // Looked at again under the lock: of two calls that arrive together, the second finds the link
  // the first has just made.
  if (slot_ && slot_->alive()) co_return *slot_;
  // After a refusal has set the mark, the program file is compared with its stamp from the start
  // before another connection is tried. A missing or changed file leads to holds(): Current goes
  // on to connect, Pending answers Outdated, and Wake also raises the signal.
  if (outdated_mark_ && program_.path() && program_.start()) {
    auto now = restart::Stamp::of(*program_.path());
    if (!now || !(*now == *program_.start())) {
      switch (program_.holds()) {
        case restart::Holding::Current:
          break;
        case restart::Holding::Pending:
          co_return Outcome::Kind::Outdated;
        case restart::Holding::Wake:
          bump(&Signal::outdated);
          co_return Outcome::Kind::Outdated;
      }
    }
  }
  if (!address_) co_return Outcome::Kind::Unavailable;
  auto connected = co_await local_channel::client::connect_proving(*address_, frame::Role::tool(), proof_);
  if (auto* failure = std::get_if<local_channel::client::ConnectError>(&connected)) {
    // A refusal counts as outdated just when the program has been replaced; other failures leave
    // no mark, so the next attempt connects normally.
    if (failure->kind() == local_channel::client::ConnectError::Case::Refused && program_.replaced()) {
      outdated_mark_ = true;
      bump(&Signal::outdated);
      co_return Outcome::Kind::Outdated;
    }
    co_return Outcome::Kind::Unavailable;
  }
  Link link = Link::start(std::move(std::get<local_channel::client::Connection>(connected)), signal_);
  auto [id, receiver] = link.calls()->start();
  link.calls()->forget(id);  // the announce's answer is not awaited
  // Sent before slot_ is set, so no other call can get hold of this link and put its frame ahead
  // of the announce.
  if (auto bytes = encoded(frame::Frame{frame::Request{id, announce_}})) co_await link.send(std::move(*bytes));
  slot_ = link;
  bump(&Signal::connections);
  co_return link;
}

namespace {

// Counts a call among those still sending until it is dropped.
class Sending {
 public:
  explicit Sending(runtime::Watch<std::size_t>& count) : count_(&count) { count.set(count.get() + 1); }
  ~Sending() { done(); }
  Sending(const Sending&) = delete;
  Sending& operator=(const Sending&) = delete;
  void done() {
    // The pointer is cleared after the first time, so an early done() and the destructor count the
    // call off once between them.
    if (count_) count_->set(count_->get() - 1);
    count_ = nullptr;
  }

 private:
  runtime::Watch<std::size_t>* count_;
};

}  // namespace

asio::awaitable<void> Channel::flush() {
  auto self = shared_from_this();
  // Calls that are still connecting have no frame in a queue yet, so they are waited for first and
  // the link's unwritten frames second.
  const bool sent = co_await sending_.wait_for([](std::size_t n) { return n == 0; });
  if (!sent || !slot_) co_return;
  auto link = *slot_;
  co_await link.drained();
}

asio::awaitable<Outcome> Channel::call(json body) {
  auto self = shared_from_this();
  Sending sending(sending_);
  auto linked = co_await link();
  if (auto* kind = std::get_if<Outcome::Kind>(&linked)) co_return Outcome::of(*kind);
  Link link = std::get<Link>(std::move(linked));
  auto pending = link.calls()->pending();
  // contains comes before operator[], which would insert a null "arguments" into a body without
  // one.
  const bool raw = body.is_object() && body.contains("arguments") && body["arguments"].is_binary();
  auto bytes = raw ? encoded_with_raw_arguments(pending.id(), std::move(body))
                   : encoded(frame::Frame{frame::Request{pending.id(), std::move(body)}});
  if (!bytes) co_return Outcome::of(ReplyError::TooLarge);
  const bool queued = co_await link.send(std::move(*bytes));
  // By now the frame is in the link's own count of unsent frames, so a flush misses it at no
  // moment.
  sending.done();
  if (!queued) co_return Outcome::of(Outcome::Kind::Unavailable);
  // The reply limit forgets the id when it strikes: the waiter then learns
  // that no answer will come, and a late reply is discarded.
  Waiting waiting(*this, link.calls(), pending.id());
  auto answer = co_await pending.wait();
  // The frame was queued, so the app may have acted on it: Lost, where the refused send above
  // gives Unavailable.
  if (!answer) co_return Outcome::of(Outcome::Kind::Lost);
  if (auto* error = std::get_if<ReplyError>(&*answer)) co_return Outcome::of(*error);
  co_return Outcome::of(std::move(std::get<json>(*answer)));
}

asio::awaitable<void> Channel::keep() {
  auto self = shared_from_this();
  if (!address_) co_return;
  for (;;) {
    {
      // The inner block drops this Link before the sleep, so a dead link is not held meanwhile.
      auto linked = co_await link();
      if (auto* link = std::get_if<Link>(&linked)) co_await link->closed();
    }
    auto state = co_await asio::this_coro::cancellation_state;
    if (runtime::stopped(state)) co_return;
    // Waits after a closed link as well as after a failed attempt, so a connection that drops at
    // once does not become a tight loop.
    co_await runtime::sleep_for(retry_interval);
    state = co_await asio::this_coro::cancellation_state;
    if (runtime::stopped(state)) co_return;
  }
}

}  // namespace device
