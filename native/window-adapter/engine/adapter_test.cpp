// The engine in-process, over a simulated desktop: the exclusions switch,
// forgetting, closing and the window entries.
#include "native/window-adapter/engine/adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "native/platform/sim/desktop.h"

namespace adapter {
namespace {

namespace sim = platform::sim;

// `exclusions` is inserted as raw JSON, so a caller can pass any object, complete or not.
std::string excludeBody(const std::string& exclusions, int id = 1) {
  return R"({"_tag":"Exclude","exclusions":)" + exclusions + R"(,"id":)" + std::to_string(id) + "}";
}
const std::string kNone = R"({"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]})";

// The adapter is declared last and so destroyed first, while the loop and desktop still exist.
// Apps and windows are put in directly through the helpers below, so each test decides exactly
// which entries there are.
struct Engine : ::testing::Test {
  platform::ManualClock clock;
  sim::Desktop desktop{sim::Scene::standard(), clock};
  AX::Installed installed{desktop, clock, desktop};
  platform::RunLoop loop{clock};
  std::vector<Message> sent;
  Adapter adapter{desktop.platform(), loop, [this](const Message& m) {
    sent.push_back(m);
    return true;
  }};

  // Launches the app on the simulated desktop first, because the entry holds the running process
  // and not just its pid.
  std::shared_ptr<AppEntry> app(pid_t pid, const std::string& id, bool browser = false) {
    auto running = desktop.launch(sim::app(pid, id, "App"));
    auto entry = std::make_shared<AppEntry>(pid, running, Element{desktop.application(pid)},
                                            AppIdentity{id, "App", browser, false, std::nullopt});
    adapter.adoptForTest(entry);
    return entry;
  }

  // The element is just a number and needs no node in the scene. `listed` decides whether closing
  // the window is announced, and `document` is the address that site exclusions are compared with.
  std::shared_ptr<WindowEntry> window(AppEntry& app, std::uint64_t element, bool listed = false,
                                      std::optional<std::string> document = std::nullopt) {
    auto entry = adapter.entry(Element{{element}}, app);
    entry->listed = listed;
    entry->document = document;
    return entry;
  }

  void handle(const std::string& body) { adapter.handle(body, clock.uptime()); }

  // Keys of the closed notices in the order they were sent, since the last sent.clear().
  std::vector<std::string> closedKeys() const {
    std::vector<std::string> keys;
    for (const auto& m : sent)
      if (const auto* c = std::get_if<Message::Changed>(&m.payload))
        if (c->change.change == ChangeKind::closed) keys.push_back(c->change.subject);
    return keys;
  }
};

TEST_F(Engine, EntriesAreKeyedByElementAndTiedToTheirLaunch) {
  auto notes = app(50001, "com.example.notes");
  auto first = window(*notes, 7);
  ASSERT_TRUE(first);
  // The letter w followed by 22 characters.
  EXPECT_EQ(first->key.size(), 23u);
  EXPECT_EQ(first->key[0], 'w');
  EXPECT_TRUE(isLifetime(first->lifetime));
  EXPECT_EQ(first->firstHistory, first->key + ".1");
  // Asking again for the same element returns the same entry, not an equal copy.
  EXPECT_EQ(adapter.entry(Element{{7}}, *notes), first);
  EXPECT_EQ(adapter.app(*first), notes);

  // The app restarts under the same pid: the old entry closes, the element gets a new key.
  first->listed = true;
  auto again = desktop.relaunchSamePid(50001);
  // Pid, element and identity are all unchanged; only the running process is different. That alone
  // makes the old entry lose its app on the next line, before the new one is adopted.
  auto relaunched = std::make_shared<AppEntry>(50001, again, notes->element, notes->identity);
  EXPECT_EQ(adapter.app(*first), nullptr);
  adapter.adoptForTest(relaunched);
  auto second = adapter.entry(Element{{7}}, *relaunched);
  ASSERT_TRUE(second);
  EXPECT_NE(second->key, first->key);
  EXPECT_EQ(closedKeys(), std::vector<std::string>{first->key});
  EXPECT_EQ(std::get<Failure>(adapter.subject(first->key, std::nullopt)).wire,
            AdapterError::of(AdapterError::Kind::unknownSubject));

  // Closing what is closed already changes nothing.
  sent.clear();
  adapter.close(*first, false);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Engine, NoLifetimeNoEntry) {
  auto notes = app(50001, "com.example.notes");
  desktop.setRandomFails(true);
  // An entry needs a random lifetime. When none can be made the result is null, and nothing
  // half-made is left in the census.
  EXPECT_EQ(adapter.entry(Element{{7}}, *notes), nullptr);
  EXPECT_EQ(adapter.censusForTest().windows, 0u);
}

