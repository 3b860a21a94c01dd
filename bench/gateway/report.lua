-- wrk script: one request shape from the environment, and a one-line report with p95.
--   BENCH_NAME, BENCH_METHOD, BENCH_PATH, BENCH_BODY (%N = a number unique per request),
--   BENCH_PREFER, BENCH_TOKEN, BENCH_APIKEY
local method = os.getenv("BENCH_METHOD") or "GET"
local path = os.getenv("BENCH_PATH")
local body = os.getenv("BENCH_BODY")
if body == "" then body = nil end
local counter = 0
local threads = 0

wrk.method = method
wrk.headers["apikey"] = os.getenv("BENCH_APIKEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
wrk.headers["Content-Type"] = "application/json"
if (os.getenv("BENCH_PREFER") or "") ~= "" then wrk.headers["Prefer"] = os.getenv("BENCH_PREFER") end

-- Each thread gets its own prefix so generated rows never collide.
setup = function(thread)
  threads = threads + 1
  thread:set("prefix", tostring(os.time()) .. "-" .. tostring(threads))
end

request = function()
  if body then
    counter = counter + 1
    return wrk.format(nil, path, nil, (body:gsub("%%N", prefix .. "-" .. tostring(counter))))
  end
  return wrk.format(nil, path)
end

done = function(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local errors = summary.errors.status + summary.errors.connect + summary.errors.read +
                 summary.errors.write + summary.errors.timeout
  io.write(string.format("%-28s %9.0f req/s   p50 %6.2f ms   p95 %6.2f ms   p99 %6.2f ms   errors %d\n",
    os.getenv("BENCH_NAME"), summary.requests / seconds, latency:percentile(50) / 1000,
    latency:percentile(95) / 1000, latency:percentile(99) / 1000, errors))
end
