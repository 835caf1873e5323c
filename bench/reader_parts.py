#!/usr/bin/env python3
"""The release reader's bytes by part, from the link map its release link
writes beside it: the kept input sections, grouped by the archive they came
from (.bss and .tbss left out, as they take no room in the file), with the
unwind tables (.eh_frame, .gcc_except_table) apart and the unwinder's index
(.eh_frame_hdr) as a part of its own; what is left of the file's size is
headers and alignment.
usage: reader_parts.py READER READER.map   (e.g. build/quire build/quire.map)"""
import os
import re
import sys


def part_of(source):
    base = os.path.basename(source)
    m = re.match(r"lib([^/(]+)\.a\((.*)\)", base)
    if not m:
        if "CMakeFiles/quire.dir" in source:
            return "Quire's code"
        if "/gcc/" in source:
            return "libgcc, libgcc_eh"  # its start files
        return c_library(source) if re.search(r"crt|\.o$", base) else base
    library = m.group(1)
    if library.startswith("quire_guide"):
        return "guide (the built-in manuscript)"
    if library == "quire_charset":
        return "character set (PC table, widths, stand-ins)"
    if library.startswith("quire"):
        return "Quire's code"
    if library in ("c", "m", "mvec", "pthread", "dl") or library.startswith("m-"):
        return c_library(source)
    return {"gcc": "libgcc, libgcc_eh", "gcc_eh": "libgcc, libgcc_eh", "stdc++": "libstdc++",
            "zstd": "zstd (decoder)", "tinfo": "terminfo (libtinfo)", "z": "zlib"}.get(library, library)


def c_library(source):
    return "C library (static musl)" if "musl" in source else "C library (static glibc)"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    reader, map_file = sys.argv[1], sys.argv[2]
    text = open(map_file, errors="replace").read()
    lines = text[text.index("Linker script and memory map"):].split("\n")
    parts = {}
    pending = None
    for line in lines:
        # " .section 0xADDR 0xSIZE source", or the section alone on its line
        # and the rest on the next.
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            section, address, size, source = m.groups()
        elif pending:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            section, pending = pending, None
            if not m:
                continue
            address, size, source = m.groups()
        else:
            alone = re.match(r"^ (\.\S+)$", line)
            pending = alone.group(1) if alone else None
            continue
        size = int(size, 16)
        if size == 0 or int(address, 16) == 0 or section.startswith((".bss", ".tbss")) or "COMMON" in section:
            continue
        part = part_of(source.strip())
        if "fold.cpp.o" in source and section.startswith((".rodata", ".data")):
            part = "Unicode case folding and canonical tables (fold.cpp's data)"
        if section == ".eh_frame_hdr":
            part = "the unwinder's index (.eh_frame_hdr)"
        unwind = section.startswith((".eh_frame", ".gcc_except_table"))
        total, unwinding = parts.get(part, (0, 0))
        parts[part] = (total + size, unwinding + (size if unwind else 0))
    file_size = os.path.getsize(reader)
    print("| part | bytes | of which unwind tables |\n|---|---:|---:|")
    for part, (total, unwinding) in sorted(parts.items(), key=lambda kv: -kv[1][0]):
        print(f"| {part} | {total:,} | {unwinding:,} |")
    print(f"| headers, alignment | {file_size - sum(t for t, _ in parts.values()):,} | |")
    print(f"| the whole reader (stripped, static) | {file_size:,} | |")


if __name__ == "__main__":
    main()
