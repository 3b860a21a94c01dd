#!/usr/bin/env python3
"""Start-up benchmark: process start -> first page load finished, and memory (PSS summed over the
process and all its children, e.g. QtWebEngineProcess) after the load, for velatto and for a bare
Qt WebEngine page. Several runs each; prints medians and the ratios velatto/bare.

The program runs against a private demo backend (scripts/test-backend), as at the counter. A run
in which either subject exits, or never reports its first load, stops the benchmark with an error
instead of printing a figure.

Usage: bench/startup/run_startup_bench.py [--build build] [--runs 7] [--settle 1.5]
Budgets: time <= 1.3x and memory <= 1.2x of the bare page.
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))


class SubjectFailed(Exception):
    pass


@contextlib.contextmanager
def demo_backend(build):
    """A private demo backend for the run; yields the variables the program reads."""
    folder = tempfile.mkdtemp(prefix="velatto-bench-backend-")
    script = os.path.join(ROOT, "scripts/test-backend")
    binary = os.path.join(build, "bin/velatto-backend")
    subprocess.run([script, "start", folder, "--bin", binary], check=True, stdout=subprocess.DEVNULL)
    try:
        env = {}
        with open(os.path.join(folder, "backend.env")) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key:
                    env[key] = value
        yield env
    finally:
        subprocess.run([script, "stop", folder], check=False, stdout=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)


def children(pid):
    found = []
    try:
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    except OSError:
        return found
    for line in out.split():
        child = int(line)
        found.append(child)
        found.extend(children(child))
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(name, binary, settle, env):
    home = tempfile.mkdtemp(prefix="velatto-bench-")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    run_env = dict(os.environ, **env, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_RUNTIME_DIR=runtime, VELATTO_REPORT_LOAD="1")
    start = time.perf_counter()
    errors = os.path.join(home, "stderr.log")
    with open(errors, "w") as err:
        proc = subprocess.Popen([binary], env=run_env, stdout=subprocess.PIPE, stderr=err, text=True)
    try:
        loaded = False
        for line in proc.stdout:
            if line.strip() == "loaded":
                loaded = True
                break
        elapsed = time.perf_counter() - start
        if not loaded:
            with open(errors) as err:
                tail = err.read()[-2000:]
            raise SubjectFailed(f"{name} ended (exit {proc.wait()}) before its first load:\n{tail}")
        time.sleep(settle)
        if proc.poll() is not None:
            raise SubjectFailed(f"{name} exited with {proc.returncode} right after loading")
        memory = sum(pss_kib(p) for p in [proc.pid] + children(proc.pid))
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(home, ignore_errors=True)
    return elapsed, memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "../../build"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=1.5)
    args = parser.parse_args()
    env = {"QT_QPA_PLATFORM": os.environ.get("QT_QPA_PLATFORM", "offscreen"),
           "QTWEBENGINE_DISABLE_SANDBOX": "1", "QT_LOGGING_RULES": "qt.webenginecontext.info=false"}
    subjects = {"velatto": os.path.join(args.build, "bin/velatto"),
                "bare": os.path.join(args.build, "bench/bare-webengine-page")}
    results = {name: [] for name in subjects}
    try:
        with demo_backend(args.build) as backend:
            env.update(backend)
            for _ in range(args.runs):  # interleaved so both see the same machine load
                for name, binary in subjects.items():
                    results[name].append(measure(name, binary, args.settle, env))
    except SubjectFailed as failure:
        sys.exit(f"startup bench: {failure}")
    medians = {}
    for name, runs in results.items():
        t = statistics.median(r[0] for r in runs)
        m = statistics.median(r[1] for r in runs)
        medians[name] = (t, m)
        print(f"{name:8s} start->loaded median {t * 1000:7.0f} ms   PSS after load median {m / 1024:7.1f} MiB"
              f"   ({args.runs} runs)")
    (vt, vm), (bt, bm) = medians["velatto"], medians["bare"]
    print(f"ratio    time {vt / bt:.2f}x (budget 1.30x)   memory {vm / bm:.2f}x (budget 1.20x)")


if __name__ == "__main__":
    main()
