// Backend commands and their replies. A command writes itself into the stream writer on the
// client, is made again from the stream reader by its class name on the service side, runs there
// in an execution context and answers a reply that travels back the same way. Here: the two base
// classes with their class registries, the general commands (empty, batch, nested, under a lock,
// no-operation, session release) and replies (empty, batch, nested, optional, cached, one value),
// and the small records that the commands of the database and the repository carry.
// Choices: a with-lock command removes its registry entry also when its inner command raises, so
// that lock identifier is not blocked for the life of the server; an array read from a message is
// taken item by item, and a negative count raises ETCPError as a corrupt message; writing a nil
// command or reply (a nested child that answered nil) is an assertion failure; a with-lock command
// whose session gives no lock registry raises the interface cast error before anything runs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/Backend.Env.h"
#include "backend/iTCPComm.h"
#include "backend/uBackendContext.h"
#include "core/KxFunctional.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SBackendCmdNotRegistered = u"Backend class name %s not registered.";
inline constexpr StringView SBackendMsgNotRegistered = u"\"%s\" not register on backend messages.";
inline constexpr StringView SBackendBatchNilReply = u"The return value of class \"%s\" is Nil, it must be a child of IMsg.";
inline constexpr StringView SBackendNegativeCount = u"Corrupt backend message: a count of %d items.";

// The failure of a backend command.
KX_EXCEPTION_CLASS(TError, Exception);

class IKxTCPSerialization : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{199F2372-96DC-46A1-8650-2743F452F0AF}");
  virtual void Serialize(IKxTCPWriter* AWriter) = 0;
  virtual void Deserialize(IKxTCPReader* AReader) = 0;
};

class IMsg : public IKxTCPSerialization {
 public:
  KX_INTERFACE(IKxTCPSerialization, "{0611C1A6-0999-4158-8A27-4281384CFDE8}");
  // The names the reply shows to the child commands of a nested command.
  virtual Ref<IEnv> NewEnv() = 0;
};

class ICmd : public IKxTCPSerialization {
 public:
  KX_INTERFACE(IKxTCPSerialization, "{313EE02A-A973-467E-8909-6B5C5FF831F7}");
  virtual Ref<IMsg> Run(const Ref<IContext>& AContext) = 0;
  virtual String GetClassName() = 0;
  virtual bool GetTriggeredByUser() = 0;
};

// The interfaces of the commands and replies below. Command and reply classes implement ICmd or
// IMsg once, shared by their base class and their own interface.
class IEmptyCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{8BD4570E-D4B0-4CD7-9B09-D1BD27769CA7}");
};
class IBatchCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{6F51EF3C-770D-428D-959D-5A6FECD9CDE8}");
  virtual TVec<Ref<ICmd>> GetItems() = 0;
};
class INestedCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{16EAB8E7-2641-4B03-B9C1-637AED865966}");
  virtual String GetVariable() = 0;
  virtual Ref<ICmd> GetParent() = 0;
  virtual Ref<ICmd> GetChild() = 0;
};
class IWithLockCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{B3FD9AA6-B9E6-40DE-9085-33A24B325B1E}");
  virtual String GetLockId() = 0;
  virtual Ref<ICmd> GetCmd() = 0;
};
class INopeCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{81197A27-A204-4301-9C58-EC12690F4B27}");
};
class IReleaseSessionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{70979BB4-DA48-417F-A9B3-83F5E92363AA}");
};
class IEmptyMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{FCFB8034-4D0B-4B01-8621-D13E4E2BF49E}");
};
class IBatchMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{B5F2405F-EF3E-4D87-AA5D-A1D362FDE4CC}");
  virtual TVec<Ref<IMsg>> GetItems() = 0;
};
class INestedMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{1833DCE6-3104-455E-AA88-40AA5557B438}");
  virtual Ref<IMsg> GetParent() = 0;
  virtual Ref<IMsg> GetChild() = 0;
};
class IOptionalMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{4AC3893F-70C0-40EB-AC24-E313E0B64B56}");
  // Nil when the command did not run.
  virtual Ref<IMsg> GetMsg() = 0;
};
class ICachedMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{D50D3254-8E31-475D-85A5-777E01D28ABE}");
  virtual String GetKey() = 0;
};
class IValueMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{A7CFA722-ED60-4ABC-A87F-FB8A0D63BDC5}");
  virtual Variant GetValue() = 0;
};

// Class references: the registered name and the virtual constructor without arguments.
struct TCmdClass {
  StringView Name;
  Ref<ICmd> (*Create)();
};
struct TMsgClass {
  StringView Name;
  Ref<IMsg> (*Create)();
};

