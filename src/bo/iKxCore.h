// The business layer's working contexts and their central cache as the framework reaches them,
// with the routines and records the framework uses around them: a context made from a cache
// object, a company-level clone of a context for a dialog, and the JSON Web Token access data
// a context hands out. The caption tables of editor styles, value kinds and signature
// visibility live here from start-up to shutdown; the module itself reads none of them.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/Backend.Db.h"
#include "bo/iObjectSpaces.h"
#include "core/KxFunctional.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The level of a context's clone.
enum TKxContextLevel : std::uint8_t { clCentral, clCompany };

// One token and its expiration.
struct TJWTExpirationData {
  String fToken;
  std::int32_t fExpiration = 0;

  static TJWTExpirationData Create(const String& AToken, std::int32_t AExpiration);
};

// The access token and, when the server gave one, the refresh token.
struct TJWTAccessData {
  TJWTExpirationData fAccess;
  TMaybe<TJWTExpirationData> fRefresh;

  static TJWTAccessData Create(const String& AAccess, std::int32_t AAccessExp);
  static TJWTAccessData Create(const String& AAccess, std::int32_t AAccessExp, const String& ARefresh,
                               std::int32_t ARefreshExp);
};

class IKxContext;

// The cache shared by all companies: security, the script engine, new contexts.
class IKxCentralCache : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{CBCF21A7-E77E-11D1-9911-00E0ED0111A9}");
  virtual Ref<IKxSecurityDefinitionManager> GetSecurityDefinitionManager() = 0;
  virtual Ref<IKxSecurityManager> GetSecurityManager() = 0;
  virtual Ref<IKxScriptingEngine> GetScriptEngine() = 0;
  virtual Ref<IKxContext> CreateContext() = 0;
};

// A working context of the business layer: its caches, its clones and its web-token access.
class IKxContext : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{41A638A9-6D2C-4B28-A05A-F4A3A9A818E0}");
  virtual Ref<IKxCentralCache> GetCentralCache() = 0;
  virtual Ref<IKxCompanyCache> GetCompanyCache() = 0;
  virtual Ref<IKxContext> Clone(TKxContextLevel ALevel) = 0;
  virtual TJWTAccessData NewJWTAccess() = 0;
  // The object space the context works in (nil when it has none).
  virtual Ref<IKxObjectSpace> GetObjectSpace() = 0;
  // A new object of the class AClassID bound to this context; nil from a context that makes
  // none (the business layer's contexts make them).
  virtual Ref<IInterface> CreateContextualObject(const TGUID&) { return nullptr; }
};

// A component or object that knows the context it works in.
class IKxContextualObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8F799520-C804-11D2-A712-006008A9D450}");
  virtual Ref<IKxContext> GetContext() = 0;
};

// The identifier every company-level clone of a context receives before it is handed out.
inline constexpr TGUID GUID_CompanyContextClone = TGUID::FromLiteral("{C01BD842-03C4-11D3-A0FC-006008ABDC8E}");

// A company-level clone of the context, set up with GUID_CompanyContextClone. A nil context is
// an assertion failure; a clone without the set-up interface raises the interface-cast error.
Ref<IKxContext> CloneCompanyContext(const Ref<IKxContext>& AContext);
// The context that the company cache (asked first) or the central cache behind AObject
// creates; nil for nil and for anything that is neither.
Ref<IKxContext> CreateContextFromCache(const Ref<IInterface>& AObject);

// The caption tables, filled at start-up; empty before and after.
const std::vector<String>& EditorStyleCaptions();
const std::vector<String>& ValueKindCaptions();
const std::vector<String>& SignatureVisibilityCaptions();

void InitializeCoreInterfaces();
void FinalizeCoreInterfaces();

}  // namespace kx
