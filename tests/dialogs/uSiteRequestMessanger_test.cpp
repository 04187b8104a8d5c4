/*
 * Exercises the queue that holds requests per site until they can be handed to their receivers.
 * Add files a request under a site's GUID with a message number and a receiver; Proceed then
 * offers that site's requests one at a time through Dispatch. What the receiver leaves in Result,
 * or throws, decides whether a request stays queued, and the scripted receiver plays through those
 * outcomes. The fixture holds a reference to each request it makes, so tests can still compare
 * pointers and statuses after a queue has let go. The first two tests look at request objects
 * alone, without a messenger.
 */
#include "dialogs/uSiteRequestMessanger.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/iKRLBuffers.h"
#include "dialogs/uSiteRequests.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"

namespace kx::test {
namespace SiteRequestMessanger_test {

const TGUID cSiteA = TGUID::FromLiteral("{11111111-0000-0000-0000-000000000001}");
const TGUID cSiteB = TGUID::FromLiteral("{22222222-0000-0000-0000-000000000002}");
const TGUID cSiteC = TGUID::FromLiteral("{33333333-0000-0000-0000-000000000003}");

// A receiver that answers each request as its script says: keep it (Result 1), abort, fail.
class Receiver : public TObject, public TMessageHandler {
 public:
  enum Answer { Done, Keep, Abort, Fail };
  String ClassName() const override { return u"Receiver"; }
  void Dispatch(TMessage& AMessage) override {
    IKxSiteRequest* request = TKxSiteRequestMessage::RequestOf(AMessage);
    Seen.push_back({AMessage.Msg, request});
    // A request with no script entry counts as Done. The count check comes first because
    // operator[] alone would insert an entry for it.
    const Answer answer = Answers.count(request) ? Answers[request] : Done;
    // Result is written before the throw below, so an abort carries an explicit 0. Done and Fail
    // leave the value that came with the message.
    if (answer == Keep || answer == Abort) AMessage.Result = answer == Keep ? 1 : 0;
    if (answer == Abort) throw EAbort(SOperationAborted);
    if (answer == Fail) throw EConvertError(u"receiver failed");
    if (answer == Done) request->Answer();
  }
  std::map<IKxSiteRequest*, Answer> Answers;
  std::vector<std::pair<std::uint32_t, IKxSiteRequest*>> Seen;
};

class MessengerTest : public ::testing::Test {
 protected:
  Ref<IKxSiteRequest> Request() {
    Ref<IKxSiteRequest> request(static_cast<IKxSiteRequest*>(new TKxCustomSiteRequest));
    // The extra reference keeps the request alive until the fixture goes, so raw pointers in
    // Answers and Seen stay valid and no later request can turn up at the same address.
    fRequests.push_back(request);
    return request;
  }
  // Gives the site's requests in queue order. Items is null for a site without a list, which
  // becomes an empty vector here, so callers need no null check.
  std::vector<IKxSiteRequest*> Queued(const TGUID& ASite) const {
    std::vector<IKxSiteRequest*> result;
    if (const auto* items = fMessenger.Items(ASite))
      for (const auto& item : *items) result.push_back(item->Request().get());
    return result;
  }
  TKxSiteRequestMessenger fMessenger;
  Receiver fReceiver;
  std::vector<Ref<IKxSiteRequest>> fRequests;
};

TEST(SiteRequests, StatusChangesOnlyAsTheRequestLifeAllows) {
  struct Case {
    std::vector<const char*> Steps;
    TKxSiteRequestStatus Final;
  };
  const std::vector<Case> cases = {
      {{}, srsWaiting},
      {{"answer"}, srsAnswered},
      {{"cancel"}, srsCanceled},
      {{"cancel", "answer"}, srsCanceled},
      {{"answer", "cancel"}, srsCanceled},
      {{"answer", "answer"}, srsAnswered},
  };
  for (const Case& c : cases) {
    Ref<IKxSiteRequest> request(static_cast<IKxSiteRequest*>(new TKxCustomSiteRequest));
    // Any step other than "answer" cancels. Cancel is final: it overrides an earlier answer, and
    // an answer that follows it leaves srsCanceled in place.
    for (const char* step : c.Steps) std::string(step) == "answer" ? request->Answer() : request->Cancel();
    EXPECT_EQ(request->GetStatus(), c.Final) << c.Steps.size();
  }
}

TEST(SiteRequests, ValidateRequestCopiesTheSetItIsGiven) {
  Ref<IKxValidateRequest> request(static_cast<IKxValidateRequest*>(new TKxValidateRequest));
  ASSERT_NE(request->GetParams(), nullptr);
  TKxParameters given;
  given.NewFromDataType(dtString, u"_ID")->SetAsString(u"X1");
  request->SetParams(&given);
  // Changing the caller's set after the hand-over tells a copy from a shared pointer: a shared one
  // would read back "changed later" instead of X1.
  given.ParamByName(u"_ID")->SetAsString(u"changed later");
  EXPECT_EQ(request->GetParams()->ParamAsString(u"_ID", u""), u"X1");
  EXPECT_FALSE(request->GetResult());
  request->SetResult(true);
  EXPECT_TRUE(request->GetResult());
  // Setting a result is not answering, so the request is still waiting. Both interfaces must
  // report the same status.
  EXPECT_EQ(request->GetStatus(), srsWaiting);
  EXPECT_EQ(Ref<IKxSiteRequest>(request)->GetStatus(), srsWaiting);
}

TEST_F(MessengerTest, SitesAreKeptByPackedIdentifierAndProceedInAddOrder) {
  Ref<IKxSiteRequest> a1 = Request(), a2 = Request(), b1 = Request();
  // Site B is added before A, yet A's key is expected first: the keys are in the order of their
  // packed text, not of adding.
  fMessenger.Add(a1, cSiteB, 1690, &fReceiver);
  fMessenger.Add(b1, cSiteA, 1700, &fReceiver);
  fMessenger.Add(a2, cSiteB, 1691, &fReceiver);
  const std::vector<String> keys = fMessenger.SiteKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], KRLGuid::Pack(cSiteA));
  EXPECT_EQ(keys[1], KRLGuid::Pack(cSiteB));
  EXPECT_EQ(keys[0].size(), 26u);

