#!/usr/bin/env python3
"""Writes the manual page vmkzip(1) from the tool's own help texts.

The page is made from `vmkzip --help` and `vmkzip COMMAND --help` for every
command that help names, so the two never disagree.

  python3 make-man.py path/to/vmkzip VERSION OUT.1
"""
import re
import subprocess
import sys


def helptext(tool, *args):
    return subprocess.run([tool, *args, "--help"], check=True, capture_output=True,
                          text=True).stdout


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text)


def body(lines):
    """Paragraphs as .PP; rows of a list ("  -x, --long ARG   what", "  list  what")
    as .TP."""
    out, in_option = [], False
    for line in lines:
        option = (re.match(r"^  (\S.*?)\s{2,}(\S.*)$", line) or
                  re.match(r"^  (-\S.*?)()$", line))
        heading = re.match(r"^(\S.*):$", line)
        if option:
            out += [".TP", "\\fB" + escape(option.group(1)) + "\\fR"]
            if option.group(2):
                out.append(escape(option.group(2)))
            in_option = True
        elif in_option and line.startswith("    "):
            out.append(escape(line.strip()))
        elif not line.strip():
            in_option = False
            out.append(".PP")
        elif heading:
            in_option = False
            out += [".PP", "\\fI" + escape(heading.group(1)) + "\\fR"]
        else:
            in_option = False
            out.append(escape(line.strip()))
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, version, target = sys.argv[1:]
    top = helptext(tool).splitlines()
    usage = top[0].removeprefix("Usage: ")
    verbs = [m.group(1) for m in (re.match(r"^  ([a-z]+)\s{2,}", l) for l in top) if m]
    page = [
        '.TH VMKZIP 1 "" "VMK_ATLAS %s" "User Commands"' % version,
        ".SH NAME",
        "vmkzip \\- work on zip archives from the command line",
        ".SH SYNOPSIS",
        "\\fB" + escape(usage) + "\\fR",
        ".SH DESCRIPTION",
    ] + body(top[1:])
    page.append(".SH COMMANDS")
    for verb in verbs:
        lines = helptext(tool, verb).splitlines()
        page += [".SS " + verb, "\\fB" + escape(lines[0].removeprefix("Usage: ")) + "\\fR"]
        page += body(lines[1:])
    page += [".SH SEE ALSO", "\\fBvmk-atlas\\fR(1), \\fBzip\\fR(1), \\fBunzip\\fR(1)"]
    # Runs of paragraph marks collapse into one.
    text = re.sub(r"(\.PP\n)+", ".PP\n", "\n".join(page) + "\n")
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
