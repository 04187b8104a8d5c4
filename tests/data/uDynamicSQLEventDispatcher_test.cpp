/*
 * Checks that a dispatcher passes a message along its listeners in the order they were added, each
 * one getting the message as the previous one left it. The listener writes what it receives into a
 * log that the test owns and it merely references, so the log has to outlive it.
 */
#include "data/uDynamicSQLEventDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"

namespace kx {
namespace {

inline constexpr std::uint32_t MsgChanged = 0x8123;

class TListener : public TInterfacedObject, public TMessageHandler {
 public:
  explicit TListener(std::vector<std::string>& ALog, std::string AName) : log(ALog), name(std::move(AName)) {}
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg != MsgChanged) return DefaultHandler(AMessage);
    log.push_back(name + " " + std::to_string(AMessage.Result));
    AMessage.Result += 1;
  }
  void DefaultHandler(TMessage& AMessage) override { log.push_back(name + " default " + std::to_string(AMessage.Msg)); }

  std::vector<std::string>& log;
  std::string name;
};

TEST(EventDispatcher, EachListenerOnceInOrderWithACopyOfTheMessage) {
  std::vector<std::string> log;
  TKxEventDispatcher dispatcher;
  TMessage message{MsgChanged, 0, 1, 2, 10};
  dispatcher.DispatchEvent(message);  // nobody listens
  EXPECT_TRUE(log.empty());

  const Ref<TListener> first = MakeRef<TListener>(log, "first");
  const Ref<TListener> second = MakeRef<TListener>(log, "second");
  dispatcher.AddListener(static_cast<TObject*>(first.get()));
  dispatcher.AddListener(static_cast<TObject*>(second.get()));
  // The same object arrives through another base pointer this time, so recognising it can't rest
  // on comparing the two argument types; the count of 2 shows that both forms mean one listener.
  dispatcher.AddListener(static_cast<IInterface*>(first.get()));  // already listening
  EXPECT_EQ(dispatcher.ListenerCount(), 2);

  dispatcher.DispatchEvent(message);
  // The second sees the result the first left; the caller's message is unchanged.
  EXPECT_EQ(log, (std::vector<std::string>{"first 10", "second 11"}));
  EXPECT_EQ(message.Result, 10);

  log.clear();
  // 0x10 is 16 and differs from MsgChanged, so both listeners fall through to DefaultHandler,
  // which logs the number and leaves Result alone.
  dispatcher.DispatchEvent(TMessage{0x10, 0, 0, 0, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"first default 16", "second default 16"}));

  log.clear();
  dispatcher.RemoveListener(first.get());
  dispatcher.DispatchEvent(message);
  EXPECT_EQ(log, (std::vector<std::string>{"second 10"}));
}

}  // namespace
}  // namespace kx