TEST_F(Engine, ExcludingAnAppForgetsItsWindows) {
  handle(excludeBody(kNone));
  auto notes = app(50001, "com.example.notes");
  auto other = app(50002, "com.example.other");
  auto listed = window(*notes, 1, true);
  auto quiet = window(*notes, 2, false);
  auto kept = window(*other, 3, true);
  sent.clear();
  handle(excludeBody(R"({"apps":["COM.EXAMPLE.NOTES"],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]})", 2));
  // A "closed" notice only for the window that was listed, then the answer.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(closedKeys(), std::vector<std::string>{listed->key});
  EXPECT_EQ(sent.back(), Message::excluded(2));
  // The unlisted window got no notice but was forgotten all the same: both keys now answer
  // "excluded", while a key that was never given out answers "unknown".
  for (const auto& gone : {listed, quiet}) {
    auto failure = std::get<Failure>(adapter.subject(gone->key, std::nullopt));
    EXPECT_EQ(failure.wire, AdapterError::refusedFor(Reason::excluded));
  }
  EXPECT_EQ(std::get<Failure>(adapter.subject("w0000000000000000000000", std::nullopt)).wire,
            AdapterError::of(AdapterError::Kind::unknownSubject));
  EXPECT_EQ(std::get<std::shared_ptr<WindowEntry>>(adapter.subject(kept->key, std::nullopt)), kept);
  // The right key with a wrong lifetime is not enough to reach the window.
  EXPECT_EQ(std::get<Failure>(adapter.subject(kept->key, "0000000000000000000000")).wire,
            AdapterError::of(AdapterError::Kind::unknownSubject));
  EXPECT_EQ(adapter.censusForTest().apps, 2u);  // the app entry stays, unobserved
}

TEST_F(Engine, ExcludingASiteForgetsOnlyTheBrowserWindowsShowingIt) {
  handle(excludeBody(kNone));
  auto browser = app(50003, "com.google.chrome", true);
  auto blocked = window(*browser, 1, true, "https://mail.blocked.test/inbox");
  auto fine = window(*browser, 2, true, "https://fine.test/");
  // Rows are kept per pid and by element. Element 9 has a row but no window entry, which shows
  // that rows are cleared on their own account.
  auto page = adapter.pageForTest(50003);
  page->rows[Element{{2}}] = WindowSummary{"Fine", "https://fine.test/", std::nullopt, false, true};
  page->rows[Element{{9}}] = WindowSummary{"Row only", "https://other.test/", std::nullopt, false, false};
  sent.clear();
  // A domain covers its subdomains: blocked.test also matches mail.blocked.test.
  handle(excludeBody(R"({"apps":[],"domains":["blocked.test"],"hosts":[],"notFromOutside":[],"origins":[]})", 2));
  EXPECT_EQ(closedKeys(), std::vector<std::string>{blocked->key});
  EXPECT_EQ(std::get<Failure>(adapter.subject(blocked->key, std::nullopt)).wire,
            AdapterError::refusedFor(Reason::excluded));
  EXPECT_EQ(std::get<std::shared_ptr<WindowEntry>>(adapter.subject(fine->key, std::nullopt)), fine);  // unlisted, not forgotten
  EXPECT_TRUE(page->rows.empty());                   // a browser's rows were read under the old rule

  // A browser the user does not let be read from outside: every window goes.
  sent.clear();
  handle(excludeBody(R"({"apps":[],"domains":[],"hosts":[],"notFromOutside":["com.google.chrome"],"origins":[]})", 3));
  // The blocked window was closed by the rule before, so only the remaining one is announced.
  EXPECT_EQ(closedKeys(), std::vector<std::string>{fine->key});
  EXPECT_EQ(adapter.censusForTest().windows, 0u);
}