  fMessenger.Proceed(cSiteB);
  ASSERT_EQ(fReceiver.Seen.size(), 2u);
  // Each request arrives with the message number it was added under, 1690 for a1 and 1691 for a2.
  EXPECT_EQ(fReceiver.Seen[0], std::make_pair(std::uint32_t{1690}, a1.get()));
  EXPECT_EQ(fReceiver.Seen[1], std::make_pair(std::uint32_t{1691}, a2.get()));
  EXPECT_EQ(a1->GetStatus(), srsAnswered);
  // A list that empties goes; the other site waits.
  EXPECT_EQ(fMessenger.Items(cSiteB), nullptr);
  EXPECT_EQ(Queued(cSiteA), (std::vector<IKxSiteRequest*>{b1.get()}));
}

TEST_F(MessengerTest, KeptRequestsStayAheadOfLaterOnes) {
  Ref<IKxSiteRequest> kept = Request(), done = Request(), later = Request();
  fReceiver.Answers[kept.get()] = Receiver::Keep;
  fMessenger.Add(kept, cSiteA, 1690, &fReceiver);
  fMessenger.Add(done, cSiteA, 1690, &fReceiver);
  fMessenger.Proceed(cSiteA);
  EXPECT_EQ(Queued(cSiteA), (std::vector<IKxSiteRequest*>{kept.get()}));

  fMessenger.Add(later, cSiteA, 1690, &fReceiver);
  fReceiver.Answers[kept.get()] = Receiver::Done;
  // Cleared so that the counts below cover the second walk alone. That walk must begin with the
  // kept request, since the later one was added behind it.
  fReceiver.Seen.clear();
  fMessenger.Proceed(cSiteA);
  ASSERT_EQ(fReceiver.Seen.size(), 2u);
  EXPECT_EQ(fReceiver.Seen[0].second, kept.get());
  EXPECT_EQ(fReceiver.Seen[1].second, later.get());
  EXPECT_EQ(fMessenger.SiteCount(), 0);
}

TEST_F(MessengerTest, AbortIsRaisedAfterTheWalkAndOtherErrorsStopIt) {
  struct Case {
    Receiver::Answer Second;
    bool Abort;  // else another exception
    // Receiver calls during Proceed: 3 for the abort, because the walk goes on past it, and 2 for
    // the failure, because the third request is not reached.
    std::size_t Offered;
    // Requests still queued once Proceed has thrown. An abort with Result 0 drops its request like
    // an answered one, leaving 0; the failure leaves r2 and r3, so 2.
    std::size_t Left;
  };
  // Three requests, the second answered as the case says.
  const std::vector<Case> cases = {
      {Receiver::Abort, true, 3, 0},
      {Receiver::Fail, false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Second));
    fReceiver.Seen.clear();
    Ref<IKxSiteRequest> r1 = Request(), r2 = Request(), r3 = Request();
    fReceiver.Answers[r2.get()] = c.Second;
    for (const auto& r : {r1, r2, r3}) fMessenger.Add(r, cSiteA, 1690, &fReceiver);
    if (c.Abort)
      EXPECT_THROW(fMessenger.Proceed(cSiteA), EAbort);
    else
      EXPECT_THROW(fMessenger.Proceed(cSiteA), EConvertError);
    EXPECT_EQ(fReceiver.Seen.size(), c.Offered);
    EXPECT_EQ(Queued(cSiteA).size(), c.Left);
    // The failing request stays at the head, so another Proceed would offer it again before r3.
    if (c.Left > 0) {
      EXPECT_EQ(Queued(cSiteA)[0], r2.get());
    }
    // The cases share one messenger; leftovers would be offered ahead of the next case's requests
    // and upset its counts.
    fMessenger.Cancel(cSiteA);
  }
}

