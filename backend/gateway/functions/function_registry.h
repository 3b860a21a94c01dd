#pragma once

#include "gateway/functions/edge_function.h"

#include <QHash>

namespace velatto::backend {

class AuthRoutes;

// The edge functions this backend serves, by name. Later features add theirs in standard().
class FunctionRegistry {
 public:
  void add(EdgeFunction function);
  [[nodiscard]] const EdgeFunction *find(const QString &name) const;

  static FunctionRegistry standard(AuthRoutes &auth);

 private:
  QHash<QString, EdgeFunction> functions_;
};

// Registration of each family (one file each).
void addAuthFunctions(FunctionRegistry &registry, AuthRoutes &auth);
void addRecordedFunctions(FunctionRegistry &registry);
void addTerminalFunctions(FunctionRegistry &registry);
void addCustomerFunctions(FunctionRegistry &registry);
void addPaymentLinkFunctions(FunctionRegistry &registry);

}  // namespace velatto::backend