// Inside a command or reply class: its name, its class reference and ClassName.
#define KX_BACKEND_CMD_CLASS(Class)                                                                           \
 public:                                                                                                      \
  static constexpr ::kx::StringView StaticClassName = u"" #Class;                                             \
  static ::kx::TCmdClass StaticClass() {                                                                      \
    return {StaticClassName, []() -> ::kx::Ref<::kx::ICmd> { return ::kx::Ref<::kx::ICmd>(::kx::MakeRef<Class>()); }}; \
  }                                                                                                           \
  ::kx::String ClassName() const override { return ::kx::String(StaticClassName); }

#define KX_BACKEND_MSG_CLASS(Class)                                                                           \
 public:                                                                                                      \
  static constexpr ::kx::StringView StaticClassName = u"" #Class;                                             \
  static ::kx::TMsgClass StaticClass() {                                                                      \
    return {StaticClassName, []() -> ::kx::Ref<::kx::IMsg> { return ::kx::Ref<::kx::IMsg>(::kx::MakeRef<Class>()); }}; \
  }                                                                                                           \
  ::kx::String ClassName() const override { return ::kx::String(StaticClassName); }

// The base of all commands.
class TCmd : public TKRLInterfacedObject, public virtual ICmd {
  KX_IMPLEMENTS(TKRLInterfacedObject, ICmd)

 public:
  String ClassName() const override { return u"TCmd"; }

  // Writes nothing and reads nothing; descendants add their fields.
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  String GetClassName() override { return ClassName(); }
  bool GetTriggeredByUser() override { return true; }

  // Each class under its name; a name already registered, in any letter case, keeps its class.
  static void Register(std::initializer_list<TCmdClass> AClasses);
  // The class name, then the command's own fields.
  static void SerializeTo(IKxTCPWriter* AWriter, const Ref<ICmd>& ACmd);
  // The command of the class named first in the message, filled from what follows.
  static Ref<ICmd> DeserializeFrom(IKxTCPReader* AReader);
};

// The base of all replies.
class TMsg : public TKRLInterfacedObject, public virtual IMsg {
  KX_IMPLEMENTS(TKRLInterfacedObject, IMsg)

 public:
  String ClassName() const override { return u"TMsg"; }

  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // The empty environment.
  Ref<IEnv> NewEnv() override;

  static void Register(std::initializer_list<TMsgClass> AClasses);
  static void SerializeTo(IKxTCPWriter* AWriter, const Ref<IMsg>& AMsg);
  static Ref<IMsg> DeserializeFrom(IKxTCPReader* AReader);
};

// ---------------------------------------------------------------------------------------------
// Replies.

class TEmptyMsg : public TMsg, public IEmptyMsg {
  KX_IMPLEMENTS(TMsg, IEmptyMsg)
  KX_BACKEND_MSG_CLASS(TEmptyMsg)

 public:
  static Ref<IEmptyMsg> New();
};

class TBatchMsg : public TMsg, public IBatchMsg {
  KX_IMPLEMENTS(TMsg, IBatchMsg)
  KX_BACKEND_MSG_CLASS(TBatchMsg)

 public:
  static Ref<IBatchMsg> New(TVec<Ref<IMsg>> AItems);
  TVec<Ref<IMsg>> GetItems() override { return fItems; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // Every item's names; a later item's value wins.
  Ref<IEnv> NewEnv() override;

 private:
  TVec<Ref<IMsg>> fItems;
};

class TNestedMsg : public TMsg, public INestedMsg {
  KX_IMPLEMENTS(TMsg, INestedMsg)
  KX_BACKEND_MSG_CLASS(TNestedMsg)

 public:
  static Ref<INestedMsg> New(const Ref<IMsg>& AParent, const Ref<IMsg>& AChild);
  Ref<IMsg> GetParent() override { return fParent; }
  Ref<IMsg> GetChild() override { return fChild; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // The parent's names only.
  Ref<IEnv> NewEnv() override;

 private:
  Ref<IMsg> fParent;
  Ref<IMsg> fChild;
};

class TOptionalMsg : public TMsg, public IOptionalMsg {
  KX_IMPLEMENTS(TMsg, IOptionalMsg)
  KX_BACKEND_MSG_CLASS(TOptionalMsg)

 public:
  static Ref<IOptionalMsg> New(const Ref<IMsg>& AMsg);
  Ref<IMsg> GetMsg() override { return fMsg; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IEnv> NewEnv() override;

 private:
  Ref<IMsg> fMsg;
};

class TCachedMsg : public TMsg, public ICachedMsg {
  KX_IMPLEMENTS(TMsg, ICachedMsg)
  KX_BACKEND_MSG_CLASS(TCachedMsg)