TEST_F(Engine, MalformedExclusionsDropEverything) {
  handle(excludeBody(kNone));
  auto notes = app(50001, "com.example.notes");
  auto w = window(*notes, 1, true);
  adapter.pageForTest(50099);  // a page without an app entry
  sent.clear();
  // Four of the five lists and the id are missing. The earlier valid rule does not stay in force:
  // the adapter ends up with no rule and no entries.
  handle(R"({"_tag":"Exclude","exclusions":{"apps":[]}})");
  EXPECT_EQ(closedKeys(), std::vector<std::string>{w->key});
  EXPECT_EQ(sent.size(), 1u);  // no id: no answer
  auto census = adapter.censusForTest();
  EXPECT_FALSE(census.ruled);
  EXPECT_EQ(census.apps, 0u);
  EXPECT_EQ(census.windows, 0u);
  EXPECT_EQ(census.elements, 0u);
  EXPECT_EQ(census.pages, 0u);
  EXPECT_FALSE(census.surveyed);
  EXPECT_EQ(std::get<Failure>(adapter.subject(w->key, std::nullopt)).wire, AdapterError::refusedFor(Reason::excluded));
  sent.clear();
  handle(R"({"_tag":"List","id":4})");
  // Listing without a rule still gets an answer, with no windows in it.
  EXPECT_EQ(sent, std::vector<Message>{Message::listed(4, {}, true)});
}

TEST_F(Engine, PutBackAnswersInEveryStateAndEndsTheTake) {
  const std::string back = R"({"_tag":"PutBack","id":5,"putBack":{"back":"whole","expiresAt":1}})";
  handle(back);  // closed, and no take: nothing to put back
  adapter.takeForTest();
  handle(back);  // an expired put-back: not confirmed, and the take ends
  // No exclusions were ever sent here, so a put-back is answered even without a rule. No failures
  // are reported when there was no take, and one when the put-back had expired.
  EXPECT_EQ(sent, (std::vector<Message>{Message::putBackDone(5, {}), Message::putBackDone(5, {PutBackFailure::unconfirmed})}));
  EXPECT_FALSE(adapter.inTakeForTest());
}

TEST_F(Engine, EndedAppClosesItsWindowsWithoutForgetting) {
  handle(excludeBody(kNone));
  auto notes = app(50001, "com.example.notes");
  auto w = window(*notes, 1, true);
  adapter.ended(50001);
  EXPECT_EQ(closedKeys(), std::vector<std::string>{w->key});
  // Unknown, not excluded: the key was not forgotten.
  EXPECT_EQ(std::get<Failure>(adapter.subject(w->key, std::nullopt)).wire,
            AdapterError::of(AdapterError::Kind::unknownSubject));
  adapter.ended(50001);  // tolerated twice
}

// The read inside moves the manual clock by `reads` once the exclusions have moved the
// gate's epoch; one of a second or more ends only after the answer was sent.
TEST_F(Engine, ExclusionsWaitAtMostOneSecondForRunningReads) {
  for (double reads : {0.3, 1.0}) {
    bool outlasts = reads >= 1.0;
    // Taken before the exclusions arrive, so it belongs to the old epoch and stops being current
    // when they do.
    auto permit = adapter.gateForTest().permit();
    auto held = permit.hold(1);
    std::atomic<bool> inside{false}, answered{false}, finished{false};
    std::thread reader([&] {
      permit.run([&] {
        inside = true;
        while (permit.isCurrent()) std::this_thread::yield();
        // Reached only after the epoch has moved, so the time passes while handle() is already at
        // work on the exclusions.
        clock.advance(reads);
        if (outlasts)
          while (!answered) std::this_thread::yield();
        finished = true;
        return 0;
      });
    });
    while (!inside) std::this_thread::yield();
    double start = clock.uptime();
    sent.clear();
    handle(excludeBody(kNone));
    // With 0.3 s the read ends before the answer. With 1.0 s it is still spinning when handle()
    // returns, which shows that the wait was given up.
    EXPECT_EQ(finished.load(), !outlasts) << reads;
    // Must come before the join, or the long read would spin forever.
    answered = true;
    EXPECT_EQ(sent, std::vector<Message>{Message::excluded(1)});
    // Only the reader moves the clock, so the time that passed is exactly its own 0.3 or 1.0 s.
    EXPECT_NEAR(clock.uptime() - start, reads, 1e-9);
    // The value held under the old permit can no longer be taken out once the epoch has moved.
    EXPECT_EQ(adapter.gateForTest().take(held), std::nullopt);
    // A std::thread destroyed while joinable ends the process. The checks above are EXPECTs for
    // that reason: a failing ASSERT would return before this line.
    reader.join();
  }
}

}  // namespace
}  // namespace adapter
