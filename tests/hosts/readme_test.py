# SPDX-License-Identifier: MIT
"""The README's code, as a newcomer copies it: its C and C++ blocks compiled and run against the
built module, its Python blocks run with the built binding, its transcripts of the tool run and
their output compared. A block that is only a fragment shows its elision (/* ... */, // ... or
# ...) and is left out. The blocks of build, install and packaging commands are run by the CI
steps named in CI_BLOCKS, which take them from the README (show HEADING prints them).

    python3 -m unittest readme_test        with TAVROLIN_TOOL, TAVROLIN_MODULE_DIR, CC and CXX
    python3 readme_test.py show HEADING    the shell blocks under HEADING, for a CI step to run
"""
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
README = SOURCE / "README.md"
ELISIONS = ("/* ... */", "// ...", "# ...")
SHELL = ("sh", "shell", "bash", "console")

# The shell blocks of commands that build, install or package, by the heading they stand under,
# and the CI step that runs them.
CI_BLOCKS = {
    "Tavrolin": ".ci/fresh-machine",          # the quick start, on a fresh clone
    "Build and run": ".ci/fresh-machine",     # the README's two commands
    "The downloads": ".ci/release",           # the release command
    "Python: pip": ".ci/release",             # pip install . in a fresh environment
    "From a build: cmake --install": ".ci/readme-install",  # the install and the pkg-config host
    "Debian packages": ".ci/debian",
}


def blocks(text):
    """(heading, language, code) of each fenced block, under the nearest heading above it."""
    found, heading, lines = [], "", text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("#") and not line.startswith("#!"):
            heading = line.lstrip("#").strip()
        elif line.startswith("```"):
            language, code = line[3:].strip(), []
            i += 1
            while not lines[i].startswith("```"):
                code.append(lines[i])
                i += 1
            found.append((heading, language, "\n".join(code) + "\n"))
        i += 1
    return found


def is_fragment(code):
    return any(elision in code for elision in ELISIONS)


def split_program(code):
    """The block's top-level declarations (preprocessor lines, comments, definitions) and the
    statements from the first top-level statement on, which go into a main."""
    lines, depth = code.split("\n"), 0
    for number, line in enumerate(lines):
        stripped = line.strip()
        top_level = depth == 0 and stripped and not stripped.startswith(("#", "//", "/*", "*"))
        opens = line.count("{") - line.count("}")
        if top_level and opens == 0 and "{" not in line and stripped != "};":
            return "\n".join(lines[:number]), "\n".join(lines[number:])
        depth += opens
    return code, ""


def shell_blocks(heading):
    return [code for block_heading, language, code in blocks(README.read_text(encoding="utf-8"))
            if block_heading == heading and language in SHELL and not is_fragment(code)]