 public:
  static Ref<ICachedMsg> New(const String& AKey);
  String GetKey() override { return fKey; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;

 private:
  String fKey;
};

class TValueMsg : public TMsg, public IValueMsg {
  KX_IMPLEMENTS(TMsg, IValueMsg)
  KX_BACKEND_MSG_CLASS(TValueMsg)

 public:
  static Ref<IValueMsg> New(const Variant& AValue);
  Variant GetValue() override { return fValue; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // The value under the name "Value".
  Ref<IEnv> NewEnv() override;

 private:
  Variant fValue;
};

// ---------------------------------------------------------------------------------------------
// Commands.

class TEmptyCmd : public TCmd, public IEmptyCmd {
  KX_IMPLEMENTS(TCmd, IEmptyCmd)
  KX_BACKEND_CMD_CLASS(TEmptyCmd)

 public:
  static Ref<IEmptyCmd> New();
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TBatchCmd : public TCmd, public IBatchCmd {
  KX_IMPLEMENTS(TCmd, IBatchCmd)
  KX_BACKEND_CMD_CLASS(TBatchCmd)

 public:
  static Ref<IBatchCmd> New(TVec<Ref<ICmd>> AItems);
  TVec<Ref<ICmd>> GetItems() override { return fItems; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // The items in order in the same context; the first failure ends the batch.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TVec<Ref<ICmd>> fItems;
};

class TNestedCmd : public TCmd, public INestedCmd {
  KX_IMPLEMENTS(TCmd, INestedCmd)
  KX_BACKEND_CMD_CLASS(TNestedCmd)

 public:
  static Ref<INestedCmd> New(const String& AVariable, const Ref<ICmd>& AParent, const Ref<ICmd>& AChild);
  String GetVariable() override { return fVariable; }
  Ref<ICmd> GetParent() override { return fParent; }
  Ref<ICmd> GetChild() override { return fChild; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // The child sees the parent reply's names under "<Variable>."; an empty or cached parent
  // reply is the answer and the child does not run.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  String fVariable;
  Ref<ICmd> fParent;
  Ref<ICmd> fChild;
};

class TWithLockCmd : public TCmd, public IWithLockCmd {
  KX_IMPLEMENTS(TCmd, IWithLockCmd)
  KX_BACKEND_CMD_CLASS(TWithLockCmd)

 public:
  static Ref<IWithLockCmd> New(const String& ALockId, const Ref<ICmd>& ACmd);
  String GetLockId() override { return fLockId; }
  Ref<ICmd> GetCmd() override { return fCmd; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // Runs the command only while no one else holds LockId in the server's lock registry; answers
  // an optional reply, without one when the lock was taken.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  String fLockId;
  Ref<ICmd> fCmd;
};

class TNopeCmd : public TCmd, public INopeCmd {
  KX_IMPLEMENTS(TCmd, INopeCmd)
  KX_BACKEND_CMD_CLASS(TNopeCmd)

 public:
  static Ref<INopeCmd> New();
  // Touches the session's database only.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TReleaseSessionCmd : public TCmd, public IReleaseSessionCmd {
  KX_IMPLEMENTS(TCmd, IReleaseSessionCmd)
  KX_BACKEND_CMD_CLASS(TReleaseSessionCmd)

 public:
  static Ref<IReleaseSessionCmd> New();
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

// ---------------------------------------------------------------------------------------------
// Records that commands carry.

// An optional value on the wire: Boolean present, then the value only when present.
struct TMaybeHelper {
  TMaybeHelper() = delete;
  template <typename T, typename FWrite>
  static void Serialize(IKxTCPWriter* AWriter, const TMaybe<T>& AValue, FWrite&& AWriteItem) {
    AWriter->WriteBoolean(AValue.IsJust());
    if (AValue.IsJust()) AWriteItem(AWriter, AValue.fValue);
  }
  template <typename FRead>
  static auto Deserialize(IKxTCPReader* AReader, FRead&& AReadItem) -> TMaybe<decltype(AReadItem(AReader))> {
    using T = decltype(AReadItem(AReader));
    if (!AReader->ReadBoolean()) return TMaybe<T>();
    return TMaybe<T>::Create(false, AReadItem(AReader));
  }
};

// An array's count as read from a message; a negative count raises ETCPError.
std::int32_t ReadItemCount(IKxTCPReader* AReader);

struct TReposValueItem {
  String Name;
  Variant Value;

  static TReposValueItem Create(const String& AName, const Variant& AValue);
  static void SerializeTo(IKxTCPWriter* AWriter, const TReposValueItem& AItem);
  static TReposValueItem DeserializeFrom(IKxTCPReader* AReader);
};

struct TReposKeyItem {
  String Key;
  std::vector<TReposValueItem> Values;

  static TReposKeyItem Create(const String& AKey, std::vector<TReposValueItem> AValues);
  void Serialize(IKxTCPWriter* AWriter) const;
  void Deserialize(IKxTCPReader* AReader);
  static void SerializeTo(IKxTCPWriter* AWriter, const TReposKeyItem& AItem);
  static TReposKeyItem DeserializeFrom(IKxTCPReader* AReader);
};

// Which session of the server a call belongs to, and how the client connects.
struct TSessionConnectionItem {
  TGUID SessionID;
  TGUID ID;
  bool ServiceMode = false;
  String Passphrase;
  String ClientIdentifier;
  bool IsSupporting = false;

  // SessionID is a new random GUID.
  static TSessionConnectionItem Create(const TGUID& AID, bool AServiceMode, const String& APassphrase,
                                       const String& AClientIdentifier, bool AIsSupporting);
  void Serialize(IKxTCPWriter* AWriter) const;
  void Deserialize(IKxTCPReader* AReader);
  static void SerializeTo(IKxTCPWriter* AWriter, const TSessionConnectionItem& AItem);
  static TSessionConnectionItem DeserializeFrom(IKxTCPReader* AReader);
};

// An open SQL command that a session keeps for reading further.
struct THoldSQLCommand {
  TGUID PersistClassId;
  std::int32_t Code = 0;
  TMaybe<String> ObjId;
  TSQLCommandPair SQLCommand;

  static THoldSQLCommand Create(const TGUID& APersistClassId, std::int32_t ACode, const TMaybe<String>& AObjId,
                                const TSQLCommandPair& ASQLCommand);
};

// ---------------------------------------------------------------------------------------------
// Operations: a command with the function that decodes its reply. Building an operation runs
// nothing; the decoder runs when the reply arrives. Copies share the command and the decoder.

template <typename T>
struct TOp {
  Ref<ICmd> fCmd;
  TFuncRef<Ref<IMsg>, T> fHandle;

  static TOp Create(Ref<ICmd> ACmd, TFuncRef<Ref<IMsg>, T> AHandle) {
    TOp op;
    op.fCmd = std::move(ACmd);
    op.fHandle = std::move(AHandle);
    return op;
  }
};

// The reply of a nested operation: nothing for an empty reply, only the key for a cached one,
// the parent and the child otherwise.
template <typename P, typename C>
struct TNestedResult {
  TMaybe<String> fKey;
  TMaybe<P> fParent;
  TMaybe<C> fChild;

  static TNestedResult Create(TMaybe<String> AKey, TMaybe<P> AParent, TMaybe<C> AChild) {
    TNestedResult r;
    r.fKey = std::move(AKey);
    r.fParent = std::move(AParent);
    r.fChild = std::move(AChild);
    return r;
  }
};

namespace backend_detail {
inline constexpr StringView kOpsUnit = u"Backend.Types";
// A reply of the wrong kind is a programming error of whoever built the operation.
template <typename I>
Ref<I> ReplyAs(const Ref<IMsg>& AMsg, int ALine) {
  Ref<I> out;
  if (!Supports<I>(AMsg, out)) AssertionFailure(StringView(), kOpsUnit, ALine);
  return out;
}
}  // namespace backend_detail

struct Op {
  Op() = delete;

  // The command alone; its reply is not looked at.
  static TOp<TVoid> FromCmd(const Ref<ICmd>& ACmd) {
    return TOp<TVoid>::Create(ACmd, [](Ref<IMsg>) { return TVoid{}; });
  }

  template <typename A, typename F>
  static auto Map(const TOp<A>& AOp, F AFunc) -> TOp<std::decay_t<decltype(AFunc(std::declval<A>()))>> {
    using B = std::decay_t<decltype(AFunc(std::declval<A>()))>;
    auto handle = AOp.fHandle;
    return TOp<B>::Create(AOp.fCmd, [handle, AFunc](Ref<IMsg> AMsg) -> B { return AFunc(handle(std::move(AMsg))); });
  }

  // Both commands in one batch; the reply's items 0 and 1 are decoded, further items ignored.
  template <typename A, typename B, typename F>
  static auto Map(const TOp<A>& AFirst, const TOp<B>& ASecond, F AFunc)
      -> TOp<std::decay_t<decltype(AFunc(std::declval<A>(), std::declval<B>()))>> {
    using C = std::decay_t<decltype(AFunc(std::declval<A>(), std::declval<B>()))>;
    auto first = AFirst.fHandle;
    auto second = ASecond.fHandle;
    return TOp<C>::Create(Ref<ICmd>(TBatchCmd::New(TVec<Ref<ICmd>>::FromArray({AFirst.fCmd, ASecond.fCmd}))),
                          [first, second, AFunc](Ref<IMsg> AMsg) -> C {
                            const auto items = backend_detail::ReplyAs<IBatchMsg>(AMsg, __LINE__)->GetItems();
                            auto a = first(items.GetItem(0));
                            auto b = second(items.GetItem(1));
                            return AFunc(std::move(a), std::move(b));
                          });
  }

  template <typename A, typename B>
  static TOp<TPair<A, B>> Zip(const TOp<A>& AFirst, const TOp<B>& ASecond) {
    return Map(AFirst, ASecond, [](A a, B b) { return TPair<A, B>::Create(std::move(a), std::move(b)); });
  }

  // All commands in one batch, in order; item i of the reply is decoded by operation i.
  template <typename A>
  static TOp<TVec<A>> Join(const TVec<TOp<A>>& AOps) {
    std::vector<Ref<ICmd>> cmds;
    std::vector<TFuncRef<Ref<IMsg>, A>> handles;
    cmds.reserve(static_cast<std::size_t>(AOps.GetCount()));
    handles.reserve(static_cast<std::size_t>(AOps.GetCount()));
    for (const auto& op : AOps) {
      cmds.push_back(op.fCmd);
      handles.push_back(op.fHandle);
    }
    auto decoders = TVec<TFuncRef<Ref<IMsg>, A>>::Create(std::move(handles));
    return TOp<TVec<A>>::Create(Ref<ICmd>(TBatchCmd::New(TVec<Ref<ICmd>>::Create(std::move(cmds)))),
                                [decoders](Ref<IMsg> AMsg) -> TVec<A> {
                                  const auto items = backend_detail::ReplyAs<IBatchMsg>(AMsg, __LINE__)->GetItems();
                                  Assert(items.GetCount() == decoders.GetCount(), backend_detail::kOpsUnit, __LINE__);
                                  std::vector<A> out;
                                  out.reserve(static_cast<std::size_t>(items.GetCount()));
                                  for (int i = 0; i < items.GetCount(); ++i) out.push_back(decoders[i](items[i]));
                                  return TVec<A>::Create(std::move(out));
                                });
  }

  // The operations the function gives for the items, joined in order.
  template <typename T, typename F>
  static auto Join(const TVec<T>& AItems, F AFunc) -> TOp<TVec<decltype(AFunc(std::declval<const T&>()).fHandle(nullptr))>> {
    return Join(Vec::Map(AItems, AFunc));
  }

  // The child command sees the parent's reply under AVariable; an empty or cached parent reply
  // ends the command there.
  template <typename P, typename C>
  static TOp<TNestedResult<P, C>> Nested(const String& AVariable, const TOp<P>& AParent, const TOp<C>& AChild) {
    auto parent = AParent.fHandle;
    auto child = AChild.fHandle;
    return TOp<TNestedResult<P, C>>::Create(
        Ref<ICmd>(TNestedCmd::New(AVariable, AParent.fCmd, AChild.fCmd)),
        [parent, child](Ref<IMsg> AMsg) -> TNestedResult<P, C> {
          if (Supports<IEmptyMsg>(AMsg)) return TNestedResult<P, C>{};
          Ref<ICachedMsg> cached;
          if (Supports<ICachedMsg>(AMsg, cached))
            return TNestedResult<P, C>::Create(Maybe::Just(cached->GetKey()), TMaybe<P>(), TMaybe<C>());
          const auto nested = backend_detail::ReplyAs<INestedMsg>(AMsg, __LINE__);
          auto p = parent(nested->GetParent());
          auto c = child(nested->GetChild());
          return TNestedResult<P, C>::Create(TMaybe<String>(), Maybe::Just(std::move(p)), Maybe::Just(std::move(c)));
        });
  }

  // Still decodes, so a failing decoder surfaces; the value is dropped.
  template <typename A>
  static TOp<TVoid> Void(const TOp<A>& AOp) {
    auto handle = AOp.fHandle;
    return TOp<TVoid>::Create(AOp.fCmd, [handle](Ref<IMsg> AMsg) {
      (void)handle(std::move(AMsg));
      return TVoid{};
    });
  }
};

// The unit's start registers its commands and replies; its end frees both registries.
void InitializeBackendTypes();
void FinalizeBackendTypes();

}  // namespace kx
