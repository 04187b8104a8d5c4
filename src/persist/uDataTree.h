// The binary data tree: a small in-memory tree of named, typed values with ordered attributes
// and children, saved to and loaded from the object stream's value encoding. Callers hold
// counted handles; the tree lives until its last handle goes.
//
// Choices made here where the behaviour is left open:
// - Deleting a node or attribute frees every record no handle points at; a record some handle
//   still points at is unlinked and kept until that handle goes, and using such a handle raises
//   EAssertionFailed (line 2570 of the unit) instead of touching freed memory.
// - The root node has no parent: AddNode on it raises EAssertionFailed, Delete on it clears it
//   (name, value, attributes and children), First and Last give the root itself.
// - A byte count of a data value read from a stream is checked against the bytes left first:
//   a negative or too large count raises "Stream read error".
#pragma once

#include <cstdint>
#include <vector>

#include "persist/uKxObjectStream.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKxBinaryDataType : std::uint8_t {
  bdtInteger = 0,
  bdtInt64 = 1,
  bdtFloat = 2,
  bdtBoolean = 3,
  bdtString = 4,
  bdtGUID = 5,
  bdtData = 6
};

class IKxDataTreeAttribute : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7993D443-3E9A-4B90-9E0A-0092A56FC444}");
  virtual String GetName() = 0;
  virtual std::int32_t GetAsInteger() = 0;
  virtual std::int64_t GetAsInt64() = 0;
  virtual double GetAsFloat() = 0;
  virtual bool GetAsBoolean() = 0;
  virtual String GetAsString() = 0;
  virtual TGUID GetAsGUID() = 0;
  virtual Ref<IKxDataTreeAttribute> GetNext() = 0;
  virtual Ref<IKxDataTreeAttribute> GetPrev() = 0;
  virtual Ref<IKxDataTreeAttribute> GetFirst() = 0;
  virtual Ref<IKxDataTreeAttribute> GetLast() = 0;
  virtual void SetName(StringView AValue) = 0;
  virtual void SetAsInteger(std::int32_t AValue) = 0;
  virtual void SetAsInt64(std::int64_t AValue) = 0;
  virtual void SetAsFloat(double AValue) = 0;
  virtual void SetAsBoolean(bool AValue) = 0;
  virtual void SetAsString(StringView AValue) = 0;
  virtual void SetAsGUID(const TGUID& AValue) = 0;
  virtual Ref<IKxDataTreeAttribute> Add(StringView AName) = 0;
  virtual void Delete() = 0;
};

