// The thread-pool service's interface, the pool types it keeps per context identification and
// what it asks of a task besides ITask: its identifications and its pool type. Tasks are made
// outside the module.
//
// The task-information interface declares only the two operations the service calls; its other
// operation belongs to the task implementations.
#pragma once

#include <cstdint>

#include "app/System.Threading.kx.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Sets.h"

namespace kx {

enum TKxThreadPoolType : std::uint8_t { ptMain, ptExecuting };
using TKxThreadPoolTypes = TSet<TKxThreadPoolType, std::uint8_t>;

class IKxThreadPoolTaskInfo : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8D303FD9-B0C9-4376-9887-B419E1431DAD}");
  virtual String GetContextIdentification() = 0;
  virtual String GetTaskIdentification() = 0;
};

class IKxThreadPoolTaskType : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C206BB18-5414-42EF-AD8C-5EEEF979272E}");
  // A TKxThreadPoolType ordinal, as the task keeps it.
  virtual std::uint8_t GetThreadPoolType() = 0;
};

class IKxThreadPoolACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{DE418562-5833-4D35-A470-36ED3A2D42D2}");
  virtual void AddAndStart(const Ref<ITask>& ATask) = 0;
  virtual void Remove(const Ref<ITask>& ATask) = 0;
  virtual std::int32_t GetNotCanceledTasksCount(const String& AContextIdentification,
                                                const String& ATaskIdentification, TKxThreadPoolTypes ATypes) = 0;
  virtual void ClearTasks(const String& AContextIdentification, const String& ATaskdentification,
                          TKxThreadPoolTypes ATypes) = 0;
  // Owned by the service; nil after ShutDown.
  virtual TThreadPool* GetThreadPool(const String& AContextIdentification, TKxThreadPoolType AType) = 0;
  virtual void ShutDown() = 0;
};

}  // namespace kx
