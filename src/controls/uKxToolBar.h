// The business tool bar: a tool bar that names the registered image lists of its images and of
// its disabled images. Only the names are kept here; a named list set at design time replaces
// the list chosen in the designer, which is therefore cleared.
#pragma once

#include "controls/uKCLToolBar.h"

namespace kx {

class TKxToolBar : public TKCLToolBar {
  KX_PUBLISHED(TKxToolBar)
 public:
  explicit TKxToolBar(TComponent* AOwner) : TKCLToolBar(AOwner) {}
  String ImageListName() const { return fImageListName; }
  void SetImageListName(const String& AValue);
  String DisableImageListName() const { return fDisableImageListName; }
  void SetDisableImageListName(const String& AValue);

 private:
  String fImageListName;
  String fDisableImageListName;
};

// The tool bar's style hook serves the business tool bar too, from here to finalisation: the
// style engine finds hooks by the exact class.
void InitializeKxToolBar();
void FinalizeKxToolBar();

}  // namespace kx
