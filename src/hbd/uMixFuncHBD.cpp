#include "hbd/uMixFuncHBD.h"

#include "core/iKRLFileUtils.h"
#include "core/uCoreFunc.h"

namespace kx {

bool CFxHBDUtil::ExistsDefaultImportFileName(const TKxParameters& AHBDParams, StringView AImportPathParamName,
                                             String& ADefaultImportFileName) {
  if (!AHBDParams.ParamExist(u"SupportDefaultImportFileName") || !AHBDParams.ParamExist(u"DefaultImportFileName") ||
      !AHBDParams.ParamExist(AImportPathParamName))
    return false;
  if (!AHBDParams.ParamAsBoolean(u"SupportDefaultImportFileName", false)) return false;
  ADefaultImportFileName = TrimPath(AHBDParams.ParamAsString(AImportPathParamName, u"")) +
                           Trim(AHBDParams.ParamAsString(u"DefaultImportFileName", u""));
  const bool exists = KRLFile::Exists(ADefaultImportFileName);
  if (!exists) ADefaultImportFileName.clear();
  return exists;
}

void AppendParamText(TKxParameters* AParams, StringView AText, StringView AParamName) {
  if (AParams == nullptr) return;
  String text = AParams->ParamAsString(AParamName, u"");
  if (!IsBlank(text)) text += u"\r\n";
  text += AText;
  AParams->GetOrCreateParam(dtString, AParamName)->SetAsString(text);
}

void AddErrorMessageNV(TKxParameters* AParams, StringView AText) { AppendParamText(AParams, AText, SErrorMessageNV); }

}  // namespace kx
