#!/usr/bin/env python3
"""Lists the sources under a folder whose file-local names (anonymous namespaces, static functions
and variables) clash with another source's, or whose file-scope using-directive would reach the
sources after it in a batch: they are compiled alone (the library's) or keep their text in a
namespace named after the file (the tests').

    tools/unity_clashes.py src        prints the sources to keep apart, one a line
    tools/unity_clashes.py -v src     also prints each clashing name and its files

Needs universal-ctags. Of each group of sources sharing a name one stays in the batches; the
choice prefers sources that clash the least, so the list stays short."""
import collections
import re
import subprocess
import sys


def file_local_names(folder):
    tags = subprocess.run(["ctags", "-R", "--languages=C++", "--kinds-C++=+p-l-m-z-L", "--fields=+sZK",
                           "-f", "-", folder], capture_output=True, text=True, check=True).stdout
    names = collections.defaultdict(set)
    for line in tags.splitlines():
        if line.startswith("!"):
            continue
        fields = line.split("\t")
        name, path = fields[0], fields[1]
        # A fuzz target is a program of its own, never batched.
        if not path.endswith(".cpp") or "/fuzz/" in path:
            continue
        scope, kind, file_static = "", "", False
        for field in fields[3:]:
            if field.startswith("scope:"):
                scope = field[len("scope:"):]
            elif field == "file:":
                file_static = True
            elif ":" not in field:
                kind = field
        # A macro is left out: the guarded ones (#ifndef) repeat harmlessly, and any other shows
        # as a redefinition warning.
        if kind in ("namespace", "prototype", "macro") or (scope and not scope.startswith("namespace:")):
            continue
        space = scope[len("namespace:"):]
        if "__anon" in space or file_static:
            names[re.sub(r"(::)?__anon\w+", "", space) + "::" + name].add(path)
    return {name: sorted(paths) for name, paths in names.items() if len(paths) > 1}


def kept_in_own_namespace(path):
    """A source whose whole text after its includes is a namespace named after the file: its
    using-directives end with that namespace, so they reach no source after it."""
    stem = path.rsplit("/", 1)[-1].rsplit(".", 1)[0]
    with open(path, encoding="utf-8") as source:
        return re.search(r"^namespace " + re.escape(stem) + r"\n\{", source.read(), re.M) is not None


def main():
    verbose = "-v" in sys.argv[1:]
    folders = [a for a in sys.argv[1:] if a != "-v"] or ["src"]
    clashes = {}
    for folder in folders:
        clashes.update(file_local_names(folder))
    clashing = collections.Counter(path for paths in clashes.values() for path in paths)
    apart = set()
    for paths in sorted(clashes.values(), key=len):
        left = [p for p in paths if p not in apart]
        if len(left) > 1:
            keep = min(left, key=lambda p: clashing[p])
            apart.update(p for p in left if p != keep)
    for folder in folders:
        for path in subprocess.run(["grep", "-rlE", "--include=*.cpp", r"^using namespace", folder],
                                   capture_output=True, text=True).stdout.split():
            if not kept_in_own_namespace(path):
                apart.add(path)
    if verbose:
        for name, paths in sorted(clashes.items()):
            print(f"# {name}: {' '.join(paths)}")
    print("\n".join(sorted(apart)))


if __name__ == "__main__":
    main()