class ReadmeBlocks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.blocks = blocks(README.read_text(encoding="utf-8"))
        cls.module_dir = os.environ["TAVROLIN_MODULE_DIR"]
        cls.environment = dict(os.environ, LD_LIBRARY_PATH=cls.module_dir, PYTHONPATH=cls.module_dir)
        cls.environment.pop("TAVROLIN_MODULE", None)

    def code(self, *languages):
        return [(heading, code) for heading, language, code in self.blocks
                if language in languages and not is_fragment(code)]

    def run_in(self, folder, command, **options):
        return subprocess.run(command, cwd=folder, env=self.environment, capture_output=True,
                              text=True, timeout=60, **options)

    def test_c_and_cpp_blocks_compile_without_warnings_and_run(self):
        programs = [("c", code, os.environ.get("CC", "cc"), ["-std=c11"])
                    for _, code in self.code("c")]
        programs += [("cpp", code, os.environ.get("CXX", "c++"), ["-std=c++20"])
                     for _, code in self.code("cpp", "c++")]
        self.assertGreaterEqual(len(programs), 2)
        for number, (language, code, compiler, flags) in enumerate(programs):
            with self.subTest(block=code.split("\n")[0:3]), tempfile.TemporaryDirectory() as folder:
                declarations, statements = split_program(code)
                self.assertTrue(statements, "no statements to run")
                source = pathlib.Path(folder, f"block{number}.{language}")
                source.write_text(f"{declarations}\nint main(void) {{\n{statements}\n}}\n"
                                  if language == "c" else
                                  f"{declarations}\nint main() {{\n{statements}\n}}\n", encoding="utf-8")
                built = self.run_in(folder, [compiler, *flags, "-Wall", "-Wextra", "-Werror",
                                             f"-I{SOURCE / 'include'}", source.name, "-o", "host", "-ldl"])
                self.assertEqual(built.returncode, 0, built.stderr + "\n" + source.read_text())
                ran = self.run_in(folder, ["./host"])
                self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)

    def test_cpp_host_is_the_consumer_in_full(self):
        consumer = (SOURCE / "tests/hosts/consumer/consumer.cpp").read_text(encoding="utf-8")
        for _, code in self.code("cpp", "c++"):
            declarations, _ = split_program(code)
            definitions = [part.strip() for part in re.split(r"\n\s*\n", declarations)
                           if part.strip() and not part.lstrip().startswith("#")]
            self.assertTrue(definitions)
            for definition in definitions:
                self.assertIn(definition, consumer)

    def test_python_blocks_run(self):
        scripts = self.code("python", "py")
        self.assertTrue(scripts)
        for _, code in scripts:
            with self.subTest(block=code.split("\n")[0]), tempfile.TemporaryDirectory() as folder:
                ran = self.run_in(folder, [sys.executable, "-c", code])
                self.assertEqual(ran.returncode, 0, ran.stderr)

    def test_transcripts_of_the_tool_print_what_they_show(self):
        tool_dir = str(pathlib.Path(os.environ["TAVROLIN_TOOL"]).parent)
        environment = dict(self.environment, PATH=tool_dir + os.pathsep + os.environ["PATH"])
        transcripts = [code for _, code in self.code(*SHELL)
                       if code.startswith("$ ")]
        self.assertTrue(transcripts)
        for code in transcripts:
            with tempfile.TemporaryDirectory() as folder:
                lines = code.rstrip("\n").split("\n")
                i = 0
                while i < len(lines):
                    command = lines[i][2:]
                    expected = []
                    i += 1
                    while i < len(lines) and not lines[i].startswith("$ "):
                        expected.append(lines[i])
                        i += 1
                    with self.subTest(command=command):
                        ran = subprocess.run(["bash", "-c", command + " 2>&1"], cwd=folder,
                                             env=environment, capture_output=True, text=True, timeout=60)
                        self.assertEqual(ran.stdout.rstrip("\n").split("\n") if ran.stdout else [],
                                         expected)

    def test_every_other_shell_block_is_run_by_ci(self):
        for heading, code in self.code(*SHELL):
            if code.startswith("$ "):
                continue
            with self.subTest(heading=heading):
                self.assertIn(heading, CI_BLOCKS, f"a shell block that nothing runs:\n{code}")
                step = (SOURCE / CI_BLOCKS[heading]).read_text(encoding="utf-8")
                if f"readme_test.py show '{heading}'" in step:
                    continue
                # A step that runs the same commands in its own form (with its own options):
                # each program with its first argument.
                for line in code.split("\n"):
                    words = shlex.split(line, comments=True)
                    words = words[1:] if words[:1] == ["sudo"] else words
                    if words:
                        self.assertTrue(" ".join(words[:2]) in step,
                                        f"{CI_BLOCKS[heading]} does not run: {line}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "show":
        found = shell_blocks(sys.argv[2])
        if not found:
            sys.exit(f"readme: no shell block under the heading {sys.argv[2]}")
        sys.stdout.write("".join(found))
    else:
        unittest.main()
