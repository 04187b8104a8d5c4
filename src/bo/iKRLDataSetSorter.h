// The sorting contract between datasets, their sorters and the grids: a sort request is a crate
// of field sort properties (the first is the primary key); a dataset offers its sort operations
// through IKRLDataSetSort, and a sorter serving one dataset offers IKRLSorter.
#pragma once

#include <cstdint>

#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKRLDatasetSorting : std::uint8_t { dssAscending = 0, dssDescending = 1 };

// One field of a sort request: the name sorted by, the direction, and a display text (for a grid
// the caption of the clicked column; empty when the request has none).
class IKRLFldSortProps : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{2465A714-E4DB-43E3-BBEA-000CE213D839}");
  virtual String GetName() = 0;
  virtual TKRLDatasetSorting GetSortingType() = 0;
  virtual String GetTitle() = 0;
};

class IKRLFieldsSortCrate : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{82F40685-E9C8-4905-9AC8-3397CD6FBAEA}");
  virtual int GetCount() = 0;
  // An index outside the crate raises the platform's list index error.
  virtual Ref<IKRLFldSortProps> GetItems(int AIndex) = 0;
  virtual void Add(const String& AName, TKRLDatasetSorting ASortingType, const String& ATitle) = 0;
};

class IKRLSort : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D4327D2D-A6E8-4A41-A6F1-2C93F2221031}");
  virtual bool SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) = 0;
  virtual bool SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) = 0;
  virtual bool CanSortField(const String& AFieldName) = 0;
  // The fields of the sort in force.
  virtual int GetSortingItemsCount() = 0;
  virtual Ref<IKRLFldSortProps> GetSortingItems(int AIndex) = 0;
};

// What a dataset offers to its users.
class IKRLDataSetSort : public IKRLSort {
 public:
  KX_INTERFACE(IKRLSort, "{15039598-4A86-4E59-AA91-4A4A5565E771}");
  virtual TNotifyEvent GetOnAfterSort() = 0;
  virtual void SetOnAfterSort(TNotifyEvent Value) = 0;
};

// What a sorter serving one dataset offers.
class IKRLSorter : public IKRLSort {
 public:
  KX_INTERFACE(IKRLSort, "{0D4E5B72-121A-430C-9FD6-09CCB096BDD1}");
  // Reads the dataset's present sort state into the sorting items.
  virtual void ActualizeSortingInfo() = 0;
};

}  // namespace kx