TEST_F(MessengerTest, AbortingReceiverThatKeepsItsRequestKeepsIt) {
  // Result 1 set before the abort: the request stays.
  class KeepingAborter : public TObject, public TMessageHandler {
   public:
    String ClassName() const override { return u"KeepingAborter"; }
    void Dispatch(TMessage& AMessage) override {
      // Result decides, not the exception: the scripted Abort throws the same EAbort with 0 and
      // loses its request.
      AMessage.Result = 1;
      throw EAbort(SOperationAborted);
    }
  } receiver;
  Ref<IKxSiteRequest> request = Request();
  fMessenger.Add(request, cSiteA, 1690, &receiver);
  EXPECT_THROW(fMessenger.Proceed(cSiteA), EAbort);
  EXPECT_EQ(Queued(cSiteA), (std::vector<IKxSiteRequest*>{request.get()}));
}

TEST_F(MessengerTest, ReceiverWithoutMessageHandlingCountsAsDealtWith) {
  // With no Dispatch to call, nothing can set Result to 1, so the request leaves the queue and the
  // emptied list goes with it.
  TObject plain;
  fMessenger.Add(Request(), cSiteA, 1690, &plain);
  fMessenger.Proceed(cSiteA);
  EXPECT_EQ(fMessenger.SiteCount(), 0);
}

TEST_F(MessengerTest, CancelDropsTheSitesRequestsWithoutTellingThem) {
  Ref<IKxSiteRequest> r1 = Request(), r2 = Request();
  fMessenger.Add(r1, cSiteA, 1690, &fReceiver);
  fMessenger.Add(r2, cSiteB, 1690, &fReceiver);
  fMessenger.Cancel(cSiteA);
  EXPECT_EQ(fMessenger.Items(cSiteA), nullptr);
  // The status is still the initial one, so whoever holds r1 cannot learn from it that it was
  // dropped.
  EXPECT_EQ(r1->GetStatus(), srsWaiting);
  EXPECT_EQ(Queued(cSiteB).size(), 1u);
  // Nothing queued: nothing happens.
  fMessenger.Cancel(cSiteA);
  fMessenger.Proceed(cSiteA);
  EXPECT_TRUE(fReceiver.Seen.empty());
}

TEST_F(MessengerTest, AReceiverThatCancelsItsOwnSiteEndsTheWalk) {
  // The receiver drops its site's queue, the request it is handed included, and then another
  // site's; the walk offers nothing more and leaves the other sites alone.
  class Canceller : public TObject, public TMessageHandler {
   public:
    explicit Canceller(TKxSiteRequestMessenger& AMessenger) : fMessenger(AMessenger) {}
    String ClassName() const override { return u"Canceller"; }
    void Dispatch(TMessage& AMessage) override {
      ++Offered;
      // Removes the very list Proceed is walking, while its first request is still being
      // dispatched. After this returns the walk must not rely on that list or its entries.
      fMessenger.Cancel(cSiteA);
      fMessenger.Cancel(cSiteB);
      // Tried with both results: even 1, which otherwise keeps a request queued, must not bring
      // the canceled list back.
      AMessage.Result = Keep ? 1 : 0;
    }
    int Offered = 0;
    bool Keep = false;

   private:
    TKxSiteRequestMessenger& fMessenger;
  };
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Canceller receiver(fMessenger);
    receiver.Keep = keep;
    Ref<IKxSiteRequest> r1 = Request(), r2 = Request(), r3 = Request(), other = Request();
    for (const auto& r : {r1, r2, r3}) fMessenger.Add(r, cSiteA, 1690, &receiver);
    fMessenger.Add(other, cSiteB, 1690, &fReceiver);
    fMessenger.Add(Request(), cSiteC, 1690, &fReceiver);
    fMessenger.Proceed(cSiteA);
    // Three requests were queued for the site, but only r1 is offered.
    EXPECT_EQ(receiver.Offered, 1);
    EXPECT_EQ(fMessenger.Items(cSiteA), nullptr);
    EXPECT_EQ(fMessenger.Items(cSiteB), nullptr);
    EXPECT_EQ(Queued(cSiteC).size(), 1u);
    EXPECT_EQ(r2->GetStatus(), srsWaiting);
    // Site C's request is left over on purpose; without this the second pass would find 2 there
    // instead of 1.
    fMessenger.Cancel(cSiteC);
  }
}

TEST_F(MessengerTest, TheProcessHasOneMessengerWhileTheUnitIsStarted) {
  InitializeSiteRequestMessanger();
  ASSERT_NE(SiteRequestMessenger(), nullptr);
  // Leaves a request queued, so the teardown is tried on a messenger that is not empty.
  SiteRequestMessenger()->Add(Request(), cSiteA, 1690, &fReceiver);
  FinalizeSiteRequestMessanger();
  EXPECT_EQ(SiteRequestMessenger(), nullptr);
}

}  // namespace SiteRequestMessanger_test
}  // namespace kx::test
