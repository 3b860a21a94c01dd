#pragma once

#include "app/backend/http_transport.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velatto::sales {

// What the postal-code service knows of a CEP.
struct PostalAddress {
  QString logradouro;
  QString bairro;
  QString localidade;
  QString uf;
};

// Asks the postal-code service (ViaCEP's JSON form, GET <base>/ws/<cep>/json/) about an 8-digit
// CEP. None when the CEP does not exist, the service cannot be reached or answers nonsense.
QCoro::Task<std::optional<PostalAddress>> lookUpPostalCode(backend::HttpTransport &transport,
                                                           QString baseUrl, QString cep);

}  // namespace velatto::sales
