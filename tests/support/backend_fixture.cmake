# The shared `backend` test fixture: one local backend (fresh demo database) for every test that
# declares FIXTURES backend. Its settings land in ${VELATTO_TEST_BACKEND_ENV} (KEY=value lines:
# VELATTO_BACKEND_URL, VELATTO_ANON_KEY, VELATTO_SERVICE_KEY, VELATTO_SENTRY_DSN,
# VELATTO_BACKEND_DATA, VELATTO_BACKEND_BIN); C++ tests read it with tests/support/test_backend.h.
#
#   velatto_add_gtest(name SOURCES ... FIXTURES backend
#                     ENVIRONMENT VELATTO_TEST_BACKEND_ENV=${VELATTO_TEST_BACKEND_ENV})
set(VELATTO_TEST_BACKEND_DIR ${CMAKE_BINARY_DIR}/test-backend)
set(VELATTO_TEST_BACKEND_ENV ${VELATTO_TEST_BACKEND_DIR}/backend.env)

if(TARGET velatto-backend)
  add_test(NAME backend_start
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-backend start ${VELATTO_TEST_BACKEND_DIR}
                   --bin $<TARGET_FILE:velatto-backend>)
  set_tests_properties(backend_start PROPERTIES FIXTURES_SETUP backend TIMEOUT 240 LABELS backend)
  add_test(NAME backend_stop
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-backend stop ${VELATTO_TEST_BACKEND_DIR})
  set_tests_properties(backend_stop PROPERTIES FIXTURES_CLEANUP backend TIMEOUT 60 LABELS backend)
endif()
