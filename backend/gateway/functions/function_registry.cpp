/*
 * Holds the edge functions by name in a hash. standard() fills it from each family's registration
 * function, and find() returns a pointer into the hash, or null for an unknown name.
 */
#include "gateway/functions/function_registry.h"

namespace velatto::backend {

void FunctionRegistry::add(EdgeFunction function) {
  // Copied first because the function is moved into the hash on the next line. Inserting a name
  // that is already present replaces the earlier function.
  const QString name = function.name;
  functions_.insert(name, std::move(function));
}

const EdgeFunction *FunctionRegistry::find(const QString &name) const {
  const auto it = functions_.constFind(name);
  return it == functions_.constEnd() ? nullptr : &*it;
}

FunctionRegistry FunctionRegistry::standard(AuthRoutes &auth) {
  FunctionRegistry registry;
  addAuthFunctions(registry, auth);
  addRecordedFunctions(registry);
  addTerminalFunctions(registry);
  addCustomerFunctions(registry);
  addPaymentLinkFunctions(registry);
  return registry;
}

}  // namespace velatto::backend
