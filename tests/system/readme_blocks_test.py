#!/usr/bin/python3
"""The README check's rules on small READMEs: which blocks run, in which
order, and when the made script fails."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_blocks  # noqa: E402


def run(readme):
    """(exit status, output) of the script made from the README text."""
    script = readme_blocks.script(readme)
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run(["bash", "-c", script], cwd=folder, capture_output=True, text=True,
                                timeout=300)
    return result.returncode, result.stdout + result.stderr


def readme(*blocks):
    parts = ["# A README\n"]
    for block in blocks:
        parts.append("<!-- hub-check -->\n")
        parts.append("".join("    " + line + "\n" for line in block.splitlines()) + "\nText.\n")
    return "\n".join(parts)


class Rules(unittest.TestCase):
    def test_outcomes(self):
        cases = [
            # (name, blocks, passes)
            ("output as said", ['echo "relay1 on"    # prints "relay1 on"'], True),
            ("output differs", ['echo "relay1 off"    # prints "relay1 on"'], False),
            ("text it must not print", ['echo "stopped"    # does not print "stopped"'], False),
            ("both clauses hold", ['echo "a running"    # prints "running", does not print "stopped"'], True),
            ("a command fails", ["false", 'echo x    # prints "x"'], False),
            ("a checked command fails", ['echo x; false    # prints "x"'], False),
            ("a later block sees what an earlier one set",
             ["v=42", 'echo "$v"    # prints "42"'], True),
            ("joined lines are one command",
             ['printf "%s\\n" one two |\n  grep two    # prints "two"'], True),
            ("a wait until the output is right",
             ['f=$PWD/count; echo 0 >$f',
              'n=$(($(cat $f) + 1)); echo $n >$f; echo "n=$n"    # prints "n=3" within 10 s'], True),
            ("other comments are for the reader", ['echo x    # a remark "y"'], True),
            ("a text with double quotes in single ones",
             ["echo '{ \"on\": true }'    # prints '\"on\": true', does not print '\"on\": false'"], True),
            ("single quotes checked as well", ["echo '\"on\": false'    # prints '\"on\": true'"], False),
        ]
        for name, blocks, passes in cases:
            with self.subTest(name):
                status, output = run(readme(*blocks, 'echo end    # prints "end"'))
                self.assertEqual(status == 0, passes, output)

    def test_only_marked_blocks_run_in_order(self):
        text = ("<!-- hub-check -->\n\n    echo first >>log\n\n"
                "Not checked:\n\n    echo never >>log\n\n"
                "<!-- hub-check -->\n    echo second >>log\n    cat log    # prints \"first\"\n")
        status, output = run(text)
        self.assertEqual(status, 0, output)
        self.assertNotIn("never", output)
        self.assertLess(output.index("first"), output.index("second"))

    def test_readme_errors(self):
        for name, text in [
            ("marker before prose", "<!-- hub-check -->\nSome text.\n\n    echo x    # prints \"x\"\n"),
            ("marker at the end", "Text.\n<!-- hub-check -->\n"),
            ("nothing checks an output", "<!-- hub-check -->\n\n    echo x\n"),
        ]:
            with self.subTest(name), self.assertRaises(SystemExit):
                readme_blocks.script(text)

    def test_the_failure_names_the_readme_line(self):
        status, output = run("Intro.\n\n<!-- hub-check -->\n\n    echo a    # prints \"a\"\n    echo b    # prints \"c\"\n")
        self.assertNotEqual(status, 0)
        self.assertIn("README line 6", output)


if __name__ == "__main__":
    unittest.main()
