// The marshaller: objects that save themselves into binary data-tree nodes under a class ID and
// are made again from such nodes by the factories registered with the one marshaller, and the
// table form in which a data set or an SQLite table is written into a data tree and read back.
//
// Choices made here where the behaviour is left open:
// - A class reference is a TKxSerializableObjectClassInfo record (name, parent, virtual
//   constructor and the two class-level operations) that each class declares with
//   KX_SERIALIZABLE_CLASS; a class with class-level operations of its own fills in its record.
// - A C++ constructor cannot reach a descendant's DoClear, so the virtual constructor and the
//   classes' New run Clear right after construction; constructors leave their fields cleared.
// - GlobalMarshal() outside start-up and shutdown raises EAssertionFailed.
// - The data-set forms work on the platform's TDataSet, which the framework's data sets descend
//   from. A data set that SaveDataSet had to open stays open.
// Sound behaviour where the original was not:
// - LoadDataSet empties an open data set by deleting its records, with no Post after the last
//   delete (no record is being edited then, and the Post would fail); it appends and posts each
//   row on its own, so an empty "Rows" adds no blank record and a row without values is kept.
//   A stored field type outside the platform's list becomes ftUnknown.
// - SaveDataSet goes back to its remembered record only when it had one (an empty data set has
//   no bookmark).
// - Column names taken from a tree are quoted in the SQL that LoadSQLite3Table writes, and a name
//   that is no plain identifier gets a numbered parameter instead of ":" + name.
// - Integer column values beyond 32 bits are saved as Int64, and integer columns are bound from
//   the 64-bit value, so large integers survive a round trip.
// - A row of LoadSQLite3Table binds at most one value per column, and columns the row leaves out
//   are bound as NULL instead of keeping the previous row's values.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/KxStrings.h"
#include "persist/SQLite3DB.h"
#include "persist/uDataTree.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKxMarshalUnit = u"base/lib/Core/uMarshal";
inline constexpr StringView SKxMarshalCannotCreateObject = u"Nepodarilo sa vytvoriť objekt triedy \"%s\".";

KX_EXCEPTION_CLASS(EKxMarshal, Exception);

class IKxSerializable : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7660D463-02B1-45BE-8770-E1C5E3EC1232}");
  virtual String GetClassID() = 0;
  virtual String GetClassDisplayName() = 0;
  virtual String GetDisplayName() = 0;
  virtual void Load(const Ref<IKxDataTreeNode>& AData) = 0;
  virtual void Save(const Ref<IKxDataTreeNode>& AData) = 0;
  virtual void Clear() = 0;
  virtual bool SameAs(const Ref<IKxSerializable>& AObject) = 0;
};

class IKxSerializableFactory : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{CDD5D36F-5F87-4691-9ADB-A760B411DC5A}");
  // Nil for a class ID the factory does not know.
  virtual Ref<IKxSerializable> CreateObject(StringView AClassID) = 0;
  // Empty for a class ID the factory does not know.
  virtual String GetClassDisplayName(StringView AClassID) = 0;
};

class TKxSerializableObject;

// A class reference: the class's name, its parent, its virtual constructor (nil for a class that
// cannot be made) and its class-level operations, which receive the class they are called on.
struct TKxSerializableObjectClassInfo {
  StringView Name;
  const TKxSerializableObjectClassInfo* Parent;
  Ref<IKxSerializable> (*Create)();
  String (*DoGetClassID)(const TKxSerializableObjectClassInfo& AClass);
  String (*DoGetClassDisplayName)(const TKxSerializableObjectClassInfo& AClass);

  String ClassID() const { return DoGetClassID(*this); }
  String ClassDisplayName() const { return DoGetClassDisplayName(*this); }
  // A new, cleared object of this class.
  Ref<IKxSerializable> NewObject() const;
};
using TKxSerializableObjectClass = const TKxSerializableObjectClassInfo*;

class TKxSerializableObject : public TInterfacedObject, public virtual IKxSerializable {
  KX_IMPLEMENTS(TInterfacedObject, IKxSerializable)
 public:
  static const TKxSerializableObjectClassInfo& StaticClass();
  virtual TKxSerializableObjectClass ClassType() const { return &StaticClass(); }
  String ClassName() const override { return String(ClassType()->Name); }

  // The class-level defaults: the class name without its first three characters, and the class ID.
  static String DefaultClassID(const TKxSerializableObjectClassInfo& AClass);
  static String DefaultClassDisplayName(const TKxSerializableObjectClassInfo& AClass);

  // A new T, cleared as every serializable object starts.
  template <typename T>
  static Ref<T> NewCleared() {
    Ref<T> object = MakeRef<T>();
    object->Clear();
    return object;
  }

  String GetClassID() override { return ClassType()->ClassID(); }
  String GetClassDisplayName() override { return ClassType()->ClassDisplayName(); }
  String GetDisplayName() override { return GetClassDisplayName(); }
  // Clears, then reads AData when it is given; Loading holds meanwhile, also when reading fails.
  void Load(const Ref<IKxDataTreeNode>& AData) override;
  void Save(const Ref<IKxDataTreeNode>& AData) override;
  void Clear() override { DoClear(); }
  // False for nil and for another class ID (compared exactly) without asking DoSameAs.
  bool SameAs(const Ref<IKxSerializable>& AObject) override;

