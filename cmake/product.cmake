# Build-time configuration of the product: the one place these values are set. They are compiled
# into velatto_build_config.h; the backend address, key, error-report address and postal-code
# service can be overridden at run time through VELATTO_BACKEND_URL, VELATTO_ANON_KEY,
# VELATTO_SENTRY_DSN and VELATTO_POSTAL_CODE_URL.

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

# Updater: filled in by the updates work.
set(VELATTO_UPDATE_ENDPOINTS "" CACHE STRING "Update manifest URLs, separated by ';'")
set(VELATTO_UPDATE_PUBKEY "" CACHE STRING "minisign public key of the update signatures")
set(VELATTO_UPDATE_INSTALL_MODE "passive")
