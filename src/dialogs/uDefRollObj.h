// The repository descriptor of a default roll: a roll whose entries live in the shared table
// DefRollData, one business-object class per roll. Saving the descriptor also writes the
// dynamic SQL that lists the roll's entries, its program point and the relation between them;
// deleting it removes them again.
//
// Choices: clearing also resets the site's default page and position, so a cleared descriptor
// never writes the page and position of the roll it held before.
#pragma once

#include <cstdint>

#include "backend/uRepObj.h"

namespace kx {

inline constexpr std::int32_t KxDefRollDescriptorId = 82;
inline constexpr StringView SKxDefRollsKey = u"\\DEFROLLS";
inline constexpr StringView SDefRollMainSQL = u"SELECT {LIMIT} {FIELDS} FROM DefRollData A\r\n{JOIN}\r\n{WHERE}\r\n{ORDERBY}";
inline constexpr StringView SDefRollClassCaption = u"Třída objektu";
inline constexpr StringView SDefRollCodeLabel = u"Kód";
inline constexpr StringView SDefRollNameLabel = u"Názov";

class TKxDefRollDescriptor : public TKxPersistCustomDescriptor {
  KX_DESCRIPTOR_CLASS(TKxDefRollDescriptor, TKxPersistCustomDescriptor)

 public:
  using TKxPersistCustomDescriptor::TKxPersistCustomDescriptor;

  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
  // Writes the descriptor, then its dynamic SQL, program point and relation.
  void Flush() override;
  std::int32_t GetVersion() override { return 4; }
  String GetDescriptorKey() override { return String(SKxDefRollsKey); }
  void ClearData() override;
  // Removes the relation, the program point and the dynamic SQL, then the descriptor itself.
  bool Delete();

  String BOCLSIDPacked() const;
  String SiteCLSIDPacked() const;
  String DynSQLIDPacked() const;
  String ProgPointIDPacked() const;
  String BitmapIDPacked() const;

  bool System = false;
  String BOName;
  String BOUserName;
  String DynSQLName;
  String SiteUserDescription;
  String RollUserName;
  String SiteUserName;
  String ProgPointName;
  String RollName;
  String SiteName;
  String SiteDefaultPage;
  std::int32_t SiteDefaultPosition = 0;
  TGUID BOCLSID{};
  TGUID SiteCLSID{};
  TGUID ProgPointID{};
  TGUID DynSQLID{};
  TGUID BitmapID{};
  bool HideSystemFields = false;
  String SiteDefaultPath;
  String BOWebAPICollectionName;

 private:
  void WriteDynamicSQL();
  void WriteProgPoint();
  void WriteRelation();
};

void InitializeDefRollObj();

}  // namespace kx
