#!/usr/bin/env python3
"""Type-checks sources against macOS's headers, with the flags a Mac build gives each one.

Reads the compile_commands.json of a build configured for Darwin (run.sh makes one per
architecture; its compiler is a wrapper around zig's clang naming Darwin's libc headers and
LLVM's libc++ headers) and runs each command again with -fsyntax-only: nothing is written, and
a file passes when the compiler, warnings as errors, has nothing to say.

Debian's include folders (/usr/include and its multiarch folder) are taken out of every command,
so glibc's headers are never found: the third-party headers the build needs are offered by the
wrapper from a private folder of links instead. A header only Linux has then fails to be found,
as it would on a Mac.

  check_sources.py --commands FILE --label ARCH --root DIR --drop-include DIR... FOLDER...
      checks every source under the FOLDERs (relative to DIR) that the build compiles
  check_sources.py ... --flags-of SOURCE FILE...
      checks FILEs with the flags the build gives SOURCE (the checker's own test)

Prints each failing file with the compiler's messages, then one summary line; exits with 1 when
a file failed, 2 when the arguments or the commands are unusable.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import time

# The options whose next argument, or attached remainder, is an include folder.
INCLUDE_OPTIONS = ("-isystem", "-idirafter", "-iquote", "-I")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--commands", required=True, help="compile_commands.json of a Darwin configure")
    parser.add_argument("--label", required=True, help="the architecture, for the report")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--drop-include", action="append", default=[],
                        help="an include folder taken out of every command (repeatable)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--flags-of", help="check the FILEs with the flags of this source")
    parser.add_argument("paths", nargs="+", help="folders to check, or files with --flags-of")
    return parser.parse_args()


def without_dropped_includes(arguments, dropped):
    """The compiler's arguments minus every include option naming a dropped folder."""
    dropped = {os.path.normpath(d) for d in dropped}
    kept = []
    skip_next = False
    for i, argument in enumerate(arguments):
        if skip_next:
            skip_next = False
            continue
        if argument in INCLUDE_OPTIONS and i + 1 < len(arguments):
            if os.path.normpath(arguments[i + 1]) in dropped:
                skip_next = True
                continue
        attached = next((o for o in INCLUDE_OPTIONS if argument.startswith(o) and argument != o), None)
        if attached and os.path.normpath(argument[len(attached):]) in dropped:
            continue
        kept.append(argument)
    return kept


def load_commands(path):
    """Each compiled source (absolute path) with its arguments. A source built twice (the
    ThreadSanitizer tests build some product files again) keeps the command without a
    sanitizer, which is the one the product gets."""
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    chosen = {}
    for entry in entries:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        candidate = (entry["directory"], arguments)
        if source not in chosen or any(a.startswith("-fsanitize") for a in chosen[source][1]):
            chosen[source] = candidate
    return chosen


def with_source(arguments, old, new):
    """The same command for another source file: the file's own argument replaced."""
    return [new if os.path.normpath(a) == old else a for a in arguments]


def check_one(job):
    source, directory, arguments = job
    started = time.monotonic()
    result = subprocess.run(arguments + ["-fsyntax-only"], cwd=directory, capture_output=True,
                            text=True, errors="replace")
    return source, result.returncode, result.stdout + result.stderr, time.monotonic() - started


def plan(args, commands):
    """The (source, directory, arguments) to run, or an error text."""
    root = os.path.abspath(args.root)
    if args.flags_of:
        reference = os.path.normpath(os.path.join(root, args.flags_of))
        if reference not in commands:
            return None, f"the build does not compile {args.flags_of}"
        directory, arguments = commands[reference]
        return [(os.path.abspath(f), directory,
                 with_source(arguments, reference, os.path.abspath(f))) for f in args.paths], None
    folders = [os.path.join(root, p) + os.sep for p in args.paths]
    jobs = [(source, directory, arguments) for source, (directory, arguments) in commands.items()
            if any(source.startswith(folder) for folder in folders)]
    if not jobs:
        return None, "the build compiles nothing under " + " ".join(args.paths)
    return sorted(jobs), None


def main():
    args = parse_arguments()
    try:
        commands = load_commands(args.commands)
    except (OSError, ValueError, KeyError) as error:
        print(f"macos-check: cannot read {args.commands}: {error}", file=sys.stderr)
        return 2
    jobs, error = plan(args, commands)
    if error:
        print(f"macos-check ({args.label}): {error}", file=sys.stderr)
        return 2
    jobs = [(s, d, without_dropped_includes(a, args.drop_include)) for s, d, a in jobs]
    root = os.path.abspath(args.root)
    started = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, status, messages, _ in pool.map(check_one, jobs):
            if status != 0:
                name = os.path.relpath(source, root)
                failed.append(name)
                print(f"macos-check ({args.label}): {name} fails:\n{messages}", end="", flush=True)
    seconds = time.monotonic() - started
    files = f"{len(jobs)} file" + ("" if len(jobs) == 1 else "s")
    print(f"macos-check ({args.label}): {files}, {len(failed)} failed, {seconds:.0f} s"
          + ("".join(f"\n  {name}" for name in failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
