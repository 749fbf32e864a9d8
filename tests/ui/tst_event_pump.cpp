// SPDX-License-Identifier: MIT
// The pending-events handler that keeps the window live during a decode.
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "base64.h"
#include "event_pump.h"
#include "pending_events.h"

using namespace std::chrono_literals;

namespace {
// The clock the pump reads in these tests; it starts at one second and moves only when a test adds
// to it, carrying over from one test to the next.
std::chrono::nanoseconds fake_now{1s};
}  // namespace

class EventPumpTest : public QObject {
  Q_OBJECT

private slots:
  // Time moves when a test moves it.
  void init() { korvel::ui::SetEventPumpClock([] { return fake_now; }); }
  // Removes the pump and clears the fake clock so that the next test installs its own.
  void cleanup() {
    korvel::ui::RemoveEventPump();
    korvel::ui::SetEventPumpClock(nullptr);
  }

  void dispatchesOncePerTimeSlice();
  void restartingTheSliceDefersTheNextDispatch();
  void zeroSliceDispatchesOnEveryCall();
  void longDecodeLetsPendingEventsIn();
  void removedPumpDispatchesNothing();
};

void EventPumpTest::dispatchesOncePerTimeSlice() {
  korvel::ui::InstallEventPump(100ms);
  bool fired = false;
  QTimer::singleShot(0, this, [&fired] { fired = true; });
  // 99 ms is still inside the first 100 ms slice, so 1000 calls dispatch nothing and the
  // zero-delay timer stays pending.
  fake_now += 99ms;
  for (int i = 0; i < 1000; ++i) korvel::ProcessPendingEvents();
  QCOMPARE(korvel::ui::EventPumpDispatches(), 0);  // within the first slice
  QVERIFY(!fired);
  // Reaching 100 ms ends the slice: one call dispatches and runs the timer, and the new slice it
  // starts keeps the other 999 calls from dispatching.
  fake_now += 1ms;
  for (int i = 0; i < 1000; ++i) korvel::ProcessPendingEvents();
  QCOMPARE(korvel::ui::EventPumpDispatches(), 1);  // once, then a new slice
  QVERIFY(fired);
}

void EventPumpTest::restartingTheSliceDefersTheNextDispatch() {
  korvel::ui::InstallEventPump(100ms);
  fake_now += 110ms;
  // Restarting at 110 ms moves the slice start to now, so the next call is early; another 110 ms
  // passes a whole slice.
  korvel::ui::RestartEventSlice();
  korvel::ProcessPendingEvents();
  QCOMPARE(korvel::ui::EventPumpDispatches(), 0);
  fake_now += 110ms;
  korvel::ProcessPendingEvents();
  QCOMPARE(korvel::ui::EventPumpDispatches(), 1);
}

void EventPumpTest::zeroSliceDispatchesOnEveryCall() {
  korvel::ui::InstallEventPump(0ms);
  for (int i = 0; i < 5; ++i) korvel::ProcessPendingEvents();
  QCOMPARE(korvel::ui::EventPumpDispatches(), 5);
}

void EventPumpTest::longDecodeLetsPendingEventsIn() {
  korvel::ui::InstallEventPump(0ms);
  int fired = 0;
  QTimer::singleShot(0, this, [&fired] { ++fired; });
  // 3 MiB of 'x' encodes to 4 MiB of Base64; decoding it calls the pump along the way, which runs
  // the pending timer once.
  const std::string text = korvel::base64::Encode(std::string(3 << 20, 'x'));
  const korvel::ByteString bytes = korvel::BASE64类().Decode(korvel::Text(text));
  QCOMPARE(bytes.length(), korvel::Count{3} << 20);
  QVERIFY(korvel::ui::EventPumpDispatches() > 0);
  QCOMPARE(fired, 1);
}

void EventPumpTest::removedPumpDispatchesNothing() {
  korvel::ui::InstallEventPump(0ms);
  korvel::ui::RemoveEventPump();
  korvel::ProcessPendingEvents();
  QCOMPARE(korvel::ui::EventPumpDispatches(), 0);
}

// Only timers and events are used, so no widgets are needed.
QTEST_GUILESS_MAIN(EventPumpTest)
#include "tst_event_pump.moc"
