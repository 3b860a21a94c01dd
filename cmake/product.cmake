# Build-time configuration of the product: the one place these values are set. They are compiled
# into velatto_build_config.h; the backend address, key, error-report address and postal-code
# service and the customers' public pages can be overridden at run time through
# VELATTO_BACKEND_URL, VELATTO_ANON_KEY, VELATTO_SENTRY_DSN, VELATTO_POSTAL_CODE_URL,
# VELATTO_PUBLIC_APP_URL and VELATTO_PUBLIC_TENANT_DOMAIN.

set(VELATTO_PRODUCT_NAME "Velatto")
set(VELATTO_IDENTIFIER "com.velatto.desktop")
set(VELATTO_DESCRIPTION "Velatto para Windows")
set(VELATTO_PACKAGE_NAME "velatto")

# The page's content-security policy. style-src is exempt from hash/nonce injection so that its
# 'unsafe-inline' stays effective.
set(VELATTO_CSP "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; font-src 'self' data: https://fonts.gstatic.com; img-src 'self' data: blob: https:; media-src 'self' blob: https:; connect-src 'self' ipc: http://ipc.localhost https: wss: blob: data:; worker-src 'self' blob:; frame-src 'self' blob: https:; object-src 'none'; base-uri 'self'")
set(VELATTO_CSP_EXEMPT_DIRECTIVES "style-src")

# Services. The defaults point at the local demo backend started by ./run.
set(VELATTO_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Tenant backend base URL")
set(VELATTO_ANON_KEY "" CACHE STRING "Tenant backend anonymous key (public)")
set(VELATTO_SENTRY_DSN "" CACHE STRING "Error-reporting DSN")
set(VELATTO_WEB_PANEL_URL "https://app.velatto.com.br" CACHE STRING "Web panel base address")
set(VELATTO_POSTAL_CODE_URL "https://viacep.com.br" CACHE STRING "Postal-code (ViaCEP) base address")
set(VELATTO_PUBLIC_APP_URL "https://app.velatto.com.br" CACHE STRING
    "Public address of the pages customers open (payment links, quotes)")
set(VELATTO_PUBLIC_TENANT_DOMAIN "velatto.com.br" CACHE STRING
    "Domain whose first label is a park's slug (its public pages)")

# Updater. The update site serves /latest.json, the packages and the download page /baixar; the
# manifest address defaults to the site's /latest.json. The public key is the base64 text of the
# minisign public-key file (never a secret). The installer command gets the verified package in
# place of {pacote}.
set(VELATTO_UPDATE_SITE "" CACHE STRING "Update site base address")
set(VELATTO_UPDATE_ENDPOINTS "" CACHE STRING "Update manifest URLs, separated by ';'")
set(VELATTO_UPDATE_PUBKEY "" CACHE STRING "minisign public key of the update signatures (base64 of the .pub file)")
set(VELATTO_UPDATE_INSTALLER "pkexec /usr/bin/apt-get install -y {pacote}" CACHE STRING
    "Privileged installer command for a downloaded package")
# Lets VELATTO_UPDATE_ENDPOINTS, VELATTO_UPDATE_PUBKEY and VELATTO_UPDATE_INSTALLER in the
# environment replace the three settings above, for the tests. Packages are built without it, so
# an installed program trusts only its own key and installer.
option(VELATTO_UPDATE_TEST_OVERRIDES "Updater settings may come from the environment (tests)" ON)
set(VELATTO_UPDATE_INSTALL_MODE "passive")

string(REGEX REPLACE "/+$" "" VELATTO_UPDATE_SITE_BASE "${VELATTO_UPDATE_SITE}")
if(VELATTO_UPDATE_ENDPOINTS STREQUAL "" AND NOT VELATTO_UPDATE_SITE_BASE STREQUAL "")
  set(VELATTO_UPDATE_ENDPOINTS_EFFECTIVE "${VELATTO_UPDATE_SITE_BASE}/latest.json")
else()
  set(VELATTO_UPDATE_ENDPOINTS_EFFECTIVE "${VELATTO_UPDATE_ENDPOINTS}")
endif()
if(VELATTO_UPDATE_TEST_OVERRIDES)
  set(VELATTO_UPDATE_OVERRIDABLE true)
else()
  set(VELATTO_UPDATE_OVERRIDABLE false)
endif()
