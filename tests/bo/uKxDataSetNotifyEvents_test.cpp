/*
 * Tests a list of dataset event handlers that runs, for a given event type, the active handlers of
 * that type in the order they were added. Events are bound to a Recorder, whose log shows which
 * procedure ran, with which dataset and in what order. The cases then vary one condition at a
 * time: type, activity, duplicates, disposal and changes to the list during a round.
 */
#include "bo/uKxDataSetNotifyEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Records which procedure ran with which dataset.
struct Recorder {
  std::vector<std::string> calls;
  void First(TDataSet* ADataSet) { calls.push_back("first:" + StringToUtf8(ADataSet->GetName())); }
  void Second(TDataSet* ADataSet) { calls.push_back("second:" + StringToUtf8(ADataSet->GetName())); }
};

// The event keeps the recorder's address, so the recorder has to live as long as the handler can
// be invoked. ASecond picks the procedure, which lets a test tell two handlers of the same type
// apart.
Ref<IKxDataSetNotifyEventHandler> Handler(Recorder& ARecorder, TKxDataSetNotifyEventType AType, bool AActive,
                                          bool ASecond = false) {
  const TDataSetNotifyEvent event = ASecond ? TDataSetNotifyEvent::Of<&Recorder::Second>(&ARecorder)
                                            : TDataSetNotifyEvent::Of<&Recorder::First>(&ARecorder);
  return MakeRef<TKxDataSetNotifyEventHandler>(AType, AActive, event);
}

// A handler of the generic kind only: it has a type and is active, but no dataset procedure.
class PlainHandler : public TKxEventHandler<TKxDataSetNotifyEventType> {
 public:
  using TKxEventHandler::TKxEventHandler;
};

class NotifyEventHandlers : public ::testing::Test {
 protected:
  // The name becomes part of each log entry, as in "first:Orders", and so proves that the dataset
  // reached the procedure.
  NotifyEventHandlers() { data.SetName(u"Orders"); }
  TDataSet data{nullptr};
  Recorder recorder;
  Ref<IKxDataSetNotifyEventHandlers> list = MakeRef<TKxDataSetNotifyEventHandlers>();
};

TEST_F(NotifyEventHandlers, InvokesTheActiveHandlersOfTheTypeInListOrder) {
  list->Add(Handler(recorder, neBeforePost, true));
  list->Add(Handler(recorder, neAfterPost, true, true));
  list->Add(Handler(recorder, neBeforePost, true, true));
  list->Add(MakeRef<PlainHandler>(neBeforePost, true));  // skipped: no dataset procedure
  list->Invoke(neBeforePost, &data);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first:Orders", "second:Orders"}));
  recorder.calls.clear();
  // No handler of this type is listed, so the round must end without a call.
  list->Invoke(neAfterScroll, &data);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(NotifyEventHandlers, TheSameHandlerAddedTwiceIsKeptAndInvokedOnce) {
  Ref<IKxDataSetNotifyEventHandler> handler = Handler(recorder, neAfterOpen, true);
  list->Add(handler);
  list->Add(handler);
  list->Invoke(neAfterOpen, &data);
  EXPECT_EQ(recorder.calls.size(), 1u);
  // One Remove is enough after two Adds, because the second Add stored nothing. The count of 1
  // below is left over from the first round.
  list->Remove(handler);
  list->Invoke(neAfterOpen, &data);
  EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(NotifyEventHandlers, AnInactiveHandlerWaitsForSetActive) {
  Ref<IKxDataSetNotifyEventHandler> handler = Handler(recorder, neBeforeCancel, false);
  list->Add(handler);
  list->Invoke(neBeforeCancel, &data);
  EXPECT_TRUE(recorder.calls.empty());
  handler->SetActive(true);
  list->Invoke(neBeforeCancel, &data);
  EXPECT_EQ(recorder.calls.size(), 1u);
  handler->SetActive(false);
  list->Invoke(neBeforeCancel, &data);
  EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(NotifyEventHandlers, ADisposedHandlerStaysListedButIsNeverInvokedAgain) {
  Ref<IKxDataSetNotifyEventHandler> handler = Handler(recorder, neAfterDelete, true);
  list->Add(handler);
  // Disposal goes through a separate interface that the handler also supports. It switches the
  // handler off and drops its procedure, but does not take it out of the list.
  As<IKxDisposable>(handler)->Dispose();
  EXPECT_FALSE(handler->GetActive());
  list->Invoke(neAfterDelete, &data);
  handler->SetActive(true);  // the procedure is gone for good
  list->Invoke(neAfterDelete, &data);
  handler->Invoke(&data);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(NotifyEventHandlers, ADisposedListDoesNothing) {
  list->Add(Handler(recorder, neBeforeOpen, true));
  As<IKxDisposable>(list)->Dispose();
  list->Add(Handler(recorder, neBeforeOpen, true));
  // A disposed list has to accept even a nil handler quietly, as it does Add and Invoke.
  list->Remove(nullptr);
  list->Invoke(neBeforeOpen, &data);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(NotifyEventHandlers, AHandlerMayChangeTheListWhileItRuns) {
  struct Changer {
    Ref<IKxDataSetNotifyEventHandlers> list;
    Ref<IKxDataSetNotifyEventHandler> added;
    void Run(TDataSet*) { list->Add(added); }
  } changer{list, Handler(recorder, neAfterEdit, true)};
  list->Add(MakeRef<TKxDataSetNotifyEventHandler>(neAfterEdit, true, TDataSetNotifyEvent::Of<&Changer::Run>(&changer)));
  list->Invoke(neAfterEdit, &data);
  EXPECT_TRUE(recorder.calls.empty());  // added during this round: runs from the next one
  // The changer runs again and adds the same handler a second time. That duplicate is dropped, so
  // the recorder gets one entry and not two.
  list->Invoke(neAfterEdit, &data);
  EXPECT_EQ(recorder.calls.size(), 1u);
  changer.list = nullptr;
}

TEST(NotifyEventHandlerInterfaces, AHandlerAnswersItsWholeInterfaceChain) {
  Recorder recorder;
  Ref<IKxDataSetNotifyEventHandler> handler = MakeRef<TKxDataSetNotifyEventHandler>(
      neAfterScroll, true, TDataSetNotifyEvent::Of<&Recorder::First>(&recorder));
  Ref<IKxEventHandler<TKxDataSetNotifyEventType>> generic;
  ASSERT_TRUE(Supports(handler, generic));
  EXPECT_EQ(generic->EventType(), neAfterScroll);
  EXPECT_TRUE(Supports<IKxDisposable>(handler));
  Ref<IKxDataSetNotifyEventHandlers> list = MakeRef<TKxDataSetNotifyEventHandlers>();
  EXPECT_TRUE((Supports<IKxEventHandlers<TKxDataSetNotifyEventType>>(list)));
}

}  // namespace
}  // namespace kx
