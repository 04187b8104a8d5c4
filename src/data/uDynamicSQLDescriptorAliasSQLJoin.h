// Finds the parent side of a join fragment: in "LEFT JOIN X x ON x.ID = a.X_ID" the joined alias
// is x, so the binding is alias a, field X_ID. A side of the ON comparison holds at most four
// name parts; a fifth, or a parameter without room for its two parts, abandons the scan with an
// empty binding.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKxParseSQLJoinFragment = u"Parse SQL JOIN Fragment: \"%s\"";
inline constexpr StringView SKxParseSQLJoinError = u"Parse SQL JOIN Error.";

struct TKxSQLJoinBindingResult {
  String Alias;
  String FieldName;
};

class IKxSQLJoin {
 public:
  virtual ~IKxSQLJoin() = default;
  // False (and an empty binding) when the fragment could not be parsed.
  virtual bool FindParentBinding(StringView AFragment, TKxSQLJoinBindingResult& ABindingResult) = 0;
};

class TKxSQLJoin : public IKxSQLJoin {
 public:
  bool FindParentBinding(StringView AFragment, TKxSQLJoinBindingResult& ABindingResult) override;
};

}  // namespace kx
