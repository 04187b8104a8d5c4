// The one road by which a command or an operation leaves the client: the command service of the
// calling thread (from the thread's service pool, or made by the application context's object
// factory when the pool gives none) runs it with the session connection item, inside the backend
// profiler's "Run" scope, and an operation's decoder turns the reply into its value.
// The thread's pool and profiler are kept in per-thread slots, filled on first use and cleared by
// the unit's per-thread finalizer.
// Choice: a failing Release or profiler exit is swallowed, so the call's own reply or exception wins.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "backend/Backend.Types.h"
#include "backend/uBackendContext.h"
#include "core/KxAppServices.h"
#include "core/KxFunctional.h"

namespace kx {

struct Run {
  Run() = delete;

  static Ref<IMsg> Cmd(IKxObjectSpace* AObjectSpace, const Ref<ICmd>& ACmd);
  // A nil command answers nil and touches neither the pool nor the profiler.
  static Ref<IMsg> Cmd(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
                       const Ref<ICmd>& ACmd);

  static void Op(IKxObjectSpace* AObjectSpace, const TOp<TVoid>& AOp);
  static void Op(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
                 const TOp<TVoid>& AOp);

  static void Ops(IKxObjectSpace* AObjectSpace, std::initializer_list<TOp<TVoid>> AOps);
  static void Ops(IKxObjectSpace* AObjectSpace, const TVec<TOp<TVoid>>& AOps);
  static void Ops(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
                  std::initializer_list<TOp<TVoid>> AOps);
  static void Ops(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
                  const TVec<TOp<TVoid>>& AOps);

  // One operation goes alone, several as one batch; the values come back in operation order.
  template <typename T>
  static TVec<T> Ops(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
                     const TVec<TOp<T>>& AOps) {
    const int count = AOps.GetCount();
    std::vector<T> out;
    if (count == 0) return TVec<T>::Create(std::move(out));
    out.reserve(static_cast<std::size_t>(count));
    if (count == 1) {
      const auto& op = AOps[0];
      out.push_back(op.fHandle(Cmd(AppContext, AConnection, op.fCmd)));
      return TVec<T>::Create(std::move(out));
    }
    std::vector<Ref<ICmd>> cmds;
    cmds.reserve(static_cast<std::size_t>(count));
    for (const auto& op : AOps) cmds.push_back(op.fCmd);
    const Ref<IMsg> reply =
        Cmd(AppContext, AConnection, Ref<ICmd>(TBatchCmd::New(TVec<Ref<ICmd>>::Create(std::move(cmds)))));
    const auto items = As<IBatchMsg>(reply)->GetItems();
    for (int j = 0; j < count; ++j) out.push_back(AOps[j].fHandle(items.GetItem(j)));
    return TVec<T>::Create(std::move(out));
  }
  template <typename T>
  static TVec<T> Ops(IKxObjectSpace* AObjectSpace, const TVec<TOp<T>>& AOps) {
    return Ops<T>(AppContextOf(AObjectSpace), ConnectionOf(AObjectSpace), AOps);
  }

  static Ref<IKxApplicationContext> AppContextOf(IKxObjectSpace* AObjectSpace);
  // The session item of the object space's connection, present.
  static TMaybe<TSessionConnectionItem> ConnectionOf(IKxObjectSpace* AObjectSpace);
};

// The unit's start registers the finalizer of the per-thread slots; its end takes it back,
// which clears the calling thread's slots once.
void InitializeBackendSvc();
void FinalizeBackendSvc();
// Clears the calling thread's slots (the per-thread finalizer).
void ClearBackendSvcThreadSlots();

}  // namespace kx