  bool Loading() const { return fLoading; }

 protected:
  virtual void DoLoad(const Ref<IKxDataTreeNode>& AData) = 0;
  virtual void DoSave(const Ref<IKxDataTreeNode>& AData) = 0;
  virtual void DoClear() = 0;
  virtual bool DoSameAs(const Ref<IKxSerializable>&) { return false; }

 private:
  bool fLoading = false;
};

namespace detail {
template <typename T>
constexpr Ref<IKxSerializable> (*SerializableConstructor())() {
  if constexpr (std::is_abstract_v<T>) {
    return nullptr;
  } else {
    return []() -> Ref<IKxSerializable> { return TKxSerializableObject::NewCleared<T>(); };
  }
}
}  // namespace detail

// Declares a serializable class: its class reference with the default class-level operations.
#define KX_SERIALIZABLE_CLASS(Class, ParentClass)                                                             \
 public:                                                                                                      \
  static const ::kx::TKxSerializableObjectClassInfo& StaticClass() {                                          \
    static const ::kx::TKxSerializableObjectClassInfo info{                                                   \
        u"" #Class, &ParentClass::StaticClass(), ::kx::detail::SerializableConstructor<Class>(),              \
        &::kx::TKxSerializableObject::DefaultClassID, &::kx::TKxSerializableObject::DefaultClassDisplayName}; \
    return info;                                                                                              \
  }                                                                                                           \
  ::kx::TKxSerializableObjectClass ClassType() const override { return &StaticClass(); }                      \
                                                                                                              \
 private:

// Makes registered classes by class ID; IDs are looked up without regard to case.
class TKxSerializableObjectFactory : public TInterfacedObject, public IKxSerializableFactory {
  KX_IMPLEMENTS(TInterfacedObject, IKxSerializableFactory)
 public:
  TKxSerializableObjectFactory();
  String ClassName() const override { return u"TKxSerializableObjectFactory"; }

  void RegisterClass(TKxSerializableObjectClass AClass);
  // A class that is not registered is ignored.
  void UnregisterClass(TKxSerializableObjectClass AClass);
  Ref<IKxSerializable> CreateObject(StringView AClassID) override;
  String GetClassDisplayName(StringView AClassID) override;

 private:
  Ref<IKxStrings<TKxSerializableObjectClass>> fClasses;
};

class TKxMarshal {
 public:
  TKxMarshal() = default;
  TKxMarshal(const TKxMarshal&) = delete;
  TKxMarshal& operator=(const TKxMarshal&) = delete;

  // A factory registered twice is asked twice.
  void RegisterFactory(const Ref<IKxSerializableFactory>& AFactory);
  // Removes the first registration of the factory.
  void UnregisterFactory(const Ref<IKxSerializableFactory>& AFactory);
  // The first object a factory makes, in registration order; EKxMarshal when none does.
  Ref<IKxSerializable> CreateObject(StringView AClassID);
  String GetClassDisplayName(StringView AClassID);

  // A new child AName of AData holding the object; nothing for nil.
  void Save(const Ref<IKxDataTreeNode>& AData, StringView AName, const Ref<IKxSerializable>& AObject);
  // The object's "ClassID" attribute and content in AData itself.
  void Save(const Ref<IKxDataTreeNode>& AData, const Ref<IKxSerializable>& AObject);
  // The object in the first child AName of AData; nil when there is no such child.
  Ref<IKxSerializable> Load(const Ref<IKxDataTreeNode>& AData, StringView AName);
  // The object in AData itself; nil for nil.
  Ref<IKxSerializable> Load(const Ref<IKxDataTreeNode>& AData);
  // A new object of the class the object's class ID names, with its saved content.
  Ref<IKxSerializable> CloneObject(const Ref<IKxSerializable>& AObject);

  void SaveDataSet(const Ref<IKxDataTreeNode>& AData, StringView AName, TDataSet* ADataSet);
  void LoadDataSet(const Ref<IKxDataTreeNode>& AData, StringView AName, TDataSet* ADataSet);
  // A table without rows writes nothing.
  void SaveSQLite3Table(const Ref<IKxDataTreeNode>& AData, StringView AName, TSQLite3Database* ADatabase,
                        StringView ATableName);
  // Creates the table ATableName and inserts the rows.
  void LoadSQLite3Table(const Ref<IKxDataTreeNode>& AData, StringView AName, TSQLite3Database* ADatabase,
                        StringView ATableName);

 private:
  std::vector<Ref<IKxSerializableFactory>> fFactories;
};

// The one marshaller, from InitializeKxMarshal to FinalizeKxMarshal.
TKxMarshal& GlobalMarshal();
void InitializeKxMarshal();
void FinalizeKxMarshal();

}  // namespace kx