class IKxDataTreeNode : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{63E5D01C-A3E4-4B12-954C-E9F9FFA6AB25}");
  virtual String GetTreeID() = 0;
  virtual String GetName() = 0;
  virtual std::int32_t GetAsInteger() = 0;
  virtual std::int64_t GetAsInt64() = 0;
  virtual double GetAsFloat() = 0;
  virtual bool GetAsBoolean() = 0;
  virtual String GetAsString() = 0;
  virtual TBytes GetAsData() = 0;
  virtual TGUID GetAsGUID() = 0;
  virtual std::uint8_t GetAsEnum() = 0;
  virtual Ref<IKxDataTreeNode> GetRoot() = 0;
  virtual Ref<IKxDataTreeNode> GetParent() = 0;
  virtual Ref<IKxDataTreeNode> GetNext() = 0;
  virtual Ref<IKxDataTreeNode> GetPrev() = 0;
  virtual Ref<IKxDataTreeNode> GetFirst() = 0;
  virtual Ref<IKxDataTreeNode> GetLast() = 0;
  virtual Ref<IKxDataTreeNode> GetFirstChild() = 0;
  virtual Ref<IKxDataTreeNode> GetLastChild() = 0;
  virtual Ref<IKxDataTreeNode> GetChild(StringView AName) = 0;
  virtual Ref<IKxDataTreeAttribute> GetFirstAttribute() = 0;
  virtual Ref<IKxDataTreeAttribute> GetLastAttribute() = 0;
  virtual Ref<IKxDataTreeAttribute> GetAttribute(StringView AName) = 0;
  virtual void SetTreeID(StringView AValue) = 0;
  virtual void SetName(StringView AValue) = 0;
  virtual void SetAsInteger(std::int32_t AValue) = 0;
  virtual void SetAsInt64(std::int64_t AValue) = 0;
  virtual void SetAsFloat(double AValue) = 0;
  virtual void SetAsBoolean(bool AValue) = 0;
  virtual void SetAsString(StringView AValue) = 0;
  virtual void SetAsData(const TBytes& AValue) = 0;
  virtual void SetAsGUID(const TGUID& AValue) = 0;
  virtual void SetAsEnum(std::uint8_t AValue) = 0;
  virtual void AddExtension(const Ref<IInterface>& AExtension) = 0;
  virtual void RemoveExtension(const Ref<IInterface>& AExtension) = 0;
  virtual Ref<IKxDataTreeNode> AddNode(StringView AName) = 0;
  virtual void Delete() = 0;
  virtual Ref<IKxDataTreeNode> AddChild(StringView AName) = 0;
  virtual void DeleteChild(StringView AName) = 0;
  virtual void DeleteChildren() = 0;
  virtual Ref<IKxDataTreeAttribute> AddAttribute(StringView AName) = 0;
  virtual void DeleteAttribute(StringView AName) = 0;
  virtual void DeleteAttributes() = 0;
  virtual void LoadFromStream(TStream& AStream) = 0;
  virtual void SaveToStream(TStream& AStream) = 0;
  virtual void LoadFromFile(StringView AFileName) = 0;
  virtual void SaveToFile(StringView AFileName) = 0;
  virtual String GetPreviewString() = 0;
  virtual void Assign(const Ref<IKxDataTreeNode>& AFrom) = 0;
  virtual void WriteInteger(StringView AName, std::int32_t AValue, std::int32_t ADefault) = 0;
  virtual void WriteInt64(StringView AName, std::int64_t AValue, std::int64_t ADefault) = 0;
  virtual void WriteFloat(StringView AName, double AValue, double ADefault) = 0;
  virtual void WriteBoolean(StringView AName, bool AValue, bool ADefault) = 0;
  virtual void WriteString(StringView AName, StringView AValue, StringView ADefault) = 0;
  virtual void WriteData(StringView AName, const TBytes& AValue) = 0;
  virtual void WriteGUID(StringView AName, const TGUID& AValue) = 0;
  virtual void WriteEnum(StringView AName, std::uint8_t AValue, const std::vector<String>& AValueNames) = 0;
  virtual void WriteSet(StringView AName, std::uint8_t AValue) = 0;
  virtual std::int32_t ReadInteger(StringView AName, std::int32_t ADefault) = 0;
  virtual std::int64_t ReadInt64(StringView AName, std::int64_t ADefault) = 0;
  virtual double ReadFloat(StringView AName, double ADefault) = 0;
  virtual bool ReadBoolean(StringView AName, bool ADefault) = 0;
  virtual String ReadString(StringView AName, StringView ADefault) = 0;
  virtual TBytes ReadData(StringView AName) = 0;
  virtual TGUID ReadGUID(StringView AName) = 0;
  virtual std::uint8_t ReadEnum(StringView AName, const std::vector<String>& AValueNames) = 0;
  virtual std::uint8_t ReadSet(StringView AName) = 0;
  virtual void WriteIntegerAttribute(StringView AName, std::int32_t AValue, std::int32_t ADefault) = 0;
  virtual void WriteInt64Attribute(StringView AName, std::int64_t AValue, std::int64_t ADefault) = 0;
  virtual void WriteFloatAttribute(StringView AName, double AValue, double ADefault) = 0;
  virtual void WriteBooleanAttribute(StringView AName, bool AValue, bool ADefault) = 0;
  virtual void WriteStringAttribute(StringView AName, StringView AValue, StringView ADefault) = 0;
  virtual void WriteGUIDAttribute(StringView AName, const TGUID& AValue) = 0;
  virtual void WriteEnumAttribute(StringView AName, std::uint8_t AValue, const std::vector<String>& AValueNames) = 0;
  virtual std::int32_t ReadIntegerAttribute(StringView AName, std::int32_t ADefault) = 0;
  virtual std::int64_t ReadInt64Attribute(StringView AName, std::int64_t ADefault) = 0;
  virtual double ReadFloatAttribute(StringView AName, double ADefault) = 0;
  virtual bool ReadBooleanAttribute(StringView AName, bool ADefault) = 0;
  virtual String ReadStringAttribute(StringView AName, StringView ADefault) = 0;
  virtual TGUID ReadGUIDAttribute(StringView AName) = 0;
  virtual std::uint8_t ReadEnumAttribute(StringView AName, const std::vector<String>& AValueNames) = 0;
};

class IKxBinaryDataTreeNode : public IKxDataTreeNode {
 public:
  KX_INTERFACE(IKxDataTreeNode, "{848EAD6C-23F0-42F7-BBEF-32067C09DA01}");
  virtual void LoadFromReader(TKxReaderDcc& R) = 0;
  virtual void SaveToWriter(TKxWriterDcc& W) = 0;
};

// A new tree: empty TreeID, one root node with an empty name and the Integer 0.
Ref<IKxDataTreeNode> NewBinaryDataTree();

}  // namespace kx
