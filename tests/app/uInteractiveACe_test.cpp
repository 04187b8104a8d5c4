/*
 * Takes one service through its states: not interactive when just created, interactive once
 * registered, and refusing windows after SetToNonInteractive. The refusal text comes from the form
 * if one is passed, otherwise it is built around the given class name.
 */
#include "app/uInteractiveACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace kx {
namespace {

class TForm : public TInterfacedObject, public IKxCannotShowFormErrorMessage {
  KX_IMPLEMENTS(TInterfacedObject, IKxCannotShowFormErrorMessage)
 public:
  String GetErrorMessage() override { return u"Formulár sa nedá zobraziť."; }
};

class Interactive : public ConfigFixture {};

TEST_F(Interactive, AWindowIsRefusedOnlyAfterTheProcessTurnsNonInteractive) {
  auto created = MakeRef<TKxInteractiveACe>();
  EXPECT_FALSE(created->GetIsInteractive()) << "interactive from its initialisation on";
  Ref<IKxInteractiveACe> interactive = Registered<IKxInteractiveACe>(created);
  auto form = MakeRef<TForm>();
  EXPECT_TRUE(interactive->GetIsInteractive());
  EXPECT_NO_THROW(interactive->CheckCanShowWindow(u"TfrmX", nullptr));
  EXPECT_NO_THROW(interactive->CheckCanShowWindow(u"TfrmX", form.get()));

  EXPECT_FALSE(interactive->GetSuppressMessages());
  // Left on for the rest of the test, so the refusals below have to be raised even while messages
  // are suppressed.
  interactive->SetSuppressMessages(true);
  EXPECT_TRUE(interactive->GetSuppressMessages());

  interactive->SetToNonInteractive();
  EXPECT_FALSE(interactive->GetIsInteractive());
  const struct {
    IKxCannotShowFormErrorMessage* form;
    const char16_t* message;
  } cases[] = {{nullptr, u"Okno TfrmX nie je možné modálne zobraziť"}, {form.get(), u"Formulár sa nedá zobraziť."}};
  for (const auto& c : cases) {
    try {
      interactive->CheckCanShowWindow(u"TfrmX", c.form);
      // Without this, a call that returned normally would pass unnoticed.
      ADD_FAILURE();
    } catch (const ECannotShowWindow& E) {
      EXPECT_EQ(E.Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace kx
